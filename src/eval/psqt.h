// Building the piece-square table the board reads (board/psqt_table.h).
#pragma once

#include "board/psqt_table.h"

// Reads "Piece Square Activity", "King Safety" and "Pawn Structure" and rebuilds the table.
// Boards set up before a rebuild keep their running sums from the old table.
void build_piece_square_tables();
