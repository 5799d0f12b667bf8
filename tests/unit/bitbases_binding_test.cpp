// The bitbase binding against the test libraries built beside the unit tests (see
// tests/fixtures/fake_egbb.cpp for what they answer).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "bitbases/bitbases.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

const std::string ROOT = FAKE_EGBB_ROOT;
const std::string NORMAL = ROOT + "/fake_egbb/";
const std::string OTHER = ROOT + "/fake_egbb_alt/";
const std::string HALF = ROOT + "/fake_egbb_half/";

// King and queen against king, White Ke1 Qd1, Black Ke8.
int probe_queen(int side) {
    const int pieces[3] = {2, 0, 0};
    const int squares[3] = {3, 0, 0};
    return bitbases_probe(side, 4, 60, pieces, squares);
}

struct load_args_t {
    int count;
    std::string path;
    int cache;
    int options;
};

// Reads what the library bound from dir was told by load_egbb_5men, through a handle of our
// own (the same loaded instance).
load_args_t load_args(const std::string& dir) {
    void* library = platform_library_open((dir + PLATFORM_BITBASE_LIBRARY).c_str());
    EXPECT_NE(library, nullptr);
    using args_t = int (*)(char*, int, int*, int*);
    auto args = reinterpret_cast<args_t>(platform_library_symbol(library, "fake_egbb_load_args"));
    char path[512];
    load_args_t result{};
    result.count = args(path, sizeof path, &result.cache, &result.options);
    result.path = path;
    platform_library_close(library);
    return result;
}

class BitbasesTest : public ::testing::Test {
  protected:
    void TearDown() override { bitbases_load("/nonexistent/", 0); }
};

TEST_F(BitbasesTest, LoadsThroughTheDirectoryAndPassesArgumentsInOrder) {
    ASSERT_TRUE(bitbases_load(NORMAL.c_str(), int64_t{32} << 20));
    EXPECT_TRUE(bitbases_available);
    load_args_t args = load_args(NORMAL);
    EXPECT_EQ(args.count, 1);
    EXPECT_EQ(args.path, NORMAL);
    EXPECT_EQ(args.cache, 32 << 20);
    EXPECT_EQ(args.options, 1);

    EXPECT_EQ(probe_queen(0), 5000);
    EXPECT_EQ(probe_queen(1), -5000);
    struct {
        int side, white_king, black_king;
        int pieces[3], squares[3];
        int expected;
    } cases[] = {
        {0, 4, 60, {3, 6, 11}, {0, 9, 62}, 77},              // Ra1 Pb2 / Ng8
        {1, 4, 60, {3, 6, 11}, {0, 9, 62}, BITBASE_UNKNOWN}, // other side to move
        {0, 60, 4, {3, 6, 11}, {0, 9, 62}, BITBASE_UNKNOWN}, // kings swapped
        {0, 4, 60, {6, 3, 11}, {9, 0, 62}, BITBASE_UNKNOWN}, // slots out of order
        {0, 4, 60, {3, 0, 0}, {0, 0, 0}, 200},               // rook alone
        {1, 4, 60, {3, 0, 0}, {0, 0, 0}, -200},
        {0, 4, 60, {4, 5, 0}, {2, 1, 0}, BITBASE_UNKNOWN}, // not a known class
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bitbases_probe(c.side, c.white_king, c.black_king, c.pieces, c.squares),
                  c.expected);
    }
}

TEST_F(BitbasesTest, CacheSizeBeyondAnIntIsHeld) {
    ASSERT_TRUE(bitbases_load(NORMAL.c_str(), int64_t{4096} << 20));
    EXPECT_EQ(load_args(NORMAL).cache, 0x7FFFFFFF);
}

// Each load releases the library bound before: loading the same file again starts it afresh
// (its load count is 1), and another directory's library answers in its place.
TEST_F(BitbasesTest, SecondLoadReplacesTheFirst) {
    ASSERT_TRUE(bitbases_load(NORMAL.c_str(), 16 << 20));
    ASSERT_TRUE(bitbases_load(OTHER.c_str(), 16 << 20));
    EXPECT_EQ(probe_queen(0), 6000);
    ASSERT_TRUE(bitbases_load(NORMAL.c_str(), 16 << 20));
    EXPECT_EQ(probe_queen(0), 5000);
    ASSERT_TRUE(bitbases_load(NORMAL.c_str(), 16 << 20));
    EXPECT_EQ(load_args(NORMAL).count, 1);
}

TEST_F(BitbasesTest, FailedLoadsLeaveNoBinding) {
    const std::string failing[] = {ROOT + "/no_such_dir/", HALF,
                                   NORMAL.substr(0, NORMAL.size() - 1),
                                   std::string(400, 'x') + "/"};
    for (const std::string& path : failing) {
        ASSERT_TRUE(bitbases_load(NORMAL.c_str(), 16 << 20));
        EXPECT_FALSE(bitbases_load(path.c_str(), 16 << 20)) << path.substr(0, 60);
        EXPECT_FALSE(bitbases_available) << path.substr(0, 60);
        EXPECT_EQ(probe_queen(0), BITBASE_UNKNOWN) << path.substr(0, 60);
    }
}

// The file name buffer holds 255 characters and the terminator: a name of exactly that length
// loads, one character more is refused even though the file is there.
TEST_F(BitbasesTest, NameLengthLimitIsExact) {
    const std::string base = make_temp_dir("zorvan_egbb_");
    const int name_length = int(std::strlen(PLATFORM_BITBASE_LIBRARY));
    for (int extra = 0; extra <= 1; extra++) {
        // base + "/" + deep + "/" + name = 255 + extra characters.
        int deep_length = 255 + extra - name_length - int(base.size()) - 2;
        std::string deep(deep_length, 'd');
        for (size_t i = 100; i < deep.size(); i += 100) deep[i] = '/';
        std::string dir = base + "/" + deep + "/";
        ASSERT_EQ(dir.size() + name_length, size_t(255 + extra));
        std::filesystem::create_directories(dir);
        // A copy rather than a link: the Windows runtime refuses to create links.
        std::filesystem::copy_file(NORMAL + PLATFORM_BITBASE_LIBRARY,
                                   dir + PLATFORM_BITBASE_LIBRARY);
        EXPECT_EQ(bitbases_load(dir.c_str(), 16 << 20), extra == 0) << dir.size();
    }
    std::filesystem::remove_all(base);
}

} // namespace
