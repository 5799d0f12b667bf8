// Legality: pseudo-legal to legal, check evasions, the legal move list and the mate test.
#pragma once

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

// move_keeps_king_safe's rare steps, out of line in legal.cpp.
bool en_passant_keeps_king_safe(int move, board_t& board, int k, int me);
// Step 3 for a man on a line of its king (the line of `slot` from the man) with nothing between.
bool lined_up_move_keeps_king_safe(int move, const board_t& board, int k, int slot);

// Inline, in the move pickers' filters above all: most men share no line with their king, which
// one table look-up settles, with no call at all.
inline bool move_keeps_king_safe(int move, board_t& board) {
    int me = board.side;
    int k = board.pieces[me][0];
    int from = move_from(move);
    // 1. En passant removes two men from a line at once, which the pin rule cannot see.
    if (move_kind(move) == MOVE_EN_PASSANT) return en_passant_keeps_king_safe(move, board, k, me);
    // 2. The king (castling included), tested while still on its from-square.
    if (from == k) return !square_attacked_by(board, move_to(move), me ^ 1);
    // 3. A pinned man stays on its pin line.
    const int slot = delta_line_slot[k - from];
    if (slot < 0) return true;
    // Nor is a man pinned with another man between it and its king.
    const int index = square_index_of[from];
    if (!line_is_clear(board, slot, index, square_index_of[k])) return true;
    return lined_up_move_keeps_king_safe(move, board, k, slot);
}

void filter_legal(move_list_t& list, board_t& board);
bool list_evasions(move_list_t& list, const board_t& board, const checkers_t& checkers,
                   bool legal_only, bool stop_at_first);
void list_legal_moves(move_list_t& list, board_t& board);
bool side_is_checkmated(const board_t& board);
// True when the move is one of list_legal_moves of the position.
bool board_move_is_legal(board_t& board, int move);
