// bench: a fixed set of positions searched to a fixed depth with one thread, a cleared 16 MB
// table, no book and no bitbases. The total node count is the build's signature: the same
// build prints the same number on every run, and a change meant to keep the behaviour keeps it.
//
// Usage: bench [depth]   (default 10)
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "board/board.h"
#include "search/driver.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/options.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace {

constexpr int BENCH_DEPTH = 10;

// Openings, middlegames and endgames, including positions rich in castling, en passant and
// promotions, and a few with a quick mate.
const char* const BENCH_POSITIONS[] = {
    // Openings.
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2",
    "rnbqkb1r/pppppp1p/5np1/8/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 0 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkbnr/ppp1pppp/8/3p4/2PP4/8/PP2PPPP/RNBQKBNR b KQkq c3 0 2",
    "rnbqk2r/ppp1bppp/4pn2/3p4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 2 5",
    // Middlegames.
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
    "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 0 12",
    "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
    "3r1rk1/pp3pp1/2p1bq1p/4p3/4P3/1BP2Q1P/PP3PP1/3RR1K1 w - - 0 20",
    "r1bqr1k1/pp1nbppp/2p2n2/3p2B1/3P4/2NBPN2/PPQ2PPP/R3K2R w KQ - 0 10",
    "1r2r1k1/5ppp/p1np4/2p1p3/4P1b1/2PP1N2/PPB2PPP/R3R1K1 b - - 0 18",
    "r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10",
    "2kr3r/ppp2ppp/2n1bq2/2b1p3/4P3/2NP1N2/PPP1BPPP/R2Q1RK1 w - - 4 10",
    // Endgames.
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/8/8/4k3/8/8/4P3/4K3 w - - 0 1",
    "8/5k2/8/8/8/8/3R4/4K3 w - - 0 1",
    "8/8/1p3k2/p1p5/P1P3K1/1P6/8/8 w - - 0 40",
    "8/8/4kpp1/3p1b2/p6P/2B5/6P1/6K1 b - - 0 47",
    "8/pp3k2/2p1r3/8/2P5/1P1R4/P4K2/8 w - - 0 35",
    "8/3k4/8/8/2Q5/8/8/4K3 w - - 0 1",
    "2k5/8/8/8/8/8/6p1/4K1R1 b - - 0 60",
    "8/6pk/8/8/8/8/6PK/8 w - - 0 1",
    "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1",
    "8/8/8/8/8/6k1/4q3/7K b - - 0 1",
};
constexpr int BENCH_COUNT = sizeof(BENCH_POSITIONS) / sizeof(BENCH_POSITIONS[0]);

double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

int main(int argc, char** argv) {
    int depth = argc > 1 ? std::atoi(argv[1]) : BENCH_DEPTH;
    if (depth < 1 || depth > DEPTH_MAX) depth = BENCH_DEPTH;

    // The engine's start-up without banner and bitbases, then its one-time initialisation with
    // the settings that make the figures repeatable.
    engine_tables_init();
    option_set("OwnBook", "false");
    option_set("Hash", "16");
    option_set("MultiPV", "1");
    engine_init();
    report_quiet = true;
    searching = false; // no input is read during these searches

    static board_t position;
    int64_t total = 0;
    double start = seconds_now();
    for (int i = 0; i < BENCH_COUNT; i++) {
        tt_clear(tt);
        board_from_fen(position, BENCH_POSITIONS[i]);
        search_clear();
        search_limits.depth_limited = true;
        search_limits.depth_limit = depth;
        search_start(position);
        int64_t nodes = search_threads[0].stats.nodes.load(std::memory_order_relaxed);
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
