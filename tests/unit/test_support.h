// Shared by the unit tests that walk large trees.
#pragma once

// Sanitizer builds (GCC's macros, or clang's feature test) run the lighter version.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZORVAN_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZORVAN_TEST_SANITIZED 1
#endif
#endif
