// The platform layer of the fuzz build, linked in place of src/platform/posix.cpp: standard
// input is the fuzz case held in memory, threads are the system's, and no outside library is
// ever loaded (a fuzzed "Bitbases Path" must not run whatever code it happens to name).
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

#include "fuzz_support.h"
#include "platform/platform.h"
#include "search/thread.h"
#include "shell/util.h"

const char* const PLATFORM_BITBASE_LIBRARY = "egbbso.so";

namespace {

const uint8_t* input_data = nullptr;
size_t input_size = 0;
size_t input_position = 0;
unsigned pending_looks = 0;

} // namespace

void fuzz_input_set(const uint8_t* data, size_t size) {
    input_data = data;
    input_size = size;
    input_position = 0;
    pending_looks = 0;
    fuzz_input_reset();
}

bool fuzz_input_done() { return input_position >= input_size; }

// One line per read, as a terminal delivers it: the line reader's buffer then runs dry after
// each command, so that the input test during a search goes to platform_input_pending between
// the commands instead of finding the whole session buffered at once.
long platform_input_read(char* buffer, long size) {
    if (input_position >= input_size) return 0;
    size_t left = input_size - input_position;
    const void* end = std::memchr(input_data + input_position, '\n', left);
    size_t n = end == nullptr
                   ? left
                   : size_t(static_cast<const uint8_t*>(end) - input_data) - input_position + 1;
    if (n > size_t(size)) n = size_t(size);
    std::memcpy(buffer, input_data + input_position, n);
    input_position += n;
    return long(n);
}

// The commands of a case arrive one at every second look, so that a search runs on a little
// between them; the end of input counts as pending, like a hang-up.
bool platform_input_pending() { return input_position >= input_size || ++pending_looks % 2 == 0; }

[[noreturn]] void fuzz_exit(int status, const char* message) {
    static char copy[1024];
    if (message != nullptr) {
        std::strncpy(copy, message, sizeof copy - 1);
        copy[sizeof copy - 1] = '\0';
    }
    throw fuzz_exit_t{status, message == nullptr ? nullptr : copy};
}

namespace {

struct thread_start_t {
    void (*body)(int);
    int argument;
};

void* thread_entry(void* start) {
    thread_start_t copy = *static_cast<thread_start_t*>(start);
    delete static_cast<thread_start_t*>(start);
    copy.body(copy.argument);
    return nullptr;
}

} // namespace

bool platform_thread_run(void (*body)(int), int argument, size_t stack_size, bool wait) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        errno = error;
        return false;
    }
    pthread_attr_setstacksize(&attributes, stack_size);
    if (!wait) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* start = new thread_start_t{body, argument};
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, thread_entry, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        errno = error;
        return false;
    }
    if (wait) pthread_join(thread, nullptr);
    return true;
}

void fuzz_run_on_search_stack(void (*body)(int)) {
    if (!platform_thread_run(body, 0, SEARCH_STACK_SIZE, true)) std::abort();
}

void* platform_library_open(const char*) { return nullptr; }
void platform_library_close(void*) {}
void* platform_library_symbol(void*, const char*) { return nullptr; }
