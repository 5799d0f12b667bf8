// Pawn structure table: everything the evaluation derives from the pawns alone, cached per
// search thread under the board's pawn_hash.
//
// 16384 entries of 16 bytes per thread (256 KB), indexed by the low 32 bits of the key and
// checked against the high 32 bits (lock 0 marks an empty slot); always-replace, never flushed,
// so an entry computed under an earlier "Pawn Structure" weight keeps it until overwritten.
// Relative ranks: row index 4 is the side's own first rank, 11 its eighth.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/cache.h"

struct pawn_entry_t {
    uint32_t lock;
    int16_t opening; // White positive, pawn-structure weight applied
    int16_t endgame;
    uint8_t second_rank[2];   // bit 0: the side still has a pawn on its second rank
    uint8_t passed_files[2];  // bit (file - a): a passed pawn of the side on that file
    uint8_t single_square[2]; // 16 x relative rank + file of the foremost pawn, or 0
};
static_assert(sizeof(pawn_entry_t) == 16, "pawn entries are 16 bytes");

constexpr int PAWN_TABLE_SIZE = 16384;

using pawn_table_t = eval_table_t<pawn_entry_t, PAWN_TABLE_SIZE>;
extern pawn_table_t pawn_tables[NUM_THREADS];
// [relative rank index]: how far a passed or candidate pawn has come, 0..256.
extern int passed_rank_factor[16];

// One side's structure sums before weighting (used by pawn_compute and its tests).
void pawn_side_score(const board_t& board, int colour, int& opening, int& endgame);
void pawn_compute(pawn_entry_t& entry, const board_t& board);
void pawn_probe(pawn_entry_t& entry, const board_t& board, int thread);
void pawn_tables_init();
void pawn_tables_clear();
