// Piece-square table: [12-index][square index] pairs (opening, endgame). Black entries carry
// the sign that makes the board's running sums read from White's point of view.
//
// Declared with the board, whose set-up, make and unmake keep the running sums pst_opening and
// pst_endgame from it; the evaluation fills it (build_piece_square_tables, eval/psqt.h).
#pragma once

#include <cstdint>

inline int16_t piece_square_table[12][64][2];
