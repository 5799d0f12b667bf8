// The code of a tablebase block, and the checksum the file keeps of it: what a reader must tell
// apart, without files.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec.h"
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

// Rows of 48 that mostly repeat the row before, as a pawn ending's do.
std::vector<tb_entry_t> rows_like_an_ending(uint32_t count, uint64_t seed) {
    std::vector<tb_entry_t> entries = entries_like_an_ending(count, seed);
    std::mt19937_64 random(seed);
    for (uint32_t i = 48; i < count; i++)
        if (random() % 8 != 0) entries[i] = entries[i - 48];
    return entries;
}

TEST(TablebaseCodec, BlocksDecodeToWhatWasCoded) {
    const uint32_t counts[] = {1, 2, 47, 100, TB_BLOCK_ENTRIES - 1, TB_BLOCK_ENTRIES};
    for (uint32_t span : {0u, 1u, 48u, 64u, 255u})
        for (uint32_t count : counts)
            for (bool rows : {false, true}) {
                SCOPED_TRACE(::testing::Message() << "span " << span << ", " << count
                                                  << (rows ? " entries in rows" : " entries"));
                const std::vector<tb_entry_t> entries =
                    rows ? rows_like_an_ending(count, count) : entries_like_an_ending(count, count);
                std::vector<uint8_t> coded(TB_BLOCK_BYTES_MAX);
                const size_t size = tb_block_encode(entries.data(), count, coded.data(), span);
                std::vector<tb_entry_t> decoded(count);
                ASSERT_TRUE(tb_block_decode(coded.data(), size, decoded.data(), count));
                EXPECT_EQ(decoded, entries);
            }
}

// Copies of the row before pay where the rows repeat: a block with them is the smaller.
TEST(TablebaseCodec, CopiesOfTheRowBeforeShortenABlockOfRows) {
    const std::vector<tb_entry_t> entries = rows_like_an_ending(TB_BLOCK_ENTRIES, 5);
    std::vector<uint8_t> coded(TB_BLOCK_BYTES_MAX);
    const size_t plain = tb_block_encode(entries.data(), TB_BLOCK_ENTRIES, coded.data());
    const size_t copied = tb_block_encode(entries.data(), TB_BLOCK_ENTRIES, coded.data(), 48);
    EXPECT_EQ(coded[0], 2);
    EXPECT_LT(copied, plain * 3 / 4);
}

// Every byte of a block counts in its checksum, wherever it falls in the checksum's words: the
// low half of the 64-bit hash alone misses a change in the high four bytes of each eight.
TEST(TablebaseFormat, TheBlockChecksumSeesAChangeInEveryByte) {
    const std::vector<tb_entry_t> entries = entries_like_an_ending(TB_BLOCK_ENTRIES, 7);
    std::vector<uint8_t> coded(TB_BLOCK_BYTES_MAX);
    coded.resize(tb_block_encode(entries.data(), TB_BLOCK_ENTRIES, coded.data(), 64));
    const uint32_t sound = tb_block_checksum(coded.data(), coded.size());
    for (size_t i = 0; i < coded.size(); i++)
        for (int bit : {0, 7}) {
            coded[i] ^= uint8_t(1 << bit);
            EXPECT_NE(tb_block_checksum(coded.data(), coded.size()), sound) << i << " " << bit;
            coded[i] ^= uint8_t(1 << bit);
        }
}

} // namespace
