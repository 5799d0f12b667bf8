// Legality: pseudo-legal to legal, check evasions, the legal move list and the mate test.
#pragma once

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

bool move_keeps_king_safe(int move, board_t& board);
void filter_legal(move_list_t& list, board_t& board);
bool list_evasions(move_list_t& list, const board_t& board, const checkers_t& checkers,
                   bool legal_only, bool stop_at_first);
void list_legal_moves(move_list_t& list, board_t& board);
bool side_is_checkmated(const board_t& board);
// True when the move is one of list_legal_moves of the position.
bool board_move_is_legal(board_t& board, int move);
