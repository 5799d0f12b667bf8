// Attack, check and pin queries on small positions that show each rule.
#include <gtest/gtest.h>

#include <memory>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

namespace {

class BoardAttack : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override { board = std::make_unique<board_t>(); }
    board_t& set(const char* fen) {
        board_from_fen(*board, fen);
        return *board;
    }
    std::unique_ptr<board_t> board;
};

TEST_F(BoardAttack, SquareAttackedBy) {
    EXPECT_TRUE(square_attacked_by(set("4r2k/8/8/8/8/8/8/4K3 w - - 0 1"), E1, BLACK));
    EXPECT_FALSE(square_attacked_by(set("4r2k/8/8/8/4B3/8/8/4K3 w - - 0 1"), E1, BLACK));
    EXPECT_TRUE(square_attacked_by(set("4k3/8/8/8/8/8/8/4K2R w - - 0 1"), E1, WHITE));
    EXPECT_TRUE(square_attacked_by(*board, F2, WHITE));
    EXPECT_FALSE(square_attacked_by(*board, E8, WHITE));
}

TEST_F(BoardAttack, KingAttacksButNeverChecks) {
    // Kings side by side cannot be set up, so the queries are asked of an empty neighbour.
    board_t& b = set("8/8/8/8/8/8/3k4/5K2 w - - 0 1");
    EXPECT_TRUE(square_attacked_by(b, E1, BLACK));
    b.cells[F1] = EMPTY;
    b.cells[E1] = WHITE_KING;
    b.pieces[WHITE][0] = E1;
    b.list_slot[E1] = 0;
    b.list_slot[F1] = -1;
    b.occupied[WHITE] ^= square_bit[F1] | square_bit[E1];
    EXPECT_FALSE(side_in_check(b));
    checkers_t checkers;
    find_checkers(checkers, b);
    EXPECT_EQ(checkers.count, 0);
}

TEST_F(BoardAttack, Checkers) {
    checkers_t c;
    find_checkers(c, set("4k3/8/8/8/8/8/3p4/4K3 w - - 0 1"));
    EXPECT_EQ(c.count, 1);
    EXPECT_EQ(c.square[0], D2);
    EXPECT_EQ(c.dir[0], 0);
    EXPECT_EQ(c.square[1], 0);

    find_checkers(c, set("4r2k/8/8/8/8/3n4/8/4K3 w - - 0 1"));
    ASSERT_EQ(c.count, 2);
    // Pieces in list order: the rook before the knight.
    EXPECT_EQ(c.square[0], E8);
    EXPECT_EQ(c.dir[0], 16);
    EXPECT_EQ(c.square[1], D3);
    EXPECT_EQ(c.dir[1], 0);
    EXPECT_EQ(c.square[2], 0);

    // Two pawns: the higher file first.
    find_checkers(c, set("7k/8/8/8/8/8/3p1p2/4K3 w - - 0 1"));
    ASSERT_EQ(c.count, 2);
    EXPECT_EQ(c.square[0], F2);
    EXPECT_EQ(c.square[1], D2);
}

TEST_F(BoardAttack, Pins) {
    EXPECT_TRUE(piece_is_pinned(set("7k/8/8/4q3/8/8/4N3/4K3 w - - 0 1"), E2, WHITE));
    EXPECT_FALSE(piece_is_pinned(set("7k/8/8/4b3/8/8/4N3/4K3 w - - 0 1"), E2, WHITE));
    EXPECT_TRUE(piece_is_pinned(set("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1"), E2, WHITE));
    EXPECT_FALSE(piece_is_pinned(set("4r2k/8/8/8/8/4R3/4R3/4K3 w - - 0 1"), E2, WHITE));
    EXPECT_TRUE(piece_is_pinned(set("7k/8/8/8/8/2b5/3P4/4K3 w - - 0 1"), D2, WHITE));
    EXPECT_FALSE(piece_is_pinned(set("6k1/8/8/8/8/2B5/3P4/4K3 w - - 0 1"), D2, WHITE));
}

TEST_F(BoardAttack, KingCorneredHelpless) {
    // a7 by the rook, b7 and b8 by the king.
    EXPECT_TRUE(king_cornered_helpless(set("k7/2K5/8/8/8/8/8/R7 b - - 0 1"), BLACK));
    // With the rook on b1 instead, a7 is free.
    EXPECT_FALSE(king_cornered_helpless(set("k7/2K5/8/8/8/8/8/1R6 b - - 0 1"), BLACK));
    // An own knight on b7 is no square to go to; a7 and b8 are covered: helpless.
    EXPECT_TRUE(king_cornered_helpless(set("k7/1nK5/8/8/8/8/8/R7 b - - 0 1"), BLACK));
    EXPECT_FALSE(king_cornered_helpless(set("k7/2K5/p7/8/8/8/8/R7 b - - 0 1"), BLACK));
    EXPECT_FALSE(king_cornered_helpless(set("1k6/3K4/8/8/8/8/8/R7 b - - 0 1"), BLACK));
}

TEST_F(BoardAttack, AppendIfChecking) {
    board_t& b = set("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    move_list_t list;
    list.size = 0;
    append_if_checking(list, move_make(0, 56), b); // a1a8: check
    append_if_checking(list, move_make(0, 8), b);  // a1a2: no check
    ASSERT_EQ(list.size, 1);
    EXPECT_EQ(list.move[0], move_make(0, 56));
    EXPECT_TRUE(board_is_ok(b));
}

TEST_F(BoardAttack, MoveGivesCheck) {
    struct check_case_t {
        const char* fen;
        int move;
        bool check;
    };
    const check_case_t cases[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", move_make(0, 56), true},          // direct, rank
        {"4k3/8/8/8/8/8/4N3/4R1K1 w - - 0 1", move_make(12, 29), true},      // discovered
        {"4k3/8/8/8/8/8/4P3/4R1K1 w - - 0 1", move_make(12, 20), false},     // stays on line
        {"4k3/8/8/8/8/8/4B3/4R1K1 w - - 0 1", move_make(12, 19), true},      // bishop leaves
        {"4k3/8/3P4/8/8/8/8/6K1 w - - 0 1", move_make(43, 51), true},        // pawn push
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", MOVE_CASTLE | 4 << 6 | 6, false}, // castle
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", MOVE_CASTLE | 4 << 6 | 6, true},  // rook on f1
        // The rook along the first rank, across the square the king left; a man in between.
        {"8/8/8/8/8/8/8/1k2K2R w K - 0 1", MOVE_CASTLE | 4 << 6 | 6, true},
        {"8/8/8/8/8/8/8/1kN1K2R w K - 0 1", MOVE_CASTLE | 4 << 6 | 6, false},
        {"8/8/8/8/8/8/8/R3K1k1 w Q - 0 1", MOVE_CASTLE | 4 << 6 | 2, true},
        {"r3k3/8/8/8/8/8/8/3K4 b q - 0 1", MOVE_CASTLE | 60 << 6 | 58, true}, // d-file
        // The king landing next to the other one counts, as the attack tests count it.
        {"8/8/8/8/8/8/6k1/4K2R w K - 0 1", MOVE_CASTLE | 4 << 6 | 6, true},
        {"4k3/1P6/8/8/8/8/8/6K1 w - - 0 1", 0xB000 | 49 << 6 | 57, true},  // b8=Q
        {"4k3/1P6/8/8/8/8/8/6K1 w - - 0 1", 0x8000 | 49 << 6 | 57, false}, // b8=N
        {"8/8/8/1k1pP2R/8/8/8/6K1 w - d6 0 1", MOVE_EN_PASSANT | 36 << 6 | 43, true},
    };
    for (const check_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(move_gives_check(c.move, set(c.fen)), c.check);
        EXPECT_TRUE(board_is_ok(*board));
    }
}

} // namespace
