#include "search/tt.h"

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/options.h"
#include "base/util.h"
#include "board/move.h"
#include "platform/platform.h"
#include "search/thread.h"

tt_t tt;

namespace {

constexpr int TT_CLUSTER = 4;

int entry_date(const tt_entry_t& entry) {
    return entry.date_bounds.load(std::memory_order_relaxed) >> 4;
}

int entry_bounds(const tt_entry_t& entry) {
    return entry.date_bounds.load(std::memory_order_relaxed) & 3;
}

// Each count has one writer; the display reads them while they grow.
void used_increment(tt_t& table, int thread) {
    std::atomic<uint32_t>& count = table.used[thread].count;
    count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void used_reset(tt_t& table) {
    for (tt_used_t& used : table.used) used.count.store(0, std::memory_order_relaxed);
}

} // namespace

uint32_t tt_entry_count(int mb) {
    // 1. A value below 4 (negative ones read as huge unsigned numbers) means the default size.
    uint32_t megabytes = static_cast<uint32_t>(mb);
    if (megabytes < 4) megabytes = 16;
    // Above 2047 the byte count no longer fits the size computation, so take the declared
    // maximum.
    if (megabytes >= 2048) megabytes = 1024;
    // 2. The smallest power of two strictly above the byte count...
    uint64_t bytes = static_cast<uint64_t>(megabytes) << 20;
    uint64_t power = 1;
    while (power <= bytes) power *= 2;
    // 3. ...halved to the largest one not above it, in 16-byte entries.
    return static_cast<uint32_t>(power / 32);
}

void tt_init(tt_t& table) {
    table.entries = nullptr;
    table.size = 0;
    table.mask = 0;
    tt_set_date(table, 0);
    tt_clear(table);
}

void tt_alloc(tt_t& table) {
    uint32_t count = tt_entry_count(option_get_int("Hash"));
    table.size = count + TT_CLUSTER - 1;
    table.mask = count - 1;
    const size_t bytes = static_cast<size_t>(table.size) * sizeof(tt_entry_t);
    void* memory = platform_large_alloc(bytes);
    // The message names the table and its size: a "Hash" too large for the machine is the
    // usual cause.
    if (memory == nullptr)
        fatal_error("tt_alloc(): platform_large_alloc(): %s (%d MB for the transposition table)\n",
                    std::strerror(errno), static_cast<int>(bytes >> 20));
    table.entries = static_cast<tt_entry_t*>(memory);
    // The clear begins the atomics' lifetimes before the first store.
    tt_clear(table);
}

void tt_free(tt_t& table) {
    platform_large_free(table.entries);
    table.entries = nullptr;
    table.size = 0;
    table.mask = 0;
}

namespace {

// Sixteen empty entries as bytes: zeros but for the empty depth mark.
constexpr int TT_CLEAR_BLOCK = 16;
struct tt_clear_block_t {
    unsigned char bytes[TT_CLEAR_BLOCK * sizeof(tt_entry_t)];
};
constexpr tt_clear_block_t tt_clear_block_make() {
    tt_clear_block_t block = {};
    for (int i = 0; i < TT_CLEAR_BLOCK; i++)
        block.bytes[i * sizeof(tt_entry_t) + offsetof(tt_entry_t, depth)] =
            static_cast<unsigned char>(TT_DEPTH_EMPTY);
    return block;
}
constexpr tt_clear_block_t tt_clear_block = tt_clear_block_make();

} // namespace

void tt_clear(tt_t& table) {
    tt_set_date(table, 0);
    used_reset(table);
    // No search runs during a clear, so the entries can be rewritten as plain bytes: an entry is
    // an aggregate, so copying bytes into its storage makes it a live entry with the values the
    // bytes spell. Sixteen empty entries per copy: a few wide stores instead of six field stores
    // for each of a million entries at every clear.
    unsigned char* bytes = reinterpret_cast<unsigned char*>(table.entries);
    uint32_t size = table.size;
    uint32_t i = 0;
    for (; i + TT_CLEAR_BLOCK <= size; i += TT_CLEAR_BLOCK)
        std::memcpy(bytes + static_cast<size_t>(i) * sizeof(tt_entry_t), &tt_clear_block,
                    sizeof tt_clear_block);
    for (; i < size; i++)
        std::memcpy(bytes + static_cast<size_t>(i) * sizeof(tt_entry_t), &tt_clear_block,
                    sizeof(tt_entry_t));
}

void tt_set_date(tt_t& table, int date) {
    table.date = date;
    for (int i = 0; i < 16; i++) table.age[i] = date - i >= 0 ? date - i : date - i + 16;
}

void tt_new_search(tt_t& table) {
    tt_set_date(table, (table.date + 1) % 16);
    used_reset(table);
}

tt_probe_t tt_probe(const tt_t& table, uint64_t key) {
    tt_probe_t result = {false, 0, 0, 0, 0};
    if (table.entries == nullptr) return result;
    uint32_t low = static_cast<uint32_t>(key);
    uint32_t high = static_cast<uint32_t>(key >> 32);
    const tt_entry_t* cluster = table.entries + (low & table.mask);
    for (int i = 0; i < TT_CLUSTER; i++) {
        const tt_entry_t& entry = cluster[i];
        if (entry.key_low.load(std::memory_order_relaxed) != low ||
            entry.key_high.load(std::memory_order_relaxed) != high)
            continue;
        result.found = true;
        result.move = entry.move.load(std::memory_order_relaxed);
        result.depth = entry.depth.load(std::memory_order_relaxed);
        result.bounds = entry_bounds(entry);
        result.value = entry.value.load(std::memory_order_relaxed);
        return result;
    }
    return result;
}

void tt_prefetch(const tt_t& table, uint64_t key) {
    if (table.entries == nullptr) return;
    // Four entries from any index of an array aligned to 16 bytes touch at most two lines:
    // the first entry's and the last one's.
    const tt_entry_t* cluster = table.entries + (static_cast<uint32_t>(key) & table.mask);
    prefetch_line(cluster);
    prefetch_line(cluster + TT_CLUSTER - 1);
}

void tt_store(tt_t& table, uint64_t key, int move, int depth, int bounds, int value, int thread) {
    if (table.entries == nullptr) return;
    uint32_t low = static_cast<uint32_t>(key);
    uint32_t high = static_cast<uint32_t>(key >> 32);
    tt_entry_t* cluster = table.entries + (low & table.mask);
    int date_bits = table.date << 4;

    // 2. The same position: update in place.
    for (int i = 0; i < TT_CLUSTER; i++) {
        tt_entry_t& entry = cluster[i];
        if (entry.key_low.load(std::memory_order_relaxed) != low ||
            entry.key_high.load(std::memory_order_relaxed) != high)
            continue;
        if (entry_date(entry) != table.date) used_increment(table, thread);
        int old_move = entry.move.load(std::memory_order_relaxed);
        if (depth >= entry.depth.load(std::memory_order_relaxed)) {
            if (move != MOVE_NONE)
                entry.move.store(static_cast<uint16_t>(move), std::memory_order_relaxed);
            entry.depth.store(static_cast<int8_t>(depth), std::memory_order_relaxed);
            entry.date_bounds.store(static_cast<uint8_t>(date_bits | bounds),
                                    std::memory_order_relaxed);
            entry.value.store(static_cast<int16_t>(value), std::memory_order_relaxed);
        } else {
            // A deeper result stays; the entry is only kept alive and given a move if it lacks one.
            entry.date_bounds.store(static_cast<uint8_t>(date_bits | entry_bounds(entry)),
                                    std::memory_order_relaxed);
            if (old_move == MOVE_NONE)
                entry.move.store(static_cast<uint16_t>(move), std::memory_order_relaxed);
        }
        return;
    }

    // 3. A new position: the oldest, then shallowest, then least bounded entry goes.
    tt_entry_t* victim = cluster;
    int best_score = -(1 << 30);
    for (int i = 0; i < TT_CLUSTER; i++) {
        const tt_entry_t& entry = cluster[i];
        int score =
            (table.age[entry_date(entry)] * 256 - entry.depth.load(std::memory_order_relaxed)) * 4 -
            entry_bounds(entry);
        if (score > best_score) {
            best_score = score;
            victim = &cluster[i];
        }
    }

    // 4. Overwrite it whole.
    if (entry_date(*victim) != table.date) used_increment(table, thread);
    victim->key_low.store(low, std::memory_order_relaxed);
    victim->key_high.store(high, std::memory_order_relaxed);
    victim->move.store(static_cast<uint16_t>(move), std::memory_order_relaxed);
    victim->depth.store(static_cast<int8_t>(depth), std::memory_order_relaxed);
    victim->date_bounds.store(static_cast<uint8_t>(date_bits | bounds), std::memory_order_relaxed);
    victim->value.store(static_cast<int16_t>(value), std::memory_order_relaxed);
}

// Mate values are kept as the distance from the stored node and decided values with their
// per-ply shrinkage relative to it, so that a transposition at another height reads them right.
int value_to_tt(int value, int height) {
    if (value < -VALUE_MATE_BOUND) return value - height;
    if (value > VALUE_MATE_BOUND) return value + height;
    if (value < -VALUE_WON && value > -VALUE_MATE_BOUND) return value - 40 * height;
    if (value > VALUE_WON && value < VALUE_MATE_BOUND) return value + 40 * height;
    return value;
}

int value_from_tt(int value, int height) {
    if (value < -VALUE_MATE_BOUND) return value + height;
    if (value > VALUE_MATE_BOUND) return value - height;
    if (value < -VALUE_WON && value > -VALUE_MATE_BOUND) return value + 40 * height;
    if (value > VALUE_WON && value < VALUE_MATE_BOUND) return value - 40 * height;
    return value;
}

double tt_hashfull(const tt_t& table) {
    if (table.size == 0) return 0.0;
    // Two threads that take one entry at the same moment may both count it, so the sum can run
    // past the table's size.
    uint64_t used = 0;
    for (const tt_used_t& count : table.used) used += count.count.load(std::memory_order_relaxed);
    double fill = static_cast<double>(used) / table.size;
    return fill > 1.0 ? 1000.0 : fill * 1000.0;
}
