// bench: a fixed set of positions searched to a fixed depth with one thread, a cleared 16 MB
// table, no book and no bitbases. The total node count is the build's signature: the same
// build prints the same number on every run, and a change meant to keep the behaviour keeps it.
//
// Usage: bench [--chess960] [depth]   (default 10)
//
// --chess960 searches the same positions by the Chess960 rules, as the engine does with
// "UCI_Chess960" on: their castling fields read as rooks' files, castles as king takes rook.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "board/board.h"
#include "platform/platform.h"
#include "search/bench_positions.h"
#include "search/driver.h"
#include "search/hooks.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/uci.h"

namespace {

constexpr int BENCH_DEPTH = 10;

double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    bool chess960_rules = false;
    if (argc > 1 && std::strcmp(argv[1], "--chess960") == 0) {
        chess960_rules = true;
        argv++;
        argc--;
    }
    int depth = argc > 1 ? std::atoi(argv[1]) : BENCH_DEPTH;
    if (depth < 1 || depth > DEPTH_MAX) depth = BENCH_DEPTH;

    // The engine's start-up without banner and bitbases, then its one-time initialisation with
    // the settings that make the figures repeatable.
    engine_tables_init();
    option_set("OwnBook", "false");
    option_set("Hash", "16");
    option_set("MultiPV", "1");
    engine_init();
    // Searches without an interface: no line printed, no input read.
    search_hooks = search_hooks_quiet;
    // Set after the engine's set-up, so that nothing in it sets it back, and before the
    // positions are read.
    if (chess960_rules) chess960 = true;

    int64_t total = 0;
    double start = seconds_now();
    for (int i = 0; i < BENCH_COUNT; i++) {
        int64_t nodes = search_bench_position(BENCH_POSITIONS[i], depth);
        total += nodes;
        std::printf("position %2d  nodes %12" PRId64 "  %s\n", i + 1, nodes, BENCH_POSITIONS[i]);
    }
    double elapsed = seconds_now() - start;

    std::printf("depth %d, %d positions\n", depth, BENCH_COUNT);
    std::printf("nodes %" PRId64 "\n", total);
    std::printf("time %.0f ms\n", elapsed * 1000.0);
    std::printf("nps %.0f\n", elapsed > 0.0 ? static_cast<double>(total) / elapsed : 0.0);
    return 0;
}
