// The evaluation's per-thread caches: the record of the material and pawn tables, and the
// activity cache.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/keys.h"

// One thread's material or pawn table: `size` entries of the table's own type, found by the low
// bits of the key (`mask`).
struct eval_cache_t {
    void* entries;
    int size;
    int mask;
};

// The activity cache: piece activity and king safety, the costliest terms, weighted and summed,
// by position key for each search thread. Both depend only on the men, the castling rights and
// the weights that eval_params_read reads (it empties the cache), so a hit gives the same
// figures as computing them again. Iterative deepening evaluates the same leaves again at every
// depth.
//
// An entry is eight bytes. The key's low bits choose it and `check` holds the key's high half,
// 48 bits of the key in all, as the pawn and material tables' 32-bit locks do. At half the size
// of a full key with two 32-bit sums, the table leaves half of a core's second-level cache to
// the transposition table's lines and the other tables: about 3% faster a search. Sums too wide
// for 16 bits (only weights far above the defaults make them) are computed afresh each time.
struct activity_entry_t {
    uint32_t check;
    int16_t opening;
    int16_t endgame;
};
static_assert(sizeof(activity_entry_t) == 8, "activity entries are 8 bytes");

// 512 KB per thread: a quarter of the entries lets the leaves of one iteration of a bench
// search push out those the next iteration evaluates again. Twice or half as many entries
// searched no faster (half as many: 2% slower on middlegame positions).
constexpr int ACTIVITY_CACHE_SIZE = 65536;

inline activity_entry_t activity_cache[NUM_THREADS][ACTIVITY_CACHE_SIZE];

// The entry's key: the position key without the side to move, which neither term depends on,
// so that the key also serves the position after a null move.
inline uint64_t activity_key(const board_t& board) {
    return board.side == WHITE ? board.hash_key ^ random_keys[KEY_WHITE_TO_MOVE] : board.hash_key;
}

inline void activity_cache_clear() {
    for (auto& table : activity_cache)
        for (activity_entry_t& entry : table) entry = activity_entry_t{};
}
