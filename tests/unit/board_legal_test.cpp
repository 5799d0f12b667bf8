// Legality and evasions: the rules of the pin test, the direction rule, double checks and the
// mate test, each on a position that shows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"

namespace {

using texts_t = std::vector<std::string>;

class BoardLegal : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override { board = std::make_unique<board_t>(); }
    board_t& set(const char* fen) {
        board_from_fen(*board, fen);
        return *board;
    }
    int text_move(const char* text) {
        int length = 0;
        return move_from_text(*board, text, &length);
    }
    texts_t evasions(bool legal_only) {
        checkers_t checkers;
        find_checkers(checkers, *board);
        move_list_t list;
        list_evasions(list, *board, checkers, legal_only, false);
        texts_t out;
        for (int i = 0; i < list.size; i++) {
            char text[8];
            move_to_text(list.move[i], text, sizeof(text));
            out.push_back(text);
        }
        return out;
    }
    std::unique_ptr<board_t> board;
};

TEST_F(BoardLegal, PinnedRookKeepsToItsLine) {
    set("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1");
    EXPECT_TRUE(move_keeps_king_safe(text_move("e2e5"), *board));
    EXPECT_TRUE(move_keeps_king_safe(text_move("e2e8"), *board));
    EXPECT_FALSE(move_keeps_king_safe(text_move("e2d2"), *board));
    EXPECT_TRUE(board_is_ok(*board));
}

TEST_F(BoardLegal, EnPassantThatUncoversTheRankIsRefused) {
    // Both pawns leave the fifth rank at once; the pin rule alone cannot see it.
    set("8/8/8/KPp4r/8/8/8/7k w - c6 0 1");
    EXPECT_FALSE(move_keeps_king_safe(text_move("b5c6"), *board));
    EXPECT_TRUE(move_keeps_king_safe(text_move("b5b6"), *board));
    EXPECT_TRUE(board_is_ok(*board));
}

TEST_F(BoardLegal, DirectionRuleAndAttackTest) {
    // Rook check along the file from e8: e3 is skipped by the direction rule (with the king
    // still on e4 the attack test would pass it), e5 by the attack test.
    set("4r2k/8/8/8/4K3/8/8/8 w - - 0 1");
    EXPECT_EQ(evasions(true), (texts_t{"e4d3", "e4f3", "e4d4", "e4f4", "e4d5", "e4f5"}));
    // Without the legal flag only the direction rule applies.
    EXPECT_EQ(evasions(false), (texts_t{"e4d3", "e4f3", "e4d4", "e4f4", "e4d5", "e4e5", "e4f5"}));
}

TEST_F(BoardLegal, DoubleCheckOnlyKingMoves) {
    // The rook on e8 and the knight on d3 both check; the queen on b1 could take the knight.
    set("4r2k/8/8/8/8/3n4/8/1Q2K3 w - - 0 1");
    texts_t moves = evasions(true);
    EXPECT_FALSE(moves.empty());
    for (const std::string& t : moves) EXPECT_EQ(t.substr(0, 2), "e1") << t;
}

TEST_F(BoardLegal, KnightCheckHasNoInterpositions) {
    set("4k3/8/8/8/8/3n4/8/R3K3 w - - 0 1");
    EXPECT_EQ(evasions(true), (texts_t{"e1d1", "e1f1", "e1d2", "e1e2"}));
    set("4k3/8/8/8/8/3n4/8/3RK3 w - - 0 1");
    EXPECT_EQ(evasions(true), (texts_t{"e1f1", "e1d2", "e1e2", "d1d3"}));
}

TEST_F(BoardLegal, EnPassantEvasion) {
    // d7-d5 checks the king on e4; the pawn on e5 takes it en passant.
    set("4k3/8/8/3pP3/4K3/8/8/8 w - d6 0 1");
    texts_t moves = evasions(true);
    EXPECT_NE(std::find(moves.begin(), moves.end(), "e5d6"), moves.end());
    // With a bishop behind the pawn (a set-up position) taking it would leave the king open.
    set("4k3/1b6/8/3pP3/4K3/8/8/8 w - d6 0 1");
    moves = evasions(true);
    EXPECT_EQ(std::find(moves.begin(), moves.end(), "e5d6"), moves.end());
}

TEST_F(BoardLegal, Interpositions) {
    struct block_case_t {
        const char* fen;
        texts_t expected;
    };
    const block_case_t cases[] = {
        {"4k3/8/8/8/7b/8/6P1/4K3 w - - 0 1", {"e1d1", "e1f1", "e1d2", "e1e2", "g2g3"}},
        // The double push lands on the fourth rank between the queen and the king.
        {"7k/8/8/8/q3K3/8/2P5/8 w - - 0 1",
         {"e4d3", "e4e3", "e4f3", "e4d5", "e4e5", "e4f5", "c2c4"}},
        // Capture and block on the last rank both promote.
        {"r3K2k/1P6/8/8/8/8/8/8 w - - 0 1",
         {"e8d7", "e8e7", "e8f7", "b7a8q", "b7a8n", "b7a8r", "b7a8b", "b7b8q", "b7b8n", "b7b8r",
          "b7b8b"}},
    };
    for (const block_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        set(c.fen);
        EXPECT_EQ(evasions(true), c.expected);
    }
}

TEST_F(BoardLegal, StopAtFirstAppendsNothing) {
    set("4r2k/8/8/8/4K3/8/8/8 w - - 0 1");
    checkers_t checkers;
    find_checkers(checkers, *board);
    move_list_t list;
    list.size = 77;
    EXPECT_TRUE(list_evasions(list, *board, checkers, true, true));
    EXPECT_EQ(list.size, 0);
}

TEST_F(BoardLegal, Checkmate) {
    EXPECT_TRUE(side_is_checkmated(set("7k/8/8/8/8/8/5PPP/r5K1 w - - 0 1")));
    EXPECT_FALSE(side_is_checkmated(set("7k/5Q2/8/8/8/8/8/K7 b - - 0 1"))); // no check
    move_list_t list;
    list_legal_moves(list, *board);
    EXPECT_EQ(list.size, 0);                                                   // stalemate
    EXPECT_FALSE(side_is_checkmated(set("7k/8/8/8/8/8/5PP1/r5K1 w - - 0 1"))); // h2 is free
}

} // namespace
