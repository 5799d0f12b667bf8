// Reading a file at an offset, from any number of threads at once on one open file: the one part
// of the tablebases that speaks to the system. No file position is shared, so readers need no
// lock between them.
#pragma once

#include <cstddef>
#include <cstdint>

struct tb_read_file_t {
    intptr_t handle = -1; // a descriptor on POSIX, a HANDLE on Windows; -1 when closed
};

// Opens a file for reading; false when it cannot be opened.
bool tb_read_open(const char* name, tb_read_file_t& file);
void tb_read_close(tb_read_file_t& file);
// The file's size in bytes, or -1.
int64_t tb_read_size(const tb_read_file_t& file);
// Reads exactly size bytes from offset; false on an error or at the file's end.
bool tb_read_at(const tb_read_file_t& file, void* out, size_t size, uint64_t offset);
