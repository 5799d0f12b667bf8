// Shared by the unit tests: the lighter trees of sanitizer builds, temporary folders, and the
// Chess960 rules for a test's length.
#pragma once

// Sanitizer builds (GCC's macros, or clang's feature test) run the lighter version.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVAN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORVAN_TEST_SANITIZED 1
#endif
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

#include "board/board.h"

// Chess960 rules for the positions set up while it lives, the standard ones again after it,
// however the test ends.
struct chess960_mode_t {
    chess960_mode_t() { chess960 = true; }
    ~chess960_mode_t() { chess960 = false; }
    chess960_mode_t(const chess960_mode_t&) = delete;
    chess960_mode_t& operator=(const chess960_mode_t&) = delete;
};

// A new empty directory under the system's temporary directory; the caller removes it.
inline std::string make_temp_dir(const char* prefix) {
    namespace fs = std::filesystem;
    static std::atomic<unsigned> serial{0};
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (;;) {
        fs::path dir = fs::temp_directory_path() /
                       (prefix + std::to_string(stamp) + "_" + std::to_string(serial++));
        if (fs::create_directory(dir)) return dir.string();
    }
}
