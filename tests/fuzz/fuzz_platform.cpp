// The platform layer of the fuzz build, beside the threads of src/platform/posix.cpp: standard
// input is the fuzz case held in memory, and no outside library is ever loaded (a fuzzed
// "Bitbases Path" must not run whatever code it happens to name).
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/util.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "search/thread.h"
#include "shell/io.h"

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

void fuzz_run_on_search_stack(void (*body)(int)) {
    if (!platform_thread_run(body, 0, SEARCH_STACK_SIZE, true)) std::abort();
}

void* platform_library_open(const char*) { return nullptr; }
void platform_library_close(void*) {}
void* platform_library_symbol(void*, const char*) { return nullptr; }
