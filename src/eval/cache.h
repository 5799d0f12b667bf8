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
struct activity_entry_t {
    uint64_t key;
    int32_t opening;
    int32_t endgame;
};

// 1 MB per thread: a quarter of that lets the leaves of one iteration of a bench search push
// out those the next iteration evaluates again; a larger table gains nothing measurable.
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
