// The compressed blocks of the tablebase files: what a reader must tell apart, without files.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "format.h"

namespace {

// Entries as an ending's come: long runs, a few values often, a spread of rare ones.
std::vector<tb_entry_t> entries_like_an_ending(uint32_t count, uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<tb_entry_t> entries;
    while (entries.size() < count) {
        const tb_entry_t value = random() % 3 == 0 ? TB_ENTRY_DRAW : tb_entry_t(random() % 60 + 1);
        entries.insert(entries.end(), random() % 40 + 1, value);
    }
    entries.resize(count);
    return entries;
}

TEST(TablebaseFormat, BlocksDecodeToWhatWasCoded) {
    const uint32_t counts[] = {1, 2, 100, TB_BLOCK_ENTRIES - 1, TB_BLOCK_ENTRIES};
    for (uint32_t count : counts) {
        const std::vector<tb_entry_t> entries = entries_like_an_ending(count, count);
        std::vector<uint8_t> coded(TB_BLOCK_BYTES_MAX);
        const size_t size = tb_block_encode(entries.data(), count, coded.data());
        std::vector<tb_entry_t> decoded(count);
        ASSERT_TRUE(tb_block_decode(coded.data(), size, decoded.data(), count)) << count;
        EXPECT_EQ(decoded, entries) << count;
    }
}

// Every byte of a block counts in its checksum, wherever it falls in the checksum's words: the
// low half of the 64-bit hash alone misses a change in the high four bytes of each eight.
TEST(TablebaseFormat, TheBlockChecksumSeesAChangeInEveryByte) {
    const std::vector<tb_entry_t> entries = entries_like_an_ending(TB_BLOCK_ENTRIES, 7);
    std::vector<uint8_t> coded(TB_BLOCK_BYTES_MAX);
    coded.resize(tb_block_encode(entries.data(), TB_BLOCK_ENTRIES, coded.data()));
    const uint32_t sound = tb_block_checksum(coded.data(), coded.size());
    for (size_t i = 0; i < coded.size(); i++)
        for (int bit : {0, 7}) {
            coded[i] ^= uint8_t(1 << bit);
            EXPECT_NE(tb_block_checksum(coded.data(), coded.size()), sound) << i << " " << bit;
            coded[i] ^= uint8_t(1 << bit);
        }
}

} // namespace
