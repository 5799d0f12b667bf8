// Piece-square tables: [12-index][square index] pairs (opening, endgame). Black entries carry
// the sign that makes the board's running sums read from White's point of view.
#pragma once

#include <cstdint>

inline int16_t piece_square_table[12][64][2];

// Reads "Piece Square Activity", "King Safety" and "Pawn Structure" and rebuilds the table.
// Boards set up before a rebuild keep their running sums from the old table.
void build_piece_square_tables();
