// The evaluation's per-thread caches: the one table type of the material and pawn tables, and
// the activity cache.
#pragma once

#include <cstdint>
#include <cstring>

#include "base/util.h"
#include "board/board.h"
#include "board/keys.h"

// One thread's material or pawn table: Size entries (a power of two) of the table's own type,
// found by the low 32 bits of the key and told apart by its high 32 bits, which the entry keeps
// in `lock`. A table is allocated and zero-filled at the first initialisation and then kept.
template <typename Entry, int Size> struct eval_table_t {
    static_assert((Size & (Size - 1)) == 0, "a table's size is a power of two");
    Entry* entries;
};

template <typename Entry, int Size>
inline Entry* eval_table_slot(const eval_table_t<Entry, Size>& table, uint64_t key) {
    return table.entries + (static_cast<uint32_t>(key) & (Size - 1));
}

template <typename Entry, int Size> void eval_table_init(eval_table_t<Entry, Size>& table) {
    if (table.entries != nullptr) return;
    table.entries = static_cast<Entry*>(my_malloc(Size * sizeof(Entry)));
    std::memset(static_cast<void*>(table.entries), 0, Size * sizeof(Entry));
}

template <typename Entry, int Size> void eval_table_clear(eval_table_t<Entry, Size>& table) {
    if (table.entries != nullptr)
        std::memset(static_cast<void*>(table.entries), 0, Size * sizeof(Entry));
}

// The entry for key: the stored one when its lock matches, otherwise compute(entry) fills it
// and it replaces what the slot held.
template <typename Entry, int Size, typename Compute>
inline void eval_table_probe(const eval_table_t<Entry, Size>& table, uint64_t key, Entry& entry,
                             Compute compute) {
    Entry* slot = eval_table_slot(table, key);
    const uint32_t lock = static_cast<uint32_t>(key >> 32);
    if (slot->lock == lock) {
        entry = *slot;
        return;
    }
    compute(entry);
    entry.lock = lock;
    *slot = entry;
}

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
