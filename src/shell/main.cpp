// Zorvan: a UCI chess engine. It reads no arguments; everything arrives over standard input.
#include <cerrno>
#include <cstring>

#include "base/util.h"
#include "platform/platform.h"
#include "search/thread.h"
#include "shell/uci.h"

namespace {

void engine_main(int) {
    startup();
    uci_loop();
}

} // namespace

int main() {
    // The command loop is search thread 0, so it runs on a thread of its own with the workers'
    // stack size: the main thread's stack is whatever the system or the linker chose for it.
    // The engine ends the process itself ("quit", end of input), so the wait never returns.
    if (!platform_thread_run(engine_main, 0, SEARCH_STACK_SIZE, true))
        fatal_error("main(): platform_thread_run(): %s\n", std::strerror(errno));
}
