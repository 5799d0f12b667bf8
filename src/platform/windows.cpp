// Windows implementation of the platform layer. This is the only file that includes the
// operating system's headers on Windows; it is not built on other systems.
#include <windows.h>

#include <cerrno>

#include "platform/platform.h"

const char* const PLATFORM_BITBASE_LIBRARY = "egbbdll.dll";

long platform_input_read(char* buffer, long size) {
    DWORD n = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, static_cast<DWORD>(size), &n, nullptr))
        return static_cast<long>(n);
    // A pipe whose writer has gone reads as the end of input, not as an error.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    errno = EIO;
    return -1;
}

bool platform_input_pending() {
    static bool first = true;
    static bool console = false;
    static HANDLE handle = nullptr;
    if (first) {
        first = false;
        handle = GetStdHandle(STD_INPUT_HANDLE);
        DWORD mode = 0;
        console = GetConsoleMode(handle, &mode) != 0;
        if (console) {
            // Window and mouse events would count as pending input that no read returns.
            SetConsoleMode(handle, mode & ~(ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT));
            FlushConsoleInputBuffer(handle);
        }
    }
    if (console) {
        DWORD events = 0;
        if (!GetNumberOfConsoleInputEvents(handle, &events)) return true;
        return events > 1;
    }
    DWORD available = 0;
    // A failed query usually means the writer has closed the pipe: report input, so that the
    // next read meets the end instead of the search never looking again.
    if (!PeekNamedPipe(handle, nullptr, 0, nullptr, &available, nullptr)) return true;
    return available >= 1;
}

void* platform_library_open(const char* path) {
    return reinterpret_cast<void*>(LoadLibraryA(path));
}

void platform_library_close(void* library) {
    if (library != nullptr) FreeLibrary(reinterpret_cast<HMODULE>(library));
}

void* platform_library_symbol(void* library, const char* name) {
    if (library == nullptr) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
}
