// The static tables: the telling entries of each table and the near-king examples.
#include <gtest/gtest.h>

#include "board/board.h"

namespace {

// Spot-checks telling entries of the board's lookup tables after one board_tables_init call for
// the whole suite. The tests only read these shared tables, so they do not depend on each other's
// order. The castling mask is a member of board_t, so its test sets up a position before reading
// it.
class BoardTables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
};

TEST_F(BoardTables, SquareNumbering) {
    EXPECT_EQ(square_index_of[68], 0);
    // A rank spans 16 numbers and a1 is 68, so h8 is 68 + 7 * 16 + 7 = 187.
    EXPECT_EQ(square_index_of[187], 63);
    EXPECT_EQ(square_index_of[67], -1);
    EXPECT_EQ(square_index_of[76], -1);
    for (int i = 0; i < 64; i++) EXPECT_EQ(square_index_of[square_of_index[i]], i);
    EXPECT_EQ(square_of_index[63], H8);
    EXPECT_TRUE(square_is_promotion[A1] && square_is_promotion[H8]);
    EXPECT_FALSE(square_is_promotion[A2] || square_is_promotion[H7] || square_is_promotion[0]);
}

TEST_F(BoardTables, DeltaTables) {
    EXPECT_EQ(distance[17], 1);
    EXPECT_EQ(distance[33], 2);
    EXPECT_EQ(distance[119], 7);
    // No two board squares lie 8 files apart, so this delta has no distance.
    EXPECT_EQ(distance[8], -1);
    EXPECT_EQ(distance[-119], 7);
    // North-west: a white pawn, a diagonal mover and a king, never a black pawn.
    EXPECT_EQ(attackers_mask[15], WHITE_PAWN_BIT | DIAGONAL_BIT | KING_BIT);
    EXPECT_EQ(attackers_mask[-17], BLACK_PAWN_BIT | DIAGONAL_BIT | KING_BIT);
    EXPECT_EQ(attackers_mask[33], KNIGHT_BIT);
    EXPECT_EQ(attackers_mask[32], ORTHOGONAL_BIT);
    // A knight's jump follows no line, hence 0 here, while any_step returns the jump itself.
    EXPECT_EQ(line_step[33], 0);
    EXPECT_EQ(any_step[33], 33);
    EXPECT_EQ(line_step[34], 17);
    EXPECT_EQ(line_step[-112], -16);
    EXPECT_EQ(step_sliders[-15], DIAGONAL_BIT);
    EXPECT_EQ(step_sliders[1], ORTHOGONAL_BIT);
    EXPECT_EQ(step_sliders[2], 0);
}

TEST_F(BoardTables, PieceTables) {
    EXPECT_EQ(piece_value[16], 0);
    EXPECT_EQ(piece_value[0], 0);
    EXPECT_EQ(piece_value[3], -1);
    EXPECT_EQ(piece_value[BLACK_QUEEN], 1000);
    EXPECT_EQ(piece_value[WHITE_KING], 10000);
    EXPECT_EQ(piece_index12[BLACK_KNIGHT], 3);
    EXPECT_EQ(piece_index12[16], -1);
    EXPECT_EQ(piece_type6[WHITE_ROOK], 3);
    EXPECT_EQ(piece_index4[BLACK_QUEEN], 3);
    EXPECT_EQ(piece_index4[WHITE_PAWN], -1);
    EXPECT_EQ(piece_steps[WHITE_PAWN], nullptr);
    EXPECT_EQ(piece_steps[BLACK_BISHOP][0], -17);
    EXPECT_EQ(piece_letter(BLACK_QUEEN), 'q');
    EXPECT_EQ(piece_letter(WHITE_KNIGHT), 'N');
}

TEST_F(BoardTables, CastleMask) {
    // A move from e1 to h8 leaves only Black's queen-side right.
    board_t board;
    board_from_fen(board, START_FEN);
    const uint8_t* castle_mask = board.castle_mask;
    EXPECT_EQ(castle_mask[E1] & castle_mask[H8], CASTLE_BLACK_QUEEN);
    // The rights are bits 1, 2, 4 and 8 for K, Q, k and q: a1 clears 2, leaving 13, and e8 clears
    // 4 and 8, leaving 3.
    EXPECT_EQ(castle_mask[A1], 13);
    EXPECT_EQ(castle_mask[E8], 3);
    EXPECT_EQ(castle_mask[D4], 15);
    EXPECT_EQ(castle_key[0], 0u);
    EXPECT_EQ(castle_key[3], castle_key[1] ^ castle_key[2]);
}

TEST_F(BoardTables, PawnBitTables) {
    // Bit 0 is row 4 and bit 7 is row 11; an empty set gives the opposite extremes.
    EXPECT_EQ(lowest_row[0], 11);
    EXPECT_EQ(highest_row[0], 4);
    // 0x28 has bits 3 and 5 set, so rows 7 and 9.
    EXPECT_EQ(lowest_row[0x28], 7);
    EXPECT_EQ(highest_row[0x28], 9);
    EXPECT_EQ(bit_mirror[1], 128);
    EXPECT_EQ(bit_count[255], 8);
    EXPECT_EQ(rank_bit[4], 1);
    EXPECT_EQ(rank_bit[3], 0);
    EXPECT_EQ(bits_upto[5], 3);
    EXPECT_EQ(bits_above[5], 252);
    EXPECT_EQ(bits_from[5], 254);
    EXPECT_EQ(next_one[11], 0);
    // Of rows 11 and 12 only 11 is on the board, which leaves bit 7.
    EXPECT_EQ(next_two[10], 128);
    EXPECT_EQ(next_three[4], 2 | 4 | 8);
}

} // namespace
