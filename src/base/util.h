// What every layer of the engine uses: the fatal exit, allocation that cannot fail silently, the
// prefetch hint and two text helpers.
#pragma once

#include <cstddef>
#include <cstdint>

[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
#ifdef ZORVAN_FUZZ
// The fuzz targets run thousands of sessions in one process, so there the engine's exits
// (fatal_error, engine_exit) hand their status and message (nullptr for an ordinary exit) to
// the fuzz driver, which returns to its own loop, instead of ending the process. Only the fuzz
// build defines ZORVAN_FUZZ; it supplies this function in tests/fuzz/.
[[noreturn]] void fuzz_exit(int status, const char* message);
#endif
void* my_malloc(size_t size);
void memory_free(void* pointer);
// Asks for the cache line at address ahead of its use. A hint only; a compiler without the
// builtin skips it.
inline void prefetch_line(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

bool text_equal_nocase(const char* a, const char* b);
int64_t read_int64(const char* text);
