// Attack queries built from the delta tables and the men lists; the board keeps no attack maps.
#pragma once

#include "board/board.h"
#include "board/move.h"

struct checkers_t {
    int count;
    int square[3]; // checker squares in the order found, then 0
    int dir[3];    // step from the king towards a sliding checker; 0 for pawns and knights
};

// A man with code p on `from` attacks `to` (mask hit and an empty path).
bool piece_attacks(const board_t& board, int p, int from, int to);
bool square_attacked_by(const board_t& board, int square, int colour);
bool side_in_check(const board_t& board);
void find_checkers(checkers_t& checkers, const board_t& board);
bool piece_is_pinned(const board_t& board, int square, int colour);
void append_if_checking(move_list_t& list, int move, board_t& board);
bool king_cornered_helpless(const board_t& board, int colour);
// Does the move (pseudo-legal, of the side to move) give check? Makes the move only for
// castling, promotions and en passant.
bool move_gives_check(int move, board_t& board);
