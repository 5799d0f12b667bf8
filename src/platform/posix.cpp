// POSIX implementation of the platform layer. This is the only file that includes the
// operating system's headers.
#include <cerrno>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"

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

void* platform_library_open(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }

void platform_library_close(void* library) {
    if (library != nullptr) dlclose(library);
}

void* platform_library_symbol(void* library, const char* name) {
    return library == nullptr ? nullptr : dlsym(library, name);
}
