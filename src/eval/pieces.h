// Piece activity (mobility, outposts, rook files, seventh rank, queen closeness, pieces in the
// enemy half; weighted by "Piece Activity") and the fixed-square patterns (unweighted).
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawns.h"

// Per-colour sums of a term before its weight, White first.
struct side_sums_t {
    int opening[2];
    int endgame[2];
};

// [piece code]: knight 1, bishop 1, rook 2, queen 4, else 0.
extern int king_attack_weight[256];
// The same weights as constants, for the loops that walk a piece list type by type.
constexpr int KNIGHT_ATTACK_WEIGHT = 1;
constexpr int BISHOP_ATTACK_WEIGHT = 1;
constexpr int ROOK_ATTACK_WEIGHT = 2;
constexpr int QUEEN_ATTACK_WEIGHT = 4;

void piece_tables_init();
// Adds the weighted contribution; raw (optional) receives the sums before weighting.
void score_pieces(const board_t& board, const material_entry_t& material, const pawn_entry_t& pawns,
                  int& opening, int& endgame, side_sums_t* raw = nullptr);
void score_patterns(const board_t& board, int& opening, int& endgame);
