#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/options.h"
#include "board/board.h"
#include "board/move.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/driver.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace {

class SearchDriver : public ::testing::Test {
  protected:
    void SetUp() override {
        static bool once = false;
        if (!once) {
            board_tables_init();
            // Another suite may have sized the shared table already; keep it.
            if (tt.entries == nullptr) tt_init(tt);
            book_init();
            once = true;
        }
        option_init();
        option_set("OwnBook", "false");
        if (tt.entries == nullptr) tt_alloc(tt);
        tt_clear(tt);
        eval_init();
        eval_caches_clear();
        search_hooks = report_hooks_quiet();
    }
    void TearDown() override {
        search_hooks = search_hooks_quiet;
        option_init();
    }

    // A fixed-depth search of the position, as "go depth" runs it.
    static void run(const char* fen, int depth) {
        board_from_fen(game_position, fen);
        search_clear();
        // The limits go in between search_clear and search_start, so that the search starts with
        // them in place.
        search_limits.depth_limited = true;
        search_limits.depth_limit = depth;
        search_start(game_position);
    }
    static const best_line_t& best() { return search_threads[0].best[0]; }
    static std::string text(int move) {
        char buffer[16];
        move_to_text(move, buffer, sizeof(buffer));
        return buffer;
    }
};

// Mate scores count plies down from 30000, and the result is in moves: 29997 is three plies, (3 +
// 1) / 2 = 2. Losing scores round down, so -29998 gives -1 and -29999 gives 0. The mate range ends
// at 29745, which is 255 plies or 128 moves; 29744 is a plain score.
TEST(SearchReport, ScoreForms) {
    struct {
        int value, mate;
    } cases[] = {{29999, 1},  {29997, 2}, {29998, 1},   {-29998, -1}, {-29996, -2},
                 {-29999, 0}, {29744, 0}, {29745, 128}, {-29744, 0},  {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(score_mate_moves(c.value), c.mate) << c.value;
}

TEST_F(SearchDriver, VariationTextNeverOverflows) {
    uint16_t variation[HEIGHT_MAX];
    // Squares count from a1 = 0 along the ranks, so 12 is e2 and 28 is e4. The line must hold at
    // least 103 moves, or its own end and not the buffer would stop the text.
    for (int i = 0; i < HEIGHT_MAX - 1; i++)
        variation[i] = static_cast<uint16_t>(move_make(12, 28));
    variation[HEIGHT_MAX - 1] = MOVE_NONE;
    char out[512];
    variation_to_text(variation, out, sizeof(out));
    // 102 moves of four letters with their blanks fill 509 bytes; a 103rd would not fit.
    EXPECT_EQ(std::strlen(out), 509u);
    EXPECT_EQ(std::string(out, 9), "e2e4 e2e4");
    variation[0] = MOVE_NONE;
    variation_to_text(variation, out, sizeof(out));
    EXPECT_STREQ(out, "");
}

TEST_F(SearchDriver, FixedDepthNodeCountRepeats) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    run(fen, 6);
    int64_t first = search_threads[0].stats.nodes.load();
    int first_move = best().move;
    EXPECT_EQ(best().depth, 6);
    // Both stores carry results from one search to the next, so the second run repeats the first
    // only when both are emptied.
    tt_clear(tt);
    eval_caches_clear();
    run(fen, 6);
    EXPECT_EQ(search_threads[0].stats.nodes.load(), first);
    EXPECT_EQ(best().move, first_move);
}

TEST_F(SearchDriver, MateInOneAndTheVariationInTheTable) {
    run("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3);
    EXPECT_EQ(text(best().move), "a1a8");
    // The mate lies one ply from the root, hence one below VALUE_MATE.
    EXPECT_EQ(best().value, VALUE_MATE - 1);
    EXPECT_EQ(best().bound, TT_EXACT);
    EXPECT_EQ(best().variation[0], best().move);

    run("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 4);
    tt_probe_t probe = tt_probe(tt, game_position.hash_key);
    ASSERT_TRUE(probe.found);
    EXPECT_EQ(probe.move, best().move);
}

TEST_F(SearchDriver, OneLegalMoveSearchesToDepthFour) {
    // The white king covers a7 and b7, which leaves Kb8 alone. The driver itself lowers the limit
    // from 12 to 4.
    run("k7/8/1K6/8/8/8/8/2R5 b - - 0 1", 12);
    EXPECT_EQ(text(best().move), "a8b8");
    EXPECT_EQ(best().depth, 4);
    EXPECT_EQ(search_limits.depth_limit, 4);
}

TEST_F(SearchDriver, NoLegalMoveLeavesNoMoveOfAnEarlierSearch) {
    option_set("MultiPV", "3");
    run(START_FEN, 3);
    // Slot 2 has to be filled here, or the check for empty slots after the stalemate would prove
    // nothing about clearing.
    EXPECT_NE(search_threads[0].best[2].move, MOVE_NONE);
    run("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 5); // stalemate
    // This is the index of the last line in use, so -1 stands for no line at all.
    EXPECT_EQ(search_limits.multipv_last, -1);
    for (const best_line_t& b : search_threads[0].best) EXPECT_EQ(b.move, MOVE_NONE);
}

TEST_F(SearchDriver, MultiPvSlotsAreDistinctSortedAndBounded) {
    // The last index is the option held between 1 and 10, cut to the number of legal moves, less
    // one: "0" gives 0, "25" gives 9, and "3" with a single legal move gives 0.
    struct {
        const char* option;
        const char* fen;
        int last;
    } cases[] = {{"3", START_FEN, 2},
                 {"0", START_FEN, 0},
                 {"25", START_FEN, 9},
                 {"3", "k7/8/8/8/8/8/1r6/K7 w - - 0 1", 0}, // Kxb2 only
                 {"3", "k7/8/8/8/8/8/8/KR6 w - - 0 1", 2}};
    for (const auto& c : cases) {
        option_set("MultiPV", c.option);
        // Depth 4 also suits the position with one legal move, where the driver goes no deeper
        // than that.
        run(c.fen, 4);
        ASSERT_EQ(search_limits.multipv_last, c.last) << c.option << " " << c.fen;
        const search_thread_t& t = search_threads[0];
        for (int i = 0; i <= c.last; i++) {
            EXPECT_EQ(t.best[i].depth, 4);
            for (int j = 0; j < i; j++) EXPECT_NE(t.best[i].move, t.best[j].move);
            if (i > 0) { EXPECT_GE(pv_reports[i - 1].score, pv_reports[i].score); }
        }
    }
}

TEST_F(SearchDriver, StopBeforeTheFirstRootSearchStillGivesAMove) {
    board_from_fen(game_position, START_FEN);
    search_clear();
    // Raised after search_clear, so the search finds the stop already set when it starts.
    search_threads[0].control.stop.store(true);
    search_start(game_position);
    EXPECT_EQ(best().depth, 1);
    EXPECT_NE(best().move, MOVE_NONE);
}

TEST_F(SearchDriver, DisplayGateHoldsBackShallowerOrWeakerLines) {
    struct {
        int depth, value;
        bool replaces;
    } cases[] = {{4, 500, false}, {5, 100, false}, {5, 50, false}, {5, 101, true}, {6, -90, true}};
    search_limits.multipv_last = 0;
    for (const auto& c : cases) {
        pv_reports_clear();
        pv_reports[0].depth = 5;
        pv_reports[0].score = 100;
        search_thread_t& t = search_threads[0];
        t.stats.pv_index = 0;
        t.best[0].move = move_make(12, 28);
        t.best[0].value = c.value;
        t.best[0].bound = TT_EXACT;
        t.best[0].depth = c.depth;
        t.best[0].variation[0] = static_cast<uint16_t>(t.best[0].move);
        t.best[0].variation[1] = MOVE_NONE;
        search_hooks.best_line(0); // the display table's gate, nothing printed
        EXPECT_EQ(pv_reports[0].score, c.replaces ? c.value : 100) << c.depth << " " << c.value;
        EXPECT_STREQ(pv_reports[0].text, c.replaces ? "e2e4" : "");
    }
}

// A fall of 50 or more from the previous value counts as a drop: from 100, 50 does and 51 does
// not. At depth 1 even -200 is ignored.
TEST_F(SearchDriver, DropTrackingOfThreadZero) {
    struct {
        int depth, value;
        bool dropped;
    } cases[] = {{3, 50, true}, {3, 51, false}, {3, -200, true}, {1, -200, false}};
    search_limits.multipv_last = 0;
    for (const auto& c : cases) {
        pv_reports_clear();
        search_thread_t& t = search_threads[0];
        t.stats.pv_index = 0;
        t.root.previous_value = 100;
        // All three flags start as they stand without a drop, so a drop has to change each of
        // them.
        t.root.dropped = false;
        t.root.easy = true;
        t.root.stop_soon = true;
        t.best[0].move = move_make(12, 28);
        t.best[0].value = c.value;
        t.best[0].bound = TT_EXACT;
        t.best[0].depth = c.depth;
        t.best[0].variation[0] = static_cast<uint16_t>(t.best[0].move);
        t.best[0].variation[1] = MOVE_NONE;
        search_update_best(0);
        EXPECT_EQ(t.root.dropped, c.dropped) << c.value;
        // A drop means the easy move is not easy and the search must not stop soon.
        EXPECT_EQ(t.root.easy, !c.dropped) << c.value;
        EXPECT_EQ(t.root.stop_soon, !c.dropped) << c.value;
    }
}

} // namespace
