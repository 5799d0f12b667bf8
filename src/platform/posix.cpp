// POSIX implementation of the platform layer, with its threads in platform/pthreads.cpp: the
// only files that include the operating system's headers.
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"

// Output is written as it is given on these systems already.
void platform_output_binary() {}

// The fuzz build keeps this file's threads and serves standard input and library loading from
// tests/fuzz/fuzz_platform.cpp: its input is the fuzz case in memory, and it loads no library.
#ifndef ZORVAN_FUZZ
const char* const PLATFORM_BITBASE_LIBRARY = "egbbso.so";

long platform_input_read(char* buffer, long size) {
    for (;;) {
        ssize_t n = read(STDIN_FILENO, buffer, static_cast<size_t>(size));
        // A signal arriving during the read is not an input error.
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool platform_input_pending() {
    // Terminals, pipes and files all answer poll(), so one test serves them all. A hang-up or
    // error counts as pending: the next read then meets the end of input instead of the search
    // never noticing that the interface has gone.
    struct pollfd fd = {STDIN_FILENO, POLLIN, 0};
    int n = poll(&fd, 1, 0);
    if (n < 0) return errno != EINTR;
    return n > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}
#endif

void* platform_large_alloc(size_t size) {
    // Aligned to a 2 MB page, so that the kernel can back the table's whole pages with
    // large ones.
    constexpr size_t LARGE_PAGE = size_t(2) << 20;
    void* memory = nullptr;
    int error = posix_memalign(&memory, LARGE_PAGE, size);
    if (error != 0) {
        errno = error;
        return nullptr;
    }
#ifdef MADV_HUGEPAGE
    // Only advice: where the system keeps large pages for those who ask (or has none), the
    // table works the same on small ones. A table's few bytes past its last whole large page
    // stay on small pages.
    madvise(memory, size, MADV_HUGEPAGE);
#endif
    return memory;
}

void platform_large_free(void* memory) { std::free(memory); }

void platform_return_large_blocks() {
#ifdef __GLIBC__
    // A fixed threshold: the allocator's own grows with every large block freed (up to 32 MB),
    // and blocks below it stay in its heap, holes and all, once freed.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
#endif
}

#ifndef ZORVAN_FUZZ
void* platform_library_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void platform_library_close(void* library) {
    if (library != nullptr) dlclose(library);
}

void* platform_library_symbol(void* library, const char* name) {
    return library == nullptr ? nullptr : dlsym(library, name);
}
#endif
