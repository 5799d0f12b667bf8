// King safety: pawn cover, pawn storms and pieces reaching the king zone, for a king that the
// opponent can attack with a queen and another piece. Opening only, weighted by "King Safety".
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pieces.h"

// Fills the king-zone reach table (after board_tables_init).
void king_safety_init();

// Penalties for the side `colour` (its own relative ranks), exposed for the tests.
int shelter_file_penalty(const board_t& board, int colour, int file, int rank);
int storm_file_penalty(const board_t& board, int colour, int file);
int king_square_penalty(const board_t& board, int colour, int square);

// Adds the weighted contribution to opening; raw (optional) gets each side's sum (opening).
void score_king_safety(const board_t& board, const material_entry_t& material, int& opening,
                       int& endgame, side_sums_t* raw = nullptr);
