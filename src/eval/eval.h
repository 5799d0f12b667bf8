// The static evaluation: score pairs (opening, endgame) from White's point of view, blended by
// the material phase, scaled for drawish material and returned for the side to move.
#pragma once

#include "board/board.h"

// Weight of a percent option in 1/256 units.
constexpr int percent_to_weight(int percent) { return (percent * 256 + 50) / 100; }

int evaluate_position(const board_t& board, int alpha, int beta, int thread);
bool is_recognized_draw(const board_t& board, int thread);

// Parameter readers and table set-up, called by the shell at the moments the engine needs them:
// at the one-time initialisation eval_init(), after every "setoption" outside a search the
// readers in the order pawn, material, (book), piece-square, remaining.
void pawn_params_read();
void material_params_read();
void eval_params_read();
void eval_init();
