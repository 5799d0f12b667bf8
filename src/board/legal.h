// Legality: pseudo-legal to legal, check evasions, the legal move list and the mate test.
#pragma once

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

// move_keeps_king_safe's rare steps, out of line in legal.cpp.
bool en_passant_keeps_king_safe(int move, board_t& board, int k, int me);
// The men of `me` pinned to their king on k: each is the only man between the king and an enemy
// slider of the line. A set of squares by index; the king's own square is never in it.
uint64_t pinned_men(const board_t& board, int k, int me);
// What a pin set holds before it is first needed: no set of pinned men has the king's bit.
constexpr uint64_t PINS_UNKNOWN = ~uint64_t{0};

// Inline, in the move pickers' filters above all: most men share no line with their king, which
// one table look-up settles, with no call at all. `pinned` is the node's pin set, found at the
// first man on a line of its king and then read by every move of the node.
inline bool move_keeps_king_safe(int move, board_t& board, uint64_t& pinned) {
    int me = board.side;
    int k = board.pieces[me][0];
    int from = move_from(move);
    // 1. En passant removes two men from a line at once, which the pin rule cannot see.
    if (move_kind(move) == MOVE_EN_PASSANT) return en_passant_keeps_king_safe(move, board, k, me);
    // 2. The king (castling included), tested while still on its from-square; a Chess960 castle
    // is legal as generated.
    if (from == k)
        return (move_kind(move) == MOVE_CASTLE && board.chess960) ||
               !square_attacked_by(board, move_to(move), me ^ 1);
    // 3. A pinned man stays on its pin line.
    const int slot = delta_line_slot[k - from];
    if (slot < 0) return true;
    if (pinned == PINS_UNKNOWN) pinned = pinned_men(board, k, me);
    if ((pinned & square_bit[from]) == 0) return true;
    return delta_line_slot[k - move_to(move)] == slot;
}
// The same for a single move.
inline bool move_keeps_king_safe(int move, board_t& board) {
    uint64_t pinned = PINS_UNKNOWN;
    return move_keeps_king_safe(move, board, pinned);
}

void filter_legal(move_list_t& list, board_t& board);
bool list_evasions(move_list_t& list, const board_t& board, const checkers_t& checkers,
                   bool legal_only, bool stop_at_first);
void list_legal_moves(move_list_t& list, board_t& board);
bool side_is_checkmated(const board_t& board);
// True when the move is one of list_legal_moves of the position.
bool board_move_is_legal(board_t& board, int move);
