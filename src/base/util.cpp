#include "base/util.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

void fatal_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
#ifdef ZORVAN_FUZZ
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    fuzz_exit(1, message);
#endif
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
    std::fflush(stdout);
    // No clean-up on the way out: worker threads may still be running, and destroying them
    // (or anything they use) would be worse than leaving.
    std::_Exit(1);
}

void* my_malloc(size_t size) {
    void* pointer = std::malloc(size == 0 ? 1 : size);
    if (pointer == nullptr) fatal_error("my_malloc(): malloc(): %s\n", std::strerror(errno));
    return pointer;
}

void memory_free(void* pointer) { std::free(pointer); }

bool text_equal_nocase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; a++, b++) {
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    return *a == *b;
}

int64_t read_int64(const char* text) {
    // strtoll saturates instead of overflowing on absurdly long digit strings.
    return static_cast<int64_t>(std::strtoll(text, nullptr, 10));
}
