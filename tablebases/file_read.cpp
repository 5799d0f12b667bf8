/*
 * Reads byte ranges of a file at given offsets, through the Windows API or POSIX calls behind the
 * same four functions. Opening stores the system's handle in the caller's struct, which sizing and
 * reading use until closing resets it to -1. Each read carries its own offset, so none depends on
 * where an earlier one stopped.
 */
#include "file_read.h"

#ifdef _WIN32

#include <windows.h>

bool tb_read_open(const char* name, tb_read_file_t& file) {
    // Others may still read, replace or remove the file: make_tablebases renames a new table
    // over an old one while an engine holds it.
    HANDLE handle =
        CreateFileA(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    // On failure file.handle keeps its former value.
    if (handle == INVALID_HANDLE_VALUE) return false;
    file.handle = reinterpret_cast<intptr_t>(handle);
    return true;
}

void tb_read_close(tb_read_file_t& file) {
    if (file.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    // The -1 makes a second close do nothing.
    file.handle = -1;
}

int64_t tb_read_size(const tb_read_file_t& file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file.handle), &size)) return -1;
    return int64_t(size.QuadPart);
}

bool tb_read_at(const tb_read_file_t& file, void* out, size_t size, uint64_t offset) {
    char* to = static_cast<char*>(out);
    while (size > 0) {
        // An offset in OVERLAPPED reads there without the handle's own file position.
        OVERLAPPED at{};
        at.Offset = DWORD(offset);
        at.OffsetHigh = DWORD(offset >> 32);
        // ReadFile counts in 32 bits, so larger requests are split: 2.5 GiB is read as 1, 1 and
        // 0.5 GiB.
        DWORD chunk = size > (1u << 30) ? DWORD(1u << 30) : DWORD(size), got = 0;
        if (!ReadFile(reinterpret_cast<HANDLE>(file.handle), to, chunk, &got, &at) || got == 0)
            return false;
        to += got;
        size -= got;
        offset += got;
    }
    return true;
}

#else

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool tb_read_open(const char* name, tb_read_file_t& file) {
    int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return false;
    file.handle = descriptor;
    return true;
}

void tb_read_close(tb_read_file_t& file) {
    if (file.handle != -1) close(int(file.handle));
    file.handle = -1;
}

int64_t tb_read_size(const tb_read_file_t& file) {
    struct stat status;
    if (fstat(int(file.handle), &status) != 0) return -1;
    return int64_t(status.st_size);
}

bool tb_read_at(const tb_read_file_t& file, void* out, size_t size, uint64_t offset) {
    char* to = static_cast<char*>(out);
    while (size > 0) {
        ssize_t got = pread(int(file.handle), to, size, off_t(offset));
        // A signal came before any byte was read; nothing has advanced, so the same read is
        // repeated.
        if (got < 0 && errno == EINTR) continue;
        // Zero means end of file: a range reaching past it fails, though out may already be partly
        // written.
        if (got <= 0) return false;
        to += got;
        size -= size_t(got);
        offset += uint64_t(got);
    }
    return true;
}

#endif
