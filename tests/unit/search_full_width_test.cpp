#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/options.h"
#include "bitbases/bitbases.h"
#include "board/attack.h"
#include "board/legal.h"
#include "board/move.h"
#include "eval/eval.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search_support.h"

namespace {

// Prepares thread 0 for a search called directly, as the driver would at a search start.
void search_prepare(const char* fen) {
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        option_init();
        board_tables_init();
        // Other tests may have sized the shared table already.
        if (tt.entries == nullptr) {
            tt_init(tt);
            tt_alloc(tt);
        }
        eval_init();
    }
    bitbases_available.store(false);
    search_test_prepare(fen);
}

struct result_t {
    int value;
    std::string best;
    int64_t nodes;
};

// Iterative deepening straight on search_full_width from the root (height 0).
result_t search_to_depth(const char* fen, int depth) {
    search_prepare(fen);
    search_thread_t& t = search_threads[0];
    uint16_t pv[HEIGHT_MAX];
    int value = 0;
    for (int d = 1; d <= depth; d++) {
        t.stats.depth = d;
        value = search_full_width(t.board, -VALUE_MATE, VALUE_MATE, d, 0, pv, NODE_PV, 0);
    }
    char text[8] = "";
    if (pv[0] != MOVE_NONE) move_to_text(pv[0], text, sizeof(text));
    return {value, text, t.stats.nodes.load()};
}

std::string mirror_fen(const std::string& fen) {
    std::string placement = fen.substr(0, fen.find(' '));
    std::string rest = fen.substr(fen.find(' ') + 1);
    std::string ranks[8];
    int r = 0;
    for (char c : placement) {
        if (c == '/')
            r++;
        else
            ranks[r] += static_cast<char>(std::isupper(c) ? std::tolower(c) : std::toupper(c));
    }
    std::string out;
    for (int i = 7; i >= 0; i--) out += ranks[i] + (i ? "/" : "");
    char side = rest[0] == 'w' ? 'b' : 'w';
    return out + " " + side + rest.substr(1);
}

class SearchFullWidth : public ::testing::Test {
  protected:
    void TearDown() override { option_init(); }
};

TEST_F(SearchFullWidth, KnownAnswers) {
    struct {
        const char* fen;
        int depth;
        int value;
        const char* best; // "" when any move will do
    } cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3, 29999, "a1a8"},     // mate in 1
        {"kbK5/pp6/1P6/8/8/8/8/R7 w - - 0 1", 4, 29997, "a1a6"},     // mate in 2
        {"k7/8/8/1K6/8/8/8/1R6 w - - 0 1", 9, 29995, "b5b6"},        // mate in 3
        {"r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 6, 29995, "f6a6"}, // mate in 3
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 3, -30000, ""},        // mated at the root
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 3, 0, ""},                // stalemate
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 100 80", 3, 0, ""},          // fifty moves
        {"R5k1/5ppp/8/8/8/8/8/6K1 b - - 100 80", 3, -30000, ""},     // mate beats fifty
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", 3, 29999, "a1a8"},   // mate on ply 100
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 101 80", 3, 0, ""},
    };
    for (const auto& c : cases) {
        for (int flip = 0; flip < 2; flip++) {
            std::string fen = flip ? mirror_fen(c.fen) : c.fen;
            result_t r = search_to_depth(fen.c_str(), c.depth);
            EXPECT_EQ(r.value, c.value) << fen;
            if (*c.best == '\0') continue;
            std::string best = c.best;
            if (flip)
                best = {best[0], static_cast<char>('9' - best[1] + '0'), best[2],
                        static_cast<char>('9' - best[3] + '0')};
            EXPECT_EQ(r.best, best) << fen;
        }
    }
}

TEST_F(SearchFullWidth, RepetitionIsADraw) {
    // Both knights out and back: the start position stands again, four plies later.
    search_prepare(START_FEN);
    search_thread_t& t = search_threads[0];
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (const char* m : moves) {
        undo_t undo;
        apply_move(t.board, move_from_text(t.board, m, nullptr), undo);
    }
    uint16_t pv[HEIGHT_MAX];
    t.stats.depth = 3;
    EXPECT_EQ(search_full_width(t.board, -VALUE_MATE, VALUE_MATE, 3, 0, pv, NODE_PV, 0), 0);
    EXPECT_EQ(pv[0], MOVE_NONE);

    // Three plies on: the repetition is one ply away, not yet on the board.
    search_prepare(START_FEN);
    for (int i = 0; i < 3; i++) {
        undo_t undo;
        apply_move(t.board, move_from_text(t.board, moves[i], nullptr), undo);
    }
    EXPECT_TRUE(!search_draw_by_rule(t.board));
}

TEST_F(SearchFullWidth, MaterialDecisions) {
    struct {
        const char* fen;
        int depth;
        const char* best;     // expected best move, or
        const char* not_best; // a move that must not be chosen
    } cases[] = {
        {"4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1", 3, "d1d5", ""},   // hanging queen
        {"4k3/8/8/3q4/8/8/3P4/3RK3 b - - 0 1", 3, "", "d5d2"}, // covered pawn
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", 4, "", "d1d5"}, // queen for a pawn
        {"4k3/8/8/8/8/5n2/8/3QK3 w - - 0 1", 3, "d1f3", ""},   // free knight
    };
    for (const auto& c : cases) {
        result_t r = search_to_depth(c.fen, c.depth);
        if (*c.best) { EXPECT_EQ(r.best, c.best) << c.fen; }
        if (*c.not_best) {
            EXPECT_NE(r.best, c.not_best) << c.fen;
            EXPECT_FALSE(r.best.empty()) << c.fen;
        }
    }
}

TEST_F(SearchFullWidth, FixedDepthNodeCountsRepeat) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    result_t a = search_to_depth(fen, 5);
    result_t b = search_to_depth(fen, 5);
    EXPECT_EQ(a.nodes, b.nodes);
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.best, b.best);
    EXPECT_GT(a.nodes, 0);
}

TEST_F(SearchFullWidth, SearchLeavesTheBoardUnchanged) {
    const char* fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    search_to_depth(fen, 4);
    board_t fresh;
    board_from_fen(fresh, fen);
    const board_t& b = search_threads[0].board;
    EXPECT_EQ(b.hash_key, fresh.hash_key);
    EXPECT_EQ(b.history_size, fresh.history_size);
    EXPECT_TRUE(board_is_ok(b));
}

TEST_F(SearchFullWidth, OptionsChangeTheSearchNotTheMate) {
    // Every switch off, and the other combo choices: the mates keep their exact values.
    const char* settings[][2] = {
        {"NullMove Pruning", "Never"},    {"NullMove Pruning", "fail high"},
        {"Verification Search", "Never"}, {"Verification Search", "Endgame"},
        {"History Pruning", "false"},     {"Futility Pruning", "false"},
        {"Delta Pruning", "false"},       {"Quiescence Check Plies", "0"},
        {"History Threshold", "100"},
    };
    for (const auto& s : settings) {
        option_init();
        option_set(s[0], s[1]);
        EXPECT_EQ(search_to_depth("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 3).value, 29999) << s[0];
        EXPECT_EQ(search_to_depth("r5rk/5p1p/5R2/4B3/8/8/7P/7K w - - 0 1", 5).value, 29995) << s[0];
        EXPECT_EQ(search_to_depth("k7/8/8/1K6/8/8/8/1R6 w - - 0 1", 9).value, 29995) << s[0];
    }
}

TEST_F(SearchFullWidth, TableMatesCutAtAnyDepth) {
    // A stored mate proof (lower bound, shallow) still cuts a deeper non-PV node.
    search_prepare("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    search_thread_t& t = search_threads[0];
    tt_store(tt, t.board.hash_key, MOVE_NONE, 1, TT_LOWER, value_to_tt(29990, 3), 0);
    uint16_t pv[HEIGHT_MAX];
    EXPECT_EQ(search_full_width(t.board, 0, 1, 5, 3, pv, NODE_CUT, 0), 29990);
    // A plain value from a shallower search does not.
    tt_clear(tt);
    tt_store(tt, t.board.hash_key, MOVE_NONE, 1, TT_LOWER, 500, 0);
    int64_t before = t.stats.nodes.load();
    search_full_width(t.board, 0, 1, 2, 3, pv, NODE_CUT, 0);
    EXPECT_GT(t.stats.nodes.load() - before, 1);
}

TEST_F(SearchFullWidth, BitbaseProbe) {
    uint16_t pv[HEIGHT_MAX];
    search_thread_t& t = search_threads[0];
    // The test library answers this exact position only when the men come in the order rook,
    // pawn, knight with their codes and square indexes.
    const char* five_men = "4k1n1/8/8/8/8/8/1P6/R3K3 w - - 0 1";
    search_prepare(five_men);
    ASSERT_TRUE(bitbases_load(FAKE_EGBB_ROOT "/fake_egbb/", 16 << 20));
    bitbases_available.store(true);
    t.stats.depth = 1; // five men are probed at height 2 * 1 / 3 = 0 only
    EXPECT_EQ(search_full_width(t.board, -VALUE_MATE, VALUE_MATE, 1, 0, pv, NODE_PV, 0), 77);
    // A decided win shrinks by 40 per ply of height; four men are probed at any height >= D.
    struct {
        const char* fen;
        int height, value;
    } cases[] = {
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 12, 4520},
        {"4k3/8/8/8/8/8/8/3QK3 b - - 0 1", 12, -4520},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", 0, 5000},
    };
    for (const auto& c : cases) {
        board_from_fen(t.board, c.fen);
        EXPECT_EQ(search_full_width(t.board, -VALUE_MATE, VALUE_MATE, 2, c.height, pv, NODE_CUT, 0),
                  c.value)
            << c.fen << " " << c.height;
    }
    // Without the flag nothing is probed.
    bitbases_available.store(false);
    board_from_fen(t.board, five_men);
    EXPECT_NE(search_full_width(t.board, -VALUE_MATE, VALUE_MATE, 1, 0, pv, NODE_PV, 0), 77);
    bitbases_load("/nonexistent/", 0);
}

TEST_F(SearchFullWidth, Verification) {
    uint16_t pv[HEIGHT_MAX];
    search_thread_t& t = search_threads[0];
    // No move to search: 0, and no best move.
    search_prepare("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
    int best = 1;
    EXPECT_EQ(search_verify(t.board, -100, -50, 3, 1, pv, MOVE_NONE, best, 0), 0);
    EXPECT_EQ(best, MOVE_NONE);
    // A cut: the move that reached beta, first in the variation.
    search_prepare("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    EXPECT_GE(search_verify(t.board, 0, 1, 2, 1, pv, MOVE_NONE, best, 0), 1);
    char text[8];
    move_to_text(best, text, sizeof(text));
    EXPECT_STREQ(text, "d1d5");
    EXPECT_EQ(pv[0], best);
}

// After a verified null-move cut the node's variation is the verification's own, which already
// starts with its move: taking the move once more would give a line that cannot be played.
TEST_F(SearchFullWidth, VerifiedNullMoveCutGivesAPlayableLine) {
    const char* fen = "4k3/8/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1";
    uint16_t pv[HEIGHT_MAX];
    search_prepare(fen);
    search_thread_t& t = search_threads[0];
    EXPECT_GE(search_full_width(t.board, -1, 0, 7, 1, pv, NODE_CUT, 0), 0);
    ASSERT_NE(pv[0], MOVE_NONE); // a plain null-move cut leaves the line empty
    board_t board = t.board;
    for (int i = 0; pv[i] != MOVE_NONE; i++) {
        ASSERT_TRUE(board_move_is_legal(board, pv[i])) << i;
        undo_t undo;
        apply_move(board, pv[i], undo);
    }
    // Without verification the same node cuts on the null move alone.
    option_set("Verification Search", "Never");
    search_prepare(fen);
    EXPECT_GE(search_full_width(t.board, -1, 0, 7, 1, pv, NODE_CUT, 0), 0);
    EXPECT_EQ(pv[0], MOVE_NONE);
}

TEST(SearchNewDepth, Extensions) {
    board_tables_init();
    struct {
        const char* fen;
        const char* move;
        bool single_reply, in_pv, extended_in;
        int new_depth;
        bool extended_out;
        bool no_check; // handed over: the child need not look for checkers
    } cases[] = {
        // Checks keep their ply; outside the PV only when they do not lose material.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, false, false, 5, false, false},
        {"4k3/8/1n6/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, false, false, 4, false, false},
        {"4k3/8/1n6/8/8/8/8/R3K3 w - - 0 1", "a1a8", false, true, false, 5, false, false},
        // A single reply keeps its ply, before any check test.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", true, false, false, 5, false, false},
        // Quiet moves lose one.
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", false, true, false, 4, false, true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a2", false, false, false, 4, false, true},
        // Recapture in the PV: once, never twice in a row.
        {"4k3/8/8/3p4/8/8/3R4/4K2n w - - 0 1", "d2d5", false, true, false, 5, true, true},
        {"4k3/8/8/3p4/8/8/3R4/4K2n w - - 0 1", "d2d5", false, true, true, 4, false, true},
        {"4k3/8/8/3p4/8/8/3R4/4K2n w - - 0 1", "d2d5", false, false, false, 4, false, true},
        // Captures that leave at most one piece besides the kings, before any check test.
        {"4k3/8/8/3n4/8/5b2/3R4/4K3 w - - 0 1", "d2d5", false, true, true, 5, false, false},
        // Passed pawns in the PV.
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false, true, false, 5, false, true},
        {"4k3/2p5/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false, true, false, 4, false, true},
    };
    for (const auto& c : cases) {
        board_t board;
        board_from_fen(board, c.fen);
        int move = move_from_text(board, c.move, nullptr);
        move_depth_t next =
            new_depth_for_move(5, move, board, c.single_reply, c.in_pv, c.extended_in);
        EXPECT_EQ(next.depth, c.new_depth) << c.fen << " " << c.move;
        EXPECT_EQ(next.capture_extended, c.extended_out) << c.fen << " " << c.move;
        EXPECT_EQ(next.gives_no_check, c.no_check) << c.fen << " " << c.move;
    }
}

TEST(SearchPassedPawn, Moves) {
    board_tables_init();
    struct {
        const char* fen;
        const char* move;
        bool passed;
    } cases[] = {
        {"4k3/8/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", true},
        {"4k3/2p5/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false}, // c7 guards d6
        {"4k3/8/8/2p5/3P4/8/8/4K3 w - - 0 1", "d4d5", true},  // c5 is level, behind d5's way
        {"4k3/3p4/8/8/3P4/8/8/4K3 w - - 0 1", "d4d5", false}, // blocked file
        {"4k3/8/8/8/3P4/8/8/3RK3 w - - 0 1", "d1d2", false},  // not a pawn
        {"4k3/8/8/3pP3/8/8/8/4K3 b - - 0 1", "d5d4", true},   // e5 is behind d4 now
        {"4k3/8/8/3p4/8/2P5/8/4K3 b - - 0 1", "d5d4", false}, // c3 guards d3
        {"4k3/8/8/3p4/8/8/8/4K3 b - - 0 1", "d5d4", true},
    };
    for (const auto& c : cases) {
        board_t board;
        board_from_fen(board, c.fen);
        EXPECT_EQ(is_passed_pawn_move(board, move_from_text(board, c.move, nullptr)), c.passed)
            << c.fen << " " << c.move;
    }
}

TEST_F(SearchFullWidth, QuiescenceRules) {
    uint16_t pv[HEIGHT_MAX];
    search_thread_t& t = search_threads[0];
    // A bare king in a corner with no safe step scores 0 before any evaluation.
    search_prepare("k7/2Q5/8/8/8/8/8/2K5 b - - 0 1");
    EXPECT_EQ(search_quiescence(t.board, -VALUE_MATE, VALUE_MATE, 0, 1, pv, 0), 0);
    // Every capture loses: the stand-pat value.
    search_prepare("4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1");
    t.qs_check_bound = 1;
    int e = evaluate_position(t.board, -VALUE_MATE, VALUE_MATE, 0);
    EXPECT_EQ(search_quiescence(t.board, -VALUE_MATE, VALUE_MATE, 0, 1, pv, 0), e);
    EXPECT_EQ(pv[0], MOVE_NONE);
    // A hanging queen is taken.
    search_prepare("4k3/8/8/3q4/8/8/8/3RK3 w - - 0 1");
    EXPECT_GT(search_quiescence(t.board, -VALUE_MATE, VALUE_MATE, 0, 1, pv, 0), 300);
    char text[8];
    move_to_text(pv[0], text, sizeof(text));
    EXPECT_STREQ(text, "d1d5");
    // In check far below the horizon: every evasion is still searched, and a mate is found.
    search_prepare("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(search_quiescence(t.board, -VALUE_MATE, VALUE_MATE, -5, 2, pv, 0), 2 - VALUE_MATE);
}

} // namespace
