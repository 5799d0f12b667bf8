#include <gtest/gtest.h>

#include <cstdint>

#include "base/options.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

class SearchTt : public ::testing::Test {
  protected:
    void SetUp() override {
        option_init();
        option_set("Hash", "4");
        tt_init(table);
        tt_alloc(table);
    }
    void TearDown() override {
        tt_free(table);
        option_init();
    }

    // Keys that share one cluster (same low half) and differ in the high half.
    static uint64_t key_in_cluster(uint32_t low, uint32_t high) {
        return static_cast<uint64_t>(high) << 32 | low;
    }

    tt_t table{};
};

TEST(SearchTtSize, EntriesFromHash) {
    struct {
        int mb;
        uint32_t entries;
    } cases[] = {
        {16, 1u << 20},   {100, 1u << 22},  {1024, 1u << 26}, {4, 1u << 18},
        {5, 1u << 18},    {3, 1u << 20},    {0, 1u << 20},    {2047, 1u << 26},
        {2048, 1u << 26}, {9999, 1u << 26}, {-1, 1u << 26},
    };
    for (const auto& c : cases) EXPECT_EQ(tt_entry_count(c.mb), c.entries) << c.mb;
}

TEST_F(SearchTt, AllocationFollowsTheOption) {
    EXPECT_EQ(table.size, (1u << 18) + 3);
    EXPECT_EQ(table.mask, (1u << 18) - 1);
    tt_free(table);
    EXPECT_EQ(table.entries, nullptr);
    EXPECT_EQ(table.size, 0u);
    option_set("Hash", "1");
    tt_alloc(table);
    EXPECT_EQ(table.size, (1u << 20) + 3);
    EXPECT_EQ(table.entries[table.size - 1].depth.load(), TT_DEPTH_EMPTY);
}

// The clear writes entries as blocks of bytes, with single entries for the three past the last
// block: every field of every entry, the last three included, must read as empty afterwards.
TEST_F(SearchTt, ClearEmptiesEveryEntry) {
    for (uint32_t i = 0; i < table.size; i++) {
        tt_entry_t& entry = table.entries[i];
        entry.key_low.store(i + 1);
        entry.key_high.store(~i);
        entry.move.store(0x1234);
        entry.depth.store(static_cast<int8_t>(i % 100));
        entry.date_bounds.store(0x73);
        entry.value.store(-1234);
    }
    tt_clear(table);
    for (uint32_t i = 0; i < table.size; i++) {
        const tt_entry_t& entry = table.entries[i];
        ASSERT_EQ(entry.key_low.load(), 0u) << i;
        ASSERT_EQ(entry.key_high.load(), 0u) << i;
        ASSERT_EQ(entry.move.load(), 0) << i;
        ASSERT_EQ(entry.depth.load(), TT_DEPTH_EMPTY) << i;
        ASSERT_EQ(entry.date_bounds.load(), 0) << i;
        ASSERT_EQ(entry.value.load(), 0) << i;
    }
    EXPECT_FALSE(tt_probe(table, key_in_cluster(1, ~0u)).found);
}

TEST_F(SearchTt, DatesAndAges) {
    tt_set_date(table, 3);
    EXPECT_EQ(table.age[3], 0);
    EXPECT_EQ(table.age[0], 3);
    EXPECT_EQ(table.age[4], 15);
    // After a clear the first search has date 1, so the empty entries (date 0) are one old.
    tt_clear(table);
    tt_new_search(table);
    EXPECT_EQ(table.date, 1);
    EXPECT_EQ(table.age[0], 1);
    for (int i = 0; i < 15; i++) tt_new_search(table);
    EXPECT_EQ(table.date, 0);
}

TEST_F(SearchTt, ProbeMissAndHit) {
    uint64_t key = 0x123456789ABCDEF0ULL;
    EXPECT_FALSE(tt_probe(table, key).found);
    tt_store(table, key, 0x0123, 7, TT_LOWER, -250, 0);
    tt_probe_t p = tt_probe(table, key);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.move, 0x0123);
    EXPECT_EQ(p.depth, 7);
    EXPECT_EQ(p.bounds, TT_LOWER);
    EXPECT_EQ(p.value, -250);
    // Only both halves together identify the position.
    EXPECT_FALSE(tt_probe(table, key ^ (1ULL << 40)).found);
}

TEST_F(SearchTt, SameKeyUpdates) {
    uint64_t key = key_in_cluster(77, 1);
    tt_store(table, key, 0x0101, 5, TT_LOWER, 100, 0);
    // Deeper or equal: replaces everything but keeps the old move when given none.
    tt_store(table, key, 0, 7, TT_UPPER, 50, 0);
    tt_probe_t p = tt_probe(table, key);
    EXPECT_EQ(p.move, 0x0101);
    EXPECT_EQ(p.depth, 7);
    EXPECT_EQ(p.bounds, TT_UPPER);
    EXPECT_EQ(p.value, 50);
    // Shallower: depth, bounds and value stay; the move stays because there was one.
    tt_new_search(table);
    tt_store(table, key, 0x0202, 3, TT_EXACT, 10, 0);
    p = tt_probe(table, key);
    EXPECT_EQ(p.move, 0x0101);
    EXPECT_EQ(p.depth, 7);
    EXPECT_EQ(p.bounds, TT_UPPER);
    EXPECT_EQ(p.value, 50);
    // ...but the date is refreshed.
    const tt_entry_t& e = table.entries[77 & table.mask];
    EXPECT_EQ(e.date_bounds.load() >> 4, table.date);

    // A shallower store fills in a missing move.
    uint64_t other = key_in_cluster(300, 2);
    tt_store(table, other, 0, 9, TT_LOWER, 1, 0);
    tt_store(table, other, 0x0303, 2, TT_EXACT, 2, 0);
    p = tt_probe(table, other);
    EXPECT_EQ(p.move, 0x0303);
    EXPECT_EQ(p.depth, 9);
    EXPECT_EQ(p.value, 1);
}

TEST_F(SearchTt, ReplacementOrder) {
    const uint32_t low = 1000;
    // Fill the cluster: empty entries tie, so each store takes the first empty one.
    struct {
        uint32_t high;
        int depth;
        int bounds;
    } fill[] = {{1, 5, TT_LOWER}, {2, 3, TT_LOWER}, {3, 8, TT_EXACT}, {4, 3, TT_EXACT}};
    for (const auto& f : fill)
        tt_store(table, key_in_cluster(low, f.high), 0, f.depth, f.bounds, 0, 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(table.entries[low + i].key_high.load(), fill[i].high) << i;

    // Same age: the shallowest goes, and of equal depths the one with fewer bound bits.
    tt_store(table, key_in_cluster(low, 5), 0, 6, TT_EXACT, 0, 0);
    EXPECT_FALSE(tt_probe(table, key_in_cluster(low, 2)).found);
    EXPECT_EQ(table.entries[low + 1].key_high.load(), 5u);

    // An older entry goes before any current one, however deep it is.
    tt_new_search(table);
    tt_store(table, key_in_cluster(low, 1), 0, 1, TT_LOWER, 0, 0); // refresh entry 0's date
    tt_store(table, key_in_cluster(low, 6), 0, 2, TT_EXACT, 0, 0);
    // Old ones left: depth 6 exact (entry 1), 8 exact (2), 3 exact (3): the depth 3 goes.
    EXPECT_EQ(table.entries[low + 3].key_high.load(), 6u);
    EXPECT_TRUE(tt_probe(table, key_in_cluster(low, 1)).found);
    // Equal scores: the earlier entry of the cluster.
    tt_clear(table);
    tt_store(table, key_in_cluster(low, 7), 0, 4, TT_LOWER, 0, 0);
    tt_store(table, key_in_cluster(low, 8), 0, 4, TT_LOWER, 0, 0);
    tt_store(table, key_in_cluster(low, 9), 0, 4, TT_LOWER, 0, 0);
    tt_store(table, key_in_cluster(low, 10), 0, 4, TT_LOWER, 0, 0);
    tt_store(table, key_in_cluster(low, 11), 0, 4, TT_LOWER, 0, 0);
    EXPECT_EQ(table.entries[low].key_high.load(), 11u);
}

TEST_F(SearchTt, PvMarksGiveWayToSearchedEntries) {
    const uint32_t low = 2000;
    tt_store(table, key_in_cluster(low, 1), 0x0111, TT_DEPTH_PV, 0, -30000, 0);
    tt_store(table, key_in_cluster(low, 2), 0, 1, TT_UPPER, 0, 0);
    tt_store(table, key_in_cluster(low, 3), 0, 1, TT_UPPER, 0, 0);
    tt_store(table, key_in_cluster(low, 4), 0, 1, TT_UPPER, 0, 0);
    tt_store(table, key_in_cluster(low, 5), 0, 1, TT_UPPER, 0, 0);
    EXPECT_FALSE(tt_probe(table, key_in_cluster(low, 1)).found);
    // A searched result on a PV mark of the same key replaces it and keeps its move.
    tt_store(table, key_in_cluster(low, 9), 0x0222, TT_DEPTH_PV, 0, -30000, 0);
    tt_store(table, key_in_cluster(low, 9), 0, 4, TT_LOWER, 12, 0);
    tt_probe_t p = tt_probe(table, key_in_cluster(low, 9));
    EXPECT_EQ(p.move, 0x0222);
    EXPECT_EQ(p.depth, 4);
    EXPECT_EQ(p.value, 12);
}

TEST_F(SearchTt, LastClusterUsesTheExtraEntries) {
    uint32_t low = table.mask;
    for (uint32_t high = 1; high <= 4; high++)
        tt_store(table, key_in_cluster(low, high), static_cast<int>(high), 2, TT_EXACT, 0, 0);
    for (uint32_t high = 1; high <= 4; high++) {
        EXPECT_EQ(tt_probe(table, key_in_cluster(low, high)).move, static_cast<int>(high));
        EXPECT_EQ(table.entries[table.mask + high - 1].key_high.load(), high);
    }
}

TEST_F(SearchTt, UsedCountsFirstWritesOfTheDate) {
    tt_new_search(table);
    tt_store(table, 5, 0, 1, TT_LOWER, 0, 0);
    tt_store(table, 5, 0, 2, TT_LOWER, 0, 0);
    tt_store(table, 6, 0, 1, TT_LOWER, 0, 0);
    EXPECT_EQ(table.used[0].count.load(), 2u);
    EXPECT_DOUBLE_EQ(tt_hashfull(table), 2.0 / table.size * 1000.0);
    // Threads that take one entry at once can both count it; the display never shows more than
    // full.
    table.used[0].count.store(table.size + 100);
    EXPECT_DOUBLE_EQ(tt_hashfull(table), 1000.0);
}

TEST(SearchTtValues, Conversion) {
    struct {
        int value, height, stored;
    } to_tt[] = {
        {5000, 10, 5400}, {29990, 6, 29996}, {-29990, 6, -29996}, {-5000, 10, -5400},
        {3000, 9, 3000},  {-3000, 9, -3000}, {29744, 9, 29744},   {-29744, 9, -29744},
        {120, 50, 120},   {0, 3, 0},         {3001, 1, 3041},     {-29745, 2, -29747},
    };
    for (const auto& c : to_tt) {
        EXPECT_EQ(value_to_tt(c.value, c.height), c.stored) << c.value << " " << c.height;
        EXPECT_EQ(value_from_tt(c.stored, c.height), c.value) << c.value << " " << c.height;
    }
    // Read back at another height: the distance from the node is kept.
    EXPECT_EQ(value_from_tt(5400, 4), 5240);
    EXPECT_EQ(value_from_tt(29996, 2), 29994);
}

} // namespace
