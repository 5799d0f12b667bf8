#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/options.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "search/thread.h"
#include "shell/go.h"

namespace {

class ShellGo : public ::testing::Test {
  protected:
    void SetUp() override { option_init(); }
    // Tests here change options such as Ponder, so the defaults are put back for whichever test
    // runs next in the process.
    void TearDown() override { option_init(); }

    // The limits a "go" line gives with the side to move.
    static void limits_of(const char* line, int side = WHITE) {
        go_command_t go;
        go_command_read(go, line);
        // The clear comes before the computation: it would otherwise wipe the new results, and the
        // tables below expect no limit to carry over from the previous case.
        search_clear();
        go_limits_compute(go, side);
    }
};

TEST_F(ShellGo, ReadsKeywordsAndIgnoresTheRest) {
    // One line mixes the awkward inputs: a double space, trailing letters after a number (1500x
    // still reads as 1500 ms, so 1.5 s), a repeated keyword, and a node count too large for 32
    // bits.
    go_command_t go;
    go_command_read(go, "go  wtime 60000 btime 1500x winc -20 searchmoves e2e4 d2d4 "
                        "movestogo 7 nodes 123456789012 infinite depth 3 depth 9 mate 2 ponder");
    EXPECT_DOUBLE_EQ(go.wtime, 60.0);
    EXPECT_DOUBLE_EQ(go.btime, 1.5);
    EXPECT_DOUBLE_EQ(go.winc, 0.0); // given but negative: no time, not "absent"
    EXPECT_DOUBLE_EQ(go.binc, -1.0);
    EXPECT_DOUBLE_EQ(go.movetime, -1.0);
    EXPECT_EQ(go.movestogo, 7);
    EXPECT_EQ(go.depth, 9); // a later keyword overrides an earlier one
    EXPECT_EQ(go.mate, 2);
    EXPECT_TRUE(go.infinite);
    EXPECT_TRUE(go.ponder);
    EXPECT_EQ(go.nodes, 123456789012);
    ASSERT_EQ(go.searchmoves_count, 2); // up to the next keyword
    EXPECT_STREQ(go.searchmoves[0], "e2e4");
    EXPECT_STREQ(go.searchmoves[1], "d2d4");

    // Reusing the same structure shows that a read starts afresh: depth was 9 and must be -1
    // again. An unreadable number counts as given with value 0, and searchmoves with nothing after
    // it is an empty list, not an error.
    go_command_read(go, "go movetime abc searchmoves");
    EXPECT_DOUBLE_EQ(go.movetime, 0.0);
    EXPECT_EQ(go.depth, -1);
    EXPECT_EQ(go.nodes, -1);
    EXPECT_EQ(go.searchmoves_count, 0);
    EXPECT_FALSE(go.infinite);
}

// The restricted root list keeps the legal move list's order, whatever the order of the texts,
// and ignores texts that are not legal moves: wrong notation, a move the position does not
// allow, a text with more after the move.
TEST_F(ShellGo, SearchmovesRestrictTheRootToTheirLegalMoves) {
    // The fixture only sets up options, so the board tables are prepared here before the first
    // position is loaded.
    board_tables_init();
    board_t board;
    board_from_fen(board, START_FEN);
    move_list_t legal;
    list_legal_moves(legal, board);
    auto index_of = [&](const char* text) {
        int length = 0;
        int move = move_from_text(board, text, &length);
        for (int i = 0; i < legal.size; i++)
            if (legal.move[i] == move) return i;
        return -1;
    };
    // An empty expectation covers both no searchmoves and no legal text among them. In the last
    // row the repeated b1c3 appears once in the result.
    struct {
        const char* line;
        std::vector<const char*> expected; // sorted by their place in the legal list
    } cases[] = {
        {"go depth 3", {}},
        {"go searchmoves e2e4", {"e2e4"}},
        {"go searchmoves g1f3 a2a3 depth 4", {"a2a3", "g1f3"}},
        {"go searchmoves e2e5 E2E4 e2e4q e2e4x zz infinite", {}},
        {"go searchmoves e2e5 b1c3 b1c3", {"b1c3"}},
    };
    for (auto& c : cases) {
        // Sorting by legal-list index avoids hard-coding the generator's order, so the test still
        // holds if that order changes.
        std::sort(c.expected.begin(), c.expected.end(),
                  [&](const char* a, const char* b) { return index_of(a) < index_of(b); });
        go_command_t go;
        go_command_read(go, c.line);
        search_clear();
        go_searchmoves_compute(go, board);
        const move_list_t& got = search_limits.searchmoves;
        ASSERT_EQ(got.size, int(c.expected.size())) << c.line;
        for (int i = 0; i < got.size; i++) {
            char text[8];
            move_to_text(got.move[i], text, sizeof(text));
            EXPECT_STREQ(text, c.expected[i]) << c.line;
        }
    }
}

TEST_F(ShellGo, KeywordWithoutArgumentIsFatal) {
    go_command_t go;
    // The call ends the process, so it runs in a child process. The pattern is a regular
    // expression matched against its error output, hence the escaped parentheses.
    EXPECT_EXIT(go_command_read(go, "go depth"), ::testing::ExitedWithCode(1),
                "parse_go\\(\\): missing argument");
}

TEST_F(ShellGo, TimeBudgets) {
    // Of 60 s on the clock, 56 count as available. Without a usable movestogo (absent, 0, negative
    // or above 30) the soft limit is a 30th of that and the hard limit half, 28. With 10 moves and
    // a 1 s increment, nine increments join in: 56 + 9 = 65, giving 65 / 10 = 6.5 and 65 / 2 =
    // 32.5. With one move left the soft limit is all 56, and the hard limit rises to match it.
    // Only the clock of the side to move matters.
    struct {
        const char* line;
        int side;
        bool time_limited;
        double soft, hard;
    } cases[] = {
        {"go ", WHITE, false, 0.0, 0.0},
        {"go wtime 60000 winc 0", WHITE, true, 56.0 / 30, 28.0},
        {"go wtime 60000 winc 1000 movestogo 10", WHITE, true, 6.5, 32.5},
        {"go wtime 500", WHITE, true, 0.0, 0.0},
        {"go movetime 1000", WHITE, true, 5.0, 1.0},
        {"go movetime 0", WHITE, true, 0.0, 0.0},
        {"go wtime 60000 movestogo 0", WHITE, true, 56.0 / 30, 28.0},
        {"go wtime 60000 movestogo 31", WHITE, true, 56.0 / 30, 28.0},
        {"go wtime 60000 movestogo -5", WHITE, true, 56.0 / 30, 28.0},
        {"go wtime 60000 movestogo 1", WHITE, true, 56.0, 56.0},
        {"go wtime 60000 winc 1000", BLACK, false, 0.0, 0.0},
        {"go wtime 9000 btime 60000 binc 1000 movestogo 10", BLACK, true, 6.5, 32.5},
        {"go nodes 1", WHITE, false, 0.0, 0.0},
        {"go nodes 5000 movetime 1000", WHITE, true, 5.0, 1.0},
    };
    for (const auto& c : cases) {
        limits_of(c.line, c.side);
        // A limit of zero seconds differs from no limit: "go wtime 500" must set time_limited
        // although both times are 0.
        EXPECT_EQ(search_limits.time_limited, c.time_limited) << c.line;
        EXPECT_NEAR(search_limits.soft_time, c.soft, 1e-9) << c.line;
        EXPECT_NEAR(search_limits.hard_time, c.hard, 1e-9) << c.line;
        EXPECT_FALSE(search_limits.depth_limited) << c.line;
        EXPECT_FALSE(search_limits.infinite.load()) << c.line;
        EXPECT_EQ(search_limits.node_limited, std::strstr(c.line, "nodes") != nullptr) << c.line;
    }
    limits_of("go nodes 5000");
    EXPECT_EQ(search_limits.node_limit, 5000);
}

TEST_F(ShellGo, PonderRaisesTheShareWithinTheAvailableTime) {
    option_set("Ponder", "true");
    // Pondering multiplies the soft share by 1.25, about 1.87 s to 2.33 s here, and leaves the
    // hard limit alone.
    limits_of("go wtime 60000");
    EXPECT_NEAR(search_limits.soft_time, 1.25 * 56.0 / 30, 1e-9);
    EXPECT_NEAR(search_limits.hard_time, 28.0, 1e-9);
    limits_of("go wtime 60000 movestogo 1");
    EXPECT_NEAR(search_limits.soft_time, 56.0, 1e-9); // capped by the available time
    EXPECT_NEAR(search_limits.hard_time, 56.0, 1e-9);
}

TEST_F(ShellGo, DepthLimits) {
    // A mate in n moves needs 2n - 1 plies, so mate 3 gives 5. An explicit depth of 6 prevails
    // over that, and the option's 8 prevails over depth 12. An option of 0 sets no limit, whereas
    // "go depth 0" is a real limit of 0.
    struct {
        const char* line;
        const char* search_depth;
        bool limited;
        int limit;
    } cases[] = {
        {"go mate 3", "0", true, 5},
        {"go depth 0", "0", true, 0},
        {"go depth 12", "8", true, 8},
        {"go mate 3 depth 6", "0", true, 6},
        {"go ", "0", false, 0},
        {"go ", "4", true, 4},
        {"go mate 2000000000", "0", true, 126}, // bounded before doubling, never overflows
    };
    for (const auto& c : cases) {
        option_set("Search Depth", c.search_depth);
        limits_of(c.line);
        EXPECT_EQ(search_limits.depth_limited, c.limited) << c.line;
        EXPECT_EQ(search_limits.depth_limit, c.limit) << c.line;
    }
}

TEST_F(ShellGo, NegativeClockGivenMeansNoTimeLeft) {
    // An interface that lets the engine overrun its clock sends a negative time; treating it
    // like an absent keyword would start a search without any time limit.
    for (const char* line : {"go wtime -100 btime -100 winc 1000 binc 1000", "go movetime -5"}) {
        limits_of(line);
        EXPECT_TRUE(search_limits.time_limited) << line;
        EXPECT_DOUBLE_EQ(search_limits.hard_time, 0.0) << line;
    }
}

TEST_F(ShellGo, SearchTimeOptionOverridesMovetimeInSeconds) {
    option_set("Search Time", "5");
    // The option is in seconds while movetime is in milliseconds, so 5 gives a hard limit of 5 s
    // instead of 1 s. The soft limit is again five times the hard one, which leaves the hard limit
    // to end the search.
    limits_of("go movetime 1000");
    EXPECT_TRUE(search_limits.time_limited);
    EXPECT_NEAR(search_limits.soft_time, 25.0, 1e-9);
    EXPECT_NEAR(search_limits.hard_time, 5.0, 1e-9);
}

TEST_F(ShellGo, MoveOverheadComesOffTheClock) {
    struct {
        double time;
        int overhead;
        double expected;
    } cases[] = {
        {60.0, 1500, 58.5},    {0.1234, 0, 0.1234}, // no overhead: the same number, bit for bit
        {2.0, 1999, 0.001},    {2.0, 5000, 0.001},  // never below a millisecond...
        {0.0005, 100, 0.0005}, {0.0, 100, 0.0},     // ...nor raised to it
        {-1.0, 100, -1.0},     {60.0, -50, 60.0},   // no clock; a negative overhead is none
    };
    for (const auto& c : cases)
        EXPECT_EQ(clock_after_overhead(c.time, c.overhead), c.expected)
            << c.time << " " << c.overhead;

    // The side to move's clock, through the whole budget; the move time keeps its value.
    option_set("Move Overhead", "1000");
    limits_of("go wtime 9000 btime 61000 movestogo 1", BLACK);
    EXPECT_NEAR(search_limits.hard_time, 60.0 * 0.95 - 1.0, 1e-9);
    limits_of("go wtime 1500 movetime 1000");
    EXPECT_NEAR(search_limits.hard_time, 1.0, 1e-9);
}

TEST_F(ShellGo, InfiniteAndPonderKeepTheClockLimits) {
    limits_of("go infinite");
    EXPECT_TRUE(search_limits.infinite.load());
    EXPECT_FALSE(search_limits.time_limited);
    // Ponder sets the same infinite flag, yet the budget equals that of the same clock without
    // ponder, 6.5 s and 32.5 s.
    limits_of("go ponder wtime 60000 winc 1000 movestogo 10");
    EXPECT_TRUE(search_limits.infinite.load());
    EXPECT_NEAR(search_limits.soft_time, 6.5, 1e-9);
    EXPECT_NEAR(search_limits.hard_time, 32.5, 1e-9);
}

} // namespace
