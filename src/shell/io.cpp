#include "shell/io.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/util.h"
#include "platform/platform.h"

void uci_send(const char* format, ...) {
    char line[4096];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(line, sizeof(line) - 1, format, args);
    va_end(args);
    if (n < 0) return;
    // A line cut at the buffer size still ends with its line end.
    if (n > static_cast<int>(sizeof(line)) - 2) n = static_cast<int>(sizeof(line)) - 2;
    line[n] = '\n';
    std::fwrite(line, 1, static_cast<size_t>(n) + 1, stdout);
}

// Standard input is read in large pieces into this buffer, so that the input test during a
// search can see data that has arrived but not been consumed yet (a stdio buffer would hide it
// from the system's pending-input query).
static char input_data[65536];
static long input_start = 0;
static long input_end = 0;
static bool input_eof = false;

bool input_buffered() { return input_start < input_end; }

#ifdef ZORVAN_FUZZ
void fuzz_input_reset() {
    input_start = 0;
    input_end = 0;
    input_eof = false;
}
#endif

// Next byte of input: 0..255, -1 at the end of input. A read error is fatal.
static int input_next() {
    if (input_start == input_end) {
        if (input_eof) return -1;
        long n = platform_input_read(input_data, sizeof(input_data));
        if (n < 0) fatal_error("my_file_read_line(): fgets(): %s\n", std::strerror(errno));
        if (n == 0) {
            input_eof = true;
            return -1;
        }
        input_start = 0;
        input_end = n;
    }
    return static_cast<unsigned char>(input_data[input_start++]);
}

bool my_file_read_line(char* buffer, int size) {
    int length = 0;
    bool any = false;
    bool has_nul = false;
    while (length < size - 1) {
        int c = input_next();
        if (c < 0) break;
        any = true;
        if (c == '\n') break;
        if (c == 0) has_nul = true;
        buffer[length++] = static_cast<char>(c);
    }
    if (!any) return false;
    // The line end of a text-mode read: a carriage return before the newline goes with it.
    if (length > 0 && buffer[length - 1] == '\r') length--;
    buffer[length] = '\0';
    // A line with a NUL byte in it is noise, not a command: without this, "isready" followed
    // by a NUL and garbage would still compare equal to "isready".
    if (has_nul) buffer[0] = '\0';
    return true;
}
