// Passed pawns: the pawn table says where they are; their value depends on the kings, the path
// and the pieces left, so it is scored in every full evaluation.
#pragma once

#include "board/board.h"
#include "eval/pawns.h"
#include "eval/pieces.h"

// Each colour's opening and endgame sums before the "Passed Pawns" weight.
side_sums_t score_passed_pawns(const board_t& board, const pawn_entry_t& pawns);
