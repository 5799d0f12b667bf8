// Pseudo-legal move generators in their fixed orders (the picker keeps ties in this order).
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

// The promotion flags in the order the generators list a pawn's four promotions: queen, knight,
// rook, bishop.
inline constexpr int PROMOTION_ORDER[4] = {0xB000, 0x8000, 0xA000, 0x9000};

// Fills the generators' own tables from the delta tables and piece values (board_tables_init
// calls it after those).
void movegen_tables_init();

void list_all_moves(move_list_t& list, const board_t& board);
void list_captures(move_list_t& list, const board_t& board);
void list_quiet_moves(move_list_t& list, const board_t& board);
// The moves of list_quiet_moves in its order as words history slot << 16 | move (the slot being
// history_slot's); returns their count.
int list_quiet_slotted(int64_t* word, const board_t& board);
void list_quiet_checks(move_list_t& list, const board_t& board);
void append_en_passant(move_list_t& list, const board_t& board, int target);
void append_castles(move_list_t& list, const board_t& board);
// The moves of list_captures in its order as words rank << 32 | move, the rank being
// victim type * 6 - attacker type + 5, or for a promotion without capture the new piece's
// type - 5; returns their count.
int list_captures_ranked(int64_t* word, const board_t& board);
// Bit r set when a capture of rank r (an ordinary capture, not a promotion) takes a man worth at
// least its attacker: such a capture is safe without an exchange.
extern uint64_t rank_takes_no_less;
