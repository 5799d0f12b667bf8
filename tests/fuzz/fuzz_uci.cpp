// A whole UCI session per case: the input bytes are standard input, read by the engine's own
// line reader and executed by uci_step, commands during a search included. Every case starts
// from the same engine state, so that a finding replays from its file alone.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/options.h"
#include "base/util.h"
#include "bitbases/bitbases.h"
#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "eval/psqt.h"
#include "fuzz_support.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/uci.h"

namespace {

// The sessions use the first entries of the table only: every case after a search clears it,
// and clearing even the smallest table "Hash" allows would cost more than the whole session.
constexpr uint32_t FUZZ_TT_ENTRIES = 4096;

void session_reset() {
    option_init();
    chess960 = option_get_bool("UCI_Chess960");
    if (tt.mask != FUZZ_TT_ENTRIES - 1) {
        // A session changed "Hash": back to the default allocation, then to the small view.
        tt_free(tt);
        tt_alloc(tt);
        tt.mask = FUZZ_TT_ENTRIES - 1;
        tt.size = FUZZ_TT_ENTRIES + 3;
        tt_clear(tt);
    } else if (tt.date != 0 || tt_hashfull(tt) > 0.0) {
        tt_clear(tt);
    }
    // What a "setoption" recomputes from the options, back at the defaults.
    pawn_params_read();
    material_params_read();
    book_refresh();
    build_piece_square_tables();
    eval_params_read();
    bitbases_available.store(false, std::memory_order_relaxed);
    std::srand(1);
    searching = false;
    hold_best_move = false;
    best_move_pending = false;
    search_clear();
    board_from_fen(game_position, START_FEN);
}

void session_run(int) {
    try {
        session_reset();
        for (;;) uci_step();
    } catch (const fuzz_exit_t& exit) {
        // A fatal exit must be one the engine means: a malformed FEN, a "go" keyword without
        // its argument. Anything else (a book read failure, an allocation) is a fault.
        if (exit.status == 0) return;
        const char* message = exit.message != nullptr ? exit.message : "";
        if (std::strncmp(message, "board_from_fen(): bad FEN", 25) == 0 ||
            std::strncmp(message, "board_init_list(): illegal position", 35) == 0 ||
            std::strncmp(message, "parse_go(): missing argument", 28) == 0)
            return;
        std::fprintf(stderr, "unexpected exit %d: %s\n", exit.status, message);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The protocol output is of no interest here and would only slow the run down.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    startup();
    engine_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input_set(data, size);
    fuzz_run_on_search_stack(session_run);
    return 0;
}
