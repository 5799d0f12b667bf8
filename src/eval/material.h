// Material table: everything the evaluation derives from the piece counts alone, cached per
// search thread under the board's material_hash.
//
// One table of 256 entries of 16 bytes per thread, indexed by the low 32 bits of the key and
// checked against the high 32 bits (lock 0 marks an empty slot). Always-replace: material
// configurations change rarely along a search line, so the newest one is the one worth keeping.
// Entries are never flushed, not even when "Material" or "Zorvan Exchange Bonus" change.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "eval/cache.h"

// clang-format off
enum : uint8_t {
    KIND_NONE = 0, KIND_KK, KIND_KBK, KIND_KKB, KIND_KNK, KIND_KKN, KIND_KPK, KIND_KKP,
    KIND_KQKQ, KIND_KQKP, KIND_KPKQ, KIND_KRKR, KIND_KRKP, KIND_KPKR, KIND_KBKB, KIND_KBKP,
    KIND_KPKB, KIND_KBPK, KIND_KKBP, KIND_KNKN, KIND_KNKP, KIND_KPKN, KIND_KNPK, KIND_KKNP,
    KIND_KRPKR, KIND_KRKRP, KIND_KBPKB, KIND_KBKBP,
};
// clang-format on

constexpr int MATERIAL_DRAW_CANDIDATE = 1;   // flags bit 0: is_recognized_draw looks closer
constexpr int MATERIAL_OPPOSITE_BISHOPS = 2; // flags bit 1: one bishop each, pawns within 2

constexpr int SIDE_PAWNS_BISHOPS = 1; // pawns and, besides them, only bishops
constexpr int SIDE_PAWNS_BISHOP = 2;  // pawns, at most one bishop, against a piece
constexpr int SIDE_KNIGHT_PAWN = 4;   // one knight and one pawn against a piece
constexpr int SIDE_KING_EXPOSED = 8;  // the opponent has a queen and another piece

struct material_entry_t {
    uint32_t lock;
    uint8_t endgame_kind;
    uint8_t flags;
    uint8_t side_flags[2];
    uint8_t scale[2]; // 0..16, 16 = unscaled
    int16_t phase;    // 0 all pieces on .. 256 none
    int16_t opening;  // White positive, material weight applied
    int16_t endgame;
};
static_assert(sizeof(material_entry_t) == 16, "material entries are 16 bytes");

// 256 entries. The size is part of what a search computes: an entry keeps the weights it was
// computed under until its slot is overwritten, so after a change of "Material" or "Zorvan
// Exchange Bonus" the size decides which configurations still score with the old ones. A larger
// table computes fewer entries (a bench search computes each about four times over) but no
// faster search was measured for it.
constexpr int MATERIAL_TABLE_SIZE = 256;

using material_table_t = eval_table_t<material_entry_t, MATERIAL_TABLE_SIZE>;
extern material_table_t material_tables[NUM_THREADS];

void material_compute(material_entry_t& entry, const board_t& board);
void material_probe(material_entry_t& entry, const board_t& board, int thread);
// Allocates and zero-fills every thread's table once; later calls keep the tables.
void material_tables_init();
void material_tables_clear();
