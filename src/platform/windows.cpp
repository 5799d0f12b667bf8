// Windows implementation of the platform layer. This is the only file that includes the
// operating system's headers on Windows; it is not built on other systems.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <process.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"

const char* const PLATFORM_BITBASE_LIBRARY = "egbbdll.dll";

namespace {

HANDLE input_handle() {
    static HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    return handle;
}

// Standard input reaches the engine in one of three ways. A console and a real pipe answer the
// pending-input question directly. Some handles cannot be asked at all: PeekNamedPipe fails on
// a redirected file, and under wine on a pipe that comes from a Linux parent. Treating that
// failure as "input waiting" would make the search block in a read until the next command
// arrives, so such input is read by a thread of its own into a buffer, and the question is
// answered from the buffer instead.
enum class input_kind_t { UNKNOWN, CONSOLE, PIPE, READER };
input_kind_t input_kind = input_kind_t::UNKNOWN;

// The reader thread's buffer: a ring filled by the reader, drained by platform_input_read.
struct input_ring_t {
    std::mutex mutex;
    std::condition_variable changed;
    char data[1 << 16];
    long start;
    long count;
    bool ended;
    bool failed;
};
input_ring_t input_ring;

long direct_read(char* buffer, long size) {
    DWORD n = 0;
    if (ReadFile(input_handle(), buffer, static_cast<DWORD>(size), &n, nullptr))
        return static_cast<long>(n);
    // A pipe whose writer has gone reads as the end of input, not as an error.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    errno = EIO;
    return -1;
}

void reader_main(int) {
    static char chunk[1 << 12];
    for (;;) {
        long n = direct_read(chunk, sizeof(chunk));
        std::unique_lock<std::mutex> hold(input_ring.mutex);
        if (n <= 0) {
            input_ring.ended = true;
            input_ring.failed = n < 0;
            input_ring.changed.notify_all();
            return;
        }
        constexpr long capacity = sizeof(input_ring_t::data);
        input_ring.changed.wait(hold, [&] { return capacity - input_ring.count >= n; });
        for (long i = 0; i < n; i++)
            input_ring.data[(input_ring.start + input_ring.count + i) % capacity] = chunk[i];
        input_ring.count += n;
        input_ring.changed.notify_all();
    }
}

long ring_read(char* buffer, long size) {
    std::unique_lock<std::mutex> hold(input_ring.mutex);
    input_ring.changed.wait(hold, [] { return input_ring.count > 0 || input_ring.ended; });
    if (input_ring.count == 0) {
        if (!input_ring.failed) return 0;
        errno = EIO;
        return -1;
    }
    constexpr long capacity = sizeof(input_ring_t::data);
    long n = input_ring.count < size ? input_ring.count : size;
    for (long i = 0; i < n; i++) buffer[i] = input_ring.data[(input_ring.start + i) % capacity];
    input_ring.start = (input_ring.start + n) % capacity;
    input_ring.count -= n;
    input_ring.changed.notify_all();
    return n;
}

// The first question decides how standard input is served for the rest of the process.
void input_kind_decide() {
    HANDLE handle = input_handle();
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        input_kind = input_kind_t::CONSOLE;
        // Window and mouse events would count as pending input that no read returns.
        SetConsoleMode(handle, mode & ~(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
        FlushConsoleInputBuffer(handle);
        return;
    }
    DWORD available = 0;
    if (PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr) ||
        GetLastError() == ERROR_BROKEN_PIPE) {
        input_kind = input_kind_t::PIPE;
        return;
    }
    // Without a reader the pipe's answer is the only one left: input counts as waiting.
    input_kind = platform_thread_run(reader_main, 0, 1 << 16, false) ? input_kind_t::READER
                                                                     : input_kind_t::PIPE;
}

struct thread_start_t {
    void (*body)(int);
    int argument;
};

unsigned __stdcall thread_entry(void* start) {
    thread_start_t copy = *static_cast<thread_start_t*>(start);
    delete static_cast<thread_start_t*>(start);
    copy.body(copy.argument);
    return 0;
}

} // namespace

// The C runtime writes a text-mode stream's LF as CR LF. A client that splits lines on LF alone
// (many match runners and scripts do) then reads "bestmove e2e4\r" and takes the carriage return
// for part of the move, while every client that reads CR LF also reads LF. So both streams are
// put in binary mode: the lines are byte for byte those of the other systems. Input needs no
// change: it is read raw, and the line reader drops a carriage return before the LF.
void platform_output_binary() {
    std::fflush(stdout);
    std::fflush(stderr);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

long platform_input_read(char* buffer, long size) {
    if (input_kind == input_kind_t::READER) return ring_read(buffer, size);
    return direct_read(buffer, size);
}

bool platform_input_pending() {
    if (input_kind == input_kind_t::UNKNOWN) input_kind_decide();
    switch (input_kind) {
    case input_kind_t::CONSOLE: {
        DWORD events = 0;
        if (!GetNumberOfConsoleInputEvents(input_handle(), &events)) return true;
        return events > 1;
    }
    case input_kind_t::READER: {
        std::lock_guard<std::mutex> hold(input_ring.mutex);
        return input_ring.count > 0 || input_ring.ended;
    }
    default: {
        DWORD available = 0;
        // A failed query on a pipe means the writer has closed it: report input, so that the
        // next read meets the end instead of the search never looking again.
        if (!PeekNamedPipe(input_handle(), nullptr, 0, nullptr, &available, nullptr)) return true;
        return available >= 1;
    }
    }
}

bool platform_thread_run(void (*body)(int), int argument, size_t stack_size, bool wait) {
    auto* start = new thread_start_t{body, argument};
    // _beginthreadex rather than CreateThread, so that the C runtime sets up its per-thread
    // state. The size is a reservation: only the pages the thread touches are committed.
    uintptr_t thread = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_entry,
                                      start, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == 0) {
        delete start;
        if (errno == 0) errno = EAGAIN;
        return false;
    }
    HANDLE handle = reinterpret_cast<HANDLE>(thread);
    if (wait) WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
    return true;
}

// Large pages need a privilege that ordinary accounts lack, so the table takes the system's
// normal pages, reserved and committed at once.
void* platform_large_alloc(size_t size) {
    void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (memory == nullptr) errno = ENOMEM;
    return memory;
}

void platform_large_free(void* memory) {
    if (memory != nullptr) VirtualFree(memory, 0, MEM_RELEASE);
}

// The system's heap already takes blocks this large from the system one by one and hands each
// back when it is freed.
void platform_return_large_blocks() {}

void* platform_library_open(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryA(path));
}

void platform_library_close(void* library) {
    if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

void* platform_library_symbol(void* library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}
