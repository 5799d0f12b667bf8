// Leaf count of the legal move tree: the check on generation, make/unmake and legality that the
// perft tool and the tests share.
#pragma once

#include <cstdint>

#include "board/board.h"

// The moves come from the same path as the search's root list (evasions when in check, else all
// moves filtered for legality); the last ply is counted without making its moves.
uint64_t board_perft(board_t& board, int depth);
