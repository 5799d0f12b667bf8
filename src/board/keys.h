// Position keys: XOR of the 781 constants of the common 16-byte opening-book format, so that
// hash_key is also the key books are sorted by.
#pragma once

#include <cstdint>

#include "board/board.h"

extern const uint64_t random_keys[781];

// Entry of a man with 12-index i on square index s (the book layout flips the colour bit).
inline uint64_t piece_square_key(int index12, int square_index) {
    return random_keys[64 * (index12 ^ 1) + square_index];
}
inline uint64_t en_passant_key(int square) { return random_keys[768 + (square & 15)]; }
constexpr int KEY_WHITE_TO_MOVE = 780;

uint64_t position_key_compute(const board_t& board);
uint64_t pawn_key_compute(const board_t& board);
uint64_t material_key_compute(const board_t& board);
