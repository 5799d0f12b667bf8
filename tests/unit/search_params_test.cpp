#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/options.h"
#include "board/legal.h"
#include "board/move.h"
#include "eval/eval.h"
#include "search/driver.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"
#include "search_support.h"

namespace {

// Options are global, so they are reset on both sides of a test: before it, to start from the
// defaults, and after it, to keep its settings from other suites.
class SearchParams : public ::testing::Test {
  protected:
    void SetUp() override { option_init(); }
    void TearDown() override { option_init(); }
};

TEST_F(SearchParams, Defaults) {
    search_params_read();
    const search_params_t& p = search_params;
    EXPECT_TRUE(p.null_enabled);
    EXPECT_FALSE(p.null_fail_high_only);
    EXPECT_EQ(p.null_reduction, 3);
    EXPECT_TRUE(p.verification_enabled);
    EXPECT_FALSE(p.verification_endgame_only);
    EXPECT_EQ(p.verification_reduction, 5);
    EXPECT_TRUE(p.history_pruning);
    // The threshold is held on a scale where 16384 is 100 percent; 11469 is what 70 percent gives
    // in the Thresholds test.
    EXPECT_EQ(p.history_threshold, 11469);
    EXPECT_TRUE(p.futility_pruning);
    EXPECT_EQ(p.futility_margin, 100);
    EXPECT_EQ(p.extended_futility_margin, 200);
    EXPECT_TRUE(p.delta_pruning);
    EXPECT_EQ(p.delta_margin, 50);
    EXPECT_EQ(p.quiescence_check_plies, 1);
}

// Only "Always" and "Never" are told apart, in any case. Any other text, even an empty one or
// "Never " with its blank, leaves the feature on in its restricted form. That is why "Endgame"
// also restricts the null move and "Fail High" also restricts verification.
TEST_F(SearchParams, ComboTextsInAnyCase) {
    struct {
        const char* text;
        bool null_enabled, fail_high_only, verify_enabled, endgame_only;
    } cases[] = {
        {"Always", true, false, true, false},  {"ALWAYS", true, false, true, false},
        {"Never", false, false, false, false}, {"never", false, false, false, false},
        {"nEvEr", false, false, false, false}, {"Fail High", true, true, true, true},
        {"fail high", true, true, true, true}, {"Endgame", true, true, true, true},
        {"ENDGAME", true, true, true, true},   {"Sometimes", true, true, true, true},
        {"", true, true, true, true},          {"Never ", true, true, true, true},
    };
    for (const auto& c : cases) {
        option_set("NullMove Pruning", c.text);
        option_set("Verification Search", c.text);
        search_params_read();
        EXPECT_EQ(search_params.null_enabled, c.null_enabled) << '"' << c.text << '"';
        EXPECT_EQ(search_params.null_fail_high_only, c.fail_high_only) << '"' << c.text << '"';
        EXPECT_EQ(search_params.verification_enabled, c.verify_enabled) << '"' << c.text << '"';
        EXPECT_EQ(search_params.verification_endgame_only, c.endgame_only) << '"' << c.text << '"';
    }
}

// The results fit percent * 16384 + 50, divided by 100 and cut toward zero: 1 gives 16434 / 100 =
// 164, and -10 gives -163790 / 100 = -1637. Percentages below 0 and above 100 pass through, so 200
// gives 32768.
TEST_F(SearchParams, Thresholds) {
    const int cases[][2] = {{0, 0},      {1, 164},     {40, 6554},   {50, 8192},  {70, 11469},
                            {99, 16220}, {100, 16384}, {-10, -1637}, {200, 32768}};
    for (const auto& c : cases) {
        EXPECT_EQ(history_threshold_from_percent(c[0]), c[1]) << c[0];
        option_set("History Threshold", std::to_string(c[0]).c_str());
        search_params_read();
        EXPECT_EQ(search_params.history_threshold, c[1]) << c[0];
    }
}

// Each value differs from its default, so an option that was not read would show up. The switches
// also cover three spellings of off: "no", "0" and "FALSE".
TEST_F(SearchParams, IntegersAndSwitches) {
    option_set("NullMove Reduction", "2");
    option_set("Verification Reduction", "6");
    option_set("History Pruning", "no");
    option_set("Futility Pruning", "0");
    option_set("Futility Margin", "250");
    option_set("Extended Futility Margin", "900");
    option_set("Delta Pruning", "FALSE");
    option_set("Delta Margin", "7");
    option_set("Quiescence Check Plies", "0");
    search_params_read();
    const search_params_t& p = search_params;
    EXPECT_EQ(p.null_reduction, 2);
    EXPECT_EQ(p.verification_reduction, 6);
    EXPECT_FALSE(p.history_pruning);
    EXPECT_FALSE(p.futility_pruning);
    EXPECT_EQ(p.futility_margin, 250);
    EXPECT_EQ(p.extended_futility_margin, 900);
    EXPECT_FALSE(p.delta_pruning);
    EXPECT_EQ(p.delta_margin, 7);
    EXPECT_EQ(p.quiescence_check_plies, 0);
}

// Options are stored unchecked: values past the point where they change anything saturate
// there, so the node arithmetic cannot overflow; negative reductions read as 0, which would
// otherwise let null moves deepen the search without end.
TEST_F(SearchParams, ExtremeIntegersSaturate) {
    struct {
        const char* option;
        const char* text;
        // A pointer to member lets each row name the field it checks, so one loop serves them all.
        int search_params_t::*field;
        int expected;
    } cases[] = {
        {"NullMove Reduction", "-3", &search_params_t::null_reduction, 0},
        {"NullMove Reduction", "2147483647", &search_params_t::null_reduction, 64},
        {"Verification Reduction", "-1", &search_params_t::verification_reduction, 0},
        {"Verification Reduction", "9", &search_params_t::verification_reduction, 9},
        {"History Threshold", "2147483647", &search_params_t::history_threshold, 65536},
        {"History Threshold", "-2147483648", &search_params_t::history_threshold, -65536},
        {"Futility Margin", "-1500", &search_params_t::futility_margin, -1500},
        {"Futility Margin", "-2147483648", &search_params_t::futility_margin, -2000},
        {"Extended Futility Margin", "2147483647", &search_params_t::extended_futility_margin,
         60000},
        {"Delta Margin", "-2147483648", &search_params_t::delta_margin, -60000},
        {"Delta Margin", "2147483647", &search_params_t::delta_margin, 60000},
        {"Quiescence Check Plies", "-2147483648", &search_params_t::quiescence_check_plies, -256},
        {"Quiescence Check Plies", "2", &search_params_t::quiescence_check_plies, 2},
        {"Quiescence Check Plies", "3", &search_params_t::quiescence_check_plies, 2},
        {"Quiescence Check Plies", "20", &search_params_t::quiescence_check_plies, 2},
    };
    for (const auto& c : cases) {
        // Without this reset, the extreme value of one row would still be set while the next is
        // read.
        option_init();
        option_set(c.option, c.text);
        search_params_read();
        EXPECT_EQ(search_params.*c.field, c.expected) << c.option << " " << c.text;
    }
}

// A negative null-move reduction searches exactly as 0 does, and ends.
TEST_F(SearchParams, NegativeNullReductionSearchesAsZero) {
    // The fixture resets only the options, so the tables, evaluation and transposition table that
    // a real search needs are set up here.
    board_tables_init();
    eval_init();
    if (tt.entries == nullptr) tt_alloc(tt);
    auto nodes = [](const char* reduction) {
        // The option is set before the search is prepared, so that the new reduction can take
        // effect in this run.
        option_set("NullMove Reduction", reduction);
        search_test_prepare("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
        search_thread_t& t = search_threads[0];
        uint16_t pv[HEIGHT_MAX];
        // Deepening one ply at a time lets each pass use the table entries of the one before, as a
        // real search does. The count is read once, after the last pass.
        for (int d = 1; d <= 5; d++) {
            t.stats.depth = d;
            search_full_width(t.board, -VALUE_MATE, VALUE_MATE, d, 0, pv, NODE_PV, 0);
        }
        return t.stats.nodes.load();
    };
    // C++ does not fix which of the two calls runs first, so neither count may depend on what the
    // other run left behind.
    EXPECT_EQ(nodes("-3"), nodes("0"));
}

// Orders root moves without searching. With the table cleared and the ordering tables of thread 0
// reset, the order depends on the position and on a hash move the test plants itself.
class SearchRootOrder : public ::testing::Test {
  protected:
    void SetUp() override {
        option_init();
        board_tables_init();
        if (tt.entries == nullptr) tt_alloc(tt);
        tt_clear(tt);
        ordering_tables_reset(0);
    }

    // Returns the root moves as text in their sorted order. When hash_text is given, that move is
    // first stored under the position's key, which is where the ordering finds it. The board has
    // to be set up before that, since both the key and the reading of the move depend on it.
    std::vector<std::string> ordered(const char* fen, const char* hash_text = nullptr) {
        board_from_fen(board, fen);
        if (hash_text != nullptr)
            tt_store(tt, board.hash_key, move_from_text(board, hash_text, nullptr), 3, TT_EXACT, 0,
                     0);
        move_list_t list;
        list_legal_moves(list, board);
        order_root_moves(list, board, 0);
        std::vector<std::string> moves;
        for (int i = 0; i < list.size; i++) {
            // Promotions such as "b7b8q" take five letters and the terminator.
            char text[8];
            move_to_text(list.move[i], text, sizeof(text));
            moves.push_back(text);
        }
        return moves;
    }

    board_t board;
};

TEST_F(SearchRootOrder, PromotionsAndQuietMoves) {
    // The queen promotion wins, quiet moves follow in from/to order, under-promotions last.
    std::vector<std::string> expected = {"b7b8q", "e1d1",  "e1f1",  "e1d2", "e1e2",
                                         "e1f2",  "b7b8r", "b7b8b", "b7b8n"};
    // The whole list is compared, so a lost or doubled move fails the test as well as a wrong
    // order.
    EXPECT_EQ(ordered("4k3/1P6/8/8/8/8/8/4K3 w - - 0 1"), expected);
}

// The planted king move is quiet, yet goes ahead of the captures. Both captures on d5 win the
// rook, and the knight goes before the queen as the cheaper attacker. Qxg4 loses the queen to the
// h5 pawn, so it comes last, even after the quiet moves.
TEST_F(SearchRootOrder, HashMoveFirstThenCaptures) {
    std::vector<std::string> moves = ordered("4k3/8/8/3r3p/6p1/2N5/8/3QK3 w - - 0 1", "e1f2");
    ASSERT_GE(moves.size(), 4u);
    EXPECT_EQ(moves[0], "e1f2");
    EXPECT_EQ(moves[1], "c3d5");
    EXPECT_EQ(moves[2], "d1d5");
    EXPECT_EQ(moves.back(), "d1g4");
    // The quiet moves between are in canonical order: by from square, then target square.
    const char* quiet[] = {"d1a1", "d1b1", "d1c1", "d1c2", "d1d2", "d1e2", "d1b3"};
    // Index 3 is the first place after the hash move and the two winning captures. The queen's
    // quiet moves come first because d1 is the lowest from square.
    for (int i = 0; i < 7; i++) EXPECT_EQ(moves[3 + i], quiet[i]) << i;
}

TEST_F(SearchRootOrder, OneMoveIsNotRescored) {
    tt_clear(tt);
    // The rook on a1 gives check along the first rank and the king's own pawns block its way up,
    // so Rd1 is the only legal move.
    std::vector<std::string> moves = ordered("4k3/8/8/8/8/8/3R1PPP/r5K1 w - - 0 1");
    EXPECT_EQ(moves, std::vector<std::string>{"d2d1"});
}

} // namespace
