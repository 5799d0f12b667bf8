// Shared by the fuzz targets: the in-memory standard input of fuzz_platform.cpp and the
// exception that the engine's exits become in the fuzz build (see fuzz_exit in base/util.h).
#pragma once

#include <cstddef>
#include <cstdint>

struct fuzz_exit_t {
    int status;
    // The fatal message, or nullptr for an ordinary exit ("quit", the end of input).
    const char* message;
};

// The bytes standard input delivers from now on; the caller keeps them alive meanwhile.
// Resets the line reader and the count of looks at the pending input.
void fuzz_input_set(const uint8_t* data, size_t size);
// True once every byte has been read.
bool fuzz_input_done();

// Runs body on a thread with the search stack size, as the engine's main does, and returns
// when it has returned.
void fuzz_run_on_search_stack(void (*body)(int));
