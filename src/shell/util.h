// Small shared routines: protocol output, the fatal exit, allocation that cannot fail silently,
// the command-line reader and two text helpers.
#pragma once

#include <cstddef>
#include <cstdint>

void uci_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
#ifdef ZORVAN_FUZZ
// The fuzz targets run thousands of sessions in one process, so there the engine's exits
// (fatal_error, engine_exit) hand their status and message (nullptr for an ordinary exit) to
// the fuzz driver, which returns to its own loop, instead of ending the process. Only the fuzz
// build defines ZORVAN_FUZZ; it supplies this function in tests/fuzz/.
[[noreturn]] void fuzz_exit(int status, const char* message);
// Forgets what the line reader holds, the end of input included, before the next session.
void fuzz_input_reset();
#endif
void* my_malloc(size_t size);
// Asks for the cache line at address ahead of its use. A hint only; a compiler without the
// builtin skips it.
inline void prefetch_line(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}
void memory_free(void* pointer);

// Reads one line of standard input into buffer (at most size - 1 characters), without its
// line end (LF, or CR LF). False at the end of input; a read error is fatal.
bool my_file_read_line(char* buffer, int size);
// True when unread input is already held by the line reader's own buffer.
bool input_buffered();

bool text_equal_nocase(const char* a, const char* b);
int64_t read_int64(const char* text);
