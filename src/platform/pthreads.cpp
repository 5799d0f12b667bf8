// Threads on POSIX threads, for every system that has them: Linux and the other POSIX systems,
// and the threaded WebAssembly build (emscripten's pthreads). The one-thread WebAssembly build
// has none and starts its one thread itself (platform/web.cpp).
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#include <cerrno>
#include <pthread.h>

#include "platform/platform.h"

namespace {

struct thread_start_t {
    void (*body)(int);
    int argument;
};

void* thread_entry(void* start) {
    thread_start_t copy = *static_cast<thread_start_t*>(start);
    delete static_cast<thread_start_t*>(start);
    copy.body(copy.argument);
    return nullptr;
}

} // namespace

bool platform_thread_run(void (*body)(int), int argument, size_t stack_size, bool wait) {
    pthread_attr_t attributes;
    if (int error = pthread_attr_init(&attributes); error != 0) {
        errno = error;
        return false;
    }
    pthread_attr_setstacksize(&attributes, stack_size);
    if (!wait) pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    auto* start = new thread_start_t{body, argument};
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, thread_entry, start);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        delete start;
        errno = error;
        return false;
    }
    if (wait) pthread_join(thread, nullptr);
    return true;
}
#endif
