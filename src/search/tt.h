// The transposition table shared by every search thread.
//
// An entry (16 bytes) holds both 32-bit halves of the position key, the best move, the
// remaining depth (-128 empty, -127 a principal-variation mark), a byte of date (bits 4-7) and
// bounds (bits 0-1: 1 upper, 2 lower, 3 exact) and the value in table form (mate and decided
// values relative to the node, see value_to_tt). A cluster is four consecutive entries from
// index key_low & mask; the array has three extra entries so the last cluster fits.
//
// Replacement: an entry with the same key is updated in place (a shallower result only
// refreshes its date and fills in a missing move); otherwise the entry with the highest
// (age * 256 - depth) * 4 - bounds goes, the earlier one on ties.
//
// No lock: threads may interleave their field writes on one entry. Every field is a relaxed
// atomic so no field tears, every table move is re-checked for legality before it is played,
// and a mixed-up value can only cost search quality.
#pragma once

#include <atomic>
#include <cstdint>

struct tt_entry_t {
    std::atomic<uint32_t> key_low;
    std::atomic<uint32_t> key_high;
    std::atomic<uint16_t> move;
    std::atomic<int8_t> depth;
    std::atomic<uint8_t> date_bounds;
    std::atomic<int16_t> value;
};
static_assert(sizeof(tt_entry_t) == 16, "a table entry is 16 bytes");

// Entries a thread has taken for the current search. Every store may bump its thread's count:
// a cache line for each keeps the counts, and the fields each probe reads, from bouncing
// between the threads' caches.
struct alignas(64) tt_used_t {
    std::atomic<uint32_t> count;
};

struct tt_t {
    tt_entry_t* entries;
    uint32_t size;
    uint32_t mask;
    int date;
    int age[16];
    tt_used_t used[NUM_THREADS];
};

constexpr int TT_DEPTH_EMPTY = -128;
constexpr int TT_DEPTH_PV = -127;
constexpr int TT_UPPER = 1;
constexpr int TT_LOWER = 2;
constexpr int TT_EXACT = 3;

extern tt_t tt;

struct tt_probe_t {
    bool found;
    int move;
    int depth;
    int bounds;
    int value; // table form
};

// Entries of the table that "Hash" = mb megabytes gives: the largest power of two of 16-byte
// entries that fits (2^k; the array holds 2^k + 3).
uint32_t tt_entry_count(int mb);

void tt_init(tt_t& table);
void tt_alloc(tt_t& table);
void tt_free(tt_t& table);
void tt_clear(tt_t& table);
void tt_set_date(tt_t& table, int date);
void tt_new_search(tt_t& table);
tt_probe_t tt_probe(const tt_t& table, uint64_t key);
// Asks for the lines of key's cluster, which tt_probe will read, while other work goes on.
void tt_prefetch(const tt_t& table, uint64_t key);
// thread: the storing search thread, whose count of used entries the store may bump.
void tt_store(tt_t& table, uint64_t key, int move, int depth, int bounds, int value, int thread);
int value_to_tt(int value, int height);
int value_from_tt(int value, int height);
// Fill figure for "info hashfull": used entries per thousand.
double tt_hashfull(const tt_t& table);
