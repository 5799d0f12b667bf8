// Small shared routines: protocol output, the fatal exit, allocation that cannot fail silently,
// the command-line reader and two text helpers.
#pragma once

#include <cstddef>
#include <cstdint>

void uci_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_error(const char* format, ...) __attribute__((format(printf, 1, 2)));
void* my_malloc(size_t size);
void memory_free(void* pointer);

// Reads one line of standard input into buffer (at most size - 1 characters), without its
// line end (LF, or CR LF). False at the end of input; a read error is fatal.
bool my_file_read_line(char* buffer, int size);
// True when unread input is already held by the line reader's own buffer.
bool input_buffered();

bool text_equal_nocase(const char* a, const char* b);
int64_t read_int64(const char* text);
