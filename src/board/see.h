// Static exchange evaluation: the balance of a move and the best recaptures on its square, both
// sides taking with their least valuable attacker and free to stop. The board is never changed.
#pragma once

#include "board/board.h"

struct exchange_lists_t {
    int square[2][16]; // per colour, at most 15, sorted by decreasing code; the last goes first
    int count[2];
};

// Inserts the man on `square` into the colour's list in its sorted place.
void exchange_insert(exchange_lists_t& lists, const board_t& board, int colour, int square);
// Looks behind the man on `from`, away from `square`, and inserts the first man found there
// when it slides along that line (either colour).
void exchange_add_xray(exchange_lists_t& lists, const board_t& board, int from, int square);
int exchange_value(int move, const board_t& board);
// exchange_value(move, board) >= threshold, often without playing out the whole exchange.
bool exchange_at_least(int move, const board_t& board, int threshold);
bool capture_is_safe(int move, const board_t& board);
