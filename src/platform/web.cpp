// WebAssembly implementation of the platform layer (emscripten), for the page's Web Worker and
// the Node entry point. This is the only file of that build that includes emscripten's headers.
//
// Standard input is a ring of bytes in memory shared with the host's JavaScript, which copies
// the client's commands into it as they come (the page from its messages, Node from a thread
// that reads the process's standard input). A search running on its own thread can then see a
// command without ever giving the JavaScript event loop a turn: the test for pending input is
// two atomic loads, and a read with nothing there waits on the ring's write count. The threaded
// build keeps the ring in the engine's own shared memory; the one-thread build's memory is not
// shared, so its ring is a SharedArrayBuffer of its own, reached through the host's code.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <emscripten.h>

#include "platform/platform.h"

#ifdef __EMSCRIPTEN_PTHREADS__
#include <atomic>
#include <emscripten/threading.h>
#endif

// Output goes to the host's print function line by line, as it is given.
void platform_output_binary() {}

// There is no run-time loading in a WebAssembly build: the bitbases are never found.
const char* const PLATFORM_BITBASE_LIBRARY = "egbbso.so";

void* platform_library_open(const char*) { return nullptr; }
void platform_library_close(void*) {}
void* platform_library_symbol(void*, const char*) { return nullptr; }

// WebAssembly has no large pages; the table only wants its cache lines aligned.
void* platform_large_alloc(size_t size) {
    void* memory = nullptr;
    int error = posix_memalign(&memory, 64, size);
    if (error != 0) {
        errno = error;
        return nullptr;
    }
    return memory;
}

void platform_large_free(void* memory) { std::free(memory); }

// Nothing built for the page lets tables of that size go.
void platform_return_large_blocks() {}

#ifdef __EMSCRIPTEN_PTHREADS__

namespace {

// The ring's layout, the same as the host's view of it: the count of bytes ever written, the
// count ever read (both modulo 2^32), a flag set at the end of input, then the bytes.
constexpr uint32_t INPUT_RING_SIZE = 65536;

struct input_ring_t {
    std::atomic<uint32_t> written;
    std::atomic<uint32_t> read;
    std::atomic<uint32_t> closed;
    uint32_t unused;
    char data[INPUT_RING_SIZE];
};

alignas(16) input_ring_t input_ring;

} // namespace

// The host asks where the ring is once, when the runtime is ready.
extern "C" EMSCRIPTEN_KEEPALIVE void* zorvan_input_ring() { return &input_ring; }

long platform_input_read(char* buffer, long size) {
    for (;;) {
        uint32_t written = input_ring.written.load(std::memory_order_acquire);
        uint32_t read = input_ring.read.load(std::memory_order_relaxed);
        if (written != read) {
            uint32_t count = written - read;
            if (count > static_cast<uint32_t>(size)) count = static_cast<uint32_t>(size);
            for (uint32_t i = 0; i < count; i++)
                buffer[i] = input_ring.data[(read + i) % INPUT_RING_SIZE];
            input_ring.read.store(read + count, std::memory_order_release);
            // A host thread may be waiting for room to write the rest of a long input.
            emscripten_futex_wake(&input_ring.read, 1);
            return static_cast<long>(count);
        }
        if (input_ring.closed.load(std::memory_order_acquire) != 0) return 0;
        emscripten_futex_wait(&input_ring.written, written, HUGE_VAL);
    }
}

bool platform_input_pending() {
    return input_ring.written.load(std::memory_order_acquire) !=
               input_ring.read.load(std::memory_order_relaxed) ||
           input_ring.closed.load(std::memory_order_acquire) != 0;
}

#else

// The one-thread build: its ring is the SharedArrayBuffer that the host hands over as
// Module.zorvanInput before the engine starts (the same layout as above, at offset 0), and the
// host's other thread fills it while this one searches.
// clang-format off
EM_JS(int, web_input_read, (char* buffer, int size), {
    var ring = Module['zorvanInput'];
    var header = ring.header;
    for (;;) {
        var written = Atomics.load(header, 0);
        var read = Atomics.load(header, 1);
        if (written !== read) {
            var count = Math.min((written - read) >>> 0, size);
            for (var i = 0; i < count; i++) HEAPU8[buffer + i] = ring.data[(read + i) & 65535];
            Atomics.store(header, 1, (read + count) | 0);
            Atomics.notify(header, 1);
            return count;
        }
        if (Atomics.load(header, 2) !== 0) return 0;
        Atomics.wait(header, 0, written);
    }
});

EM_JS(int, web_input_pending, (), {
    var header = Module['zorvanInput'].header;
    return Atomics.load(header, 0) !== Atomics.load(header, 1) || Atomics.load(header, 2) !== 0;
});
// clang-format on

extern "C" EMSCRIPTEN_KEEPALIVE void* zorvan_input_ring() { return nullptr; }

long platform_input_read(char* buffer, long size) {
    return web_input_read(buffer, static_cast<int>(size > 65536 ? 65536 : size));
}

bool platform_input_pending() { return web_input_pending() != 0; }

// No threads: the command loop, the one caller that waits, runs on the host's own thread,
// whose stack the build sizes to the search threads'. A detached worker is never asked for
// with one search thread.
bool platform_thread_run(void (*body)(int), int argument, size_t, bool wait) {
    if (!wait) {
        errno = EAGAIN;
        return false;
    }
    body(argument);
    return true;
}

#endif
