// The tablebases' index of a position, apart from any file: every image of a position under the
// board's symmetries and the colour swap lands on one place, and the place's own position lands
// there too, for endings of two kings and up to three further men.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tablebase.h"

namespace {

// The image of a square: t as the tables number the symmetries (bit 2 swaps file and rank, bit
// 0 mirrors the file, bit 1 the rank).
int image(int t, int square) {
    int file = square & 7, rank = square >> 3;
    if (t & 4) std::swap(file, rank);
    if (t & 1) file = 7 - file;
    if (t & 2) rank = 7 - rank;
    return rank * 8 + file;
}

bool same_place(const tb_place_t& a, const tb_place_t& b) {
    return a.ending == b.ending && a.side == b.side && a.index == b.index;
}

TEST(TablebaseIndex, EndingsAreEveryMaterialOnceWithWhiteStronger) {
    tb_init();
    EXPECT_EQ(tb_ending_count, 145);
    const struct {
        const char* name;
        int place;
    } cases[] = {{"KQK", 0},    {"KPKP", 34},   {"KQQQK", -2}, {"KRPKR", -2}, {"KNNPK", -2},
                 {"KPPPK", -2}, {"KPPKP", 144}, {"KRKRP", -1}, {"KPKPP", -1}};
    for (const auto& c : cases) {
        const int ending = tb_ending_find(c.name);
        if (c.place == -2)
            EXPECT_GE(ending, 35) << c.name;
        else
            EXPECT_EQ(ending, c.place) << c.name;
    }
    for (int e = 0; e < tb_ending_count; e++) {
        EXPECT_EQ(tb_ending_find(tb_endings[e].name), e);
        const uint64_t pair = tb_endings[e].pawns ? TB_KING_PAIRS_PAWNS : TB_KING_PAIRS_NO_PAWNS;
        uint64_t size = pair;
        for (int i = 0; i < tb_endings[e].count; i++)
            size *= tb_endings[e].type[i] == TB_PAWN ? 48 : 64;
        EXPECT_EQ(tb_endings[e].size, size) << tb_endings[e].name;
    }
}

// Seeded random positions of endings with like men, with and without pawns: the images under the
// file mirror (and the other symmetries without pawns), the colour swap and the men given in
// another order all share the place, and decoding it gives a position placed there again.
TEST(TablebaseIndex, EveryImageOfAPositionHasOnePlace) {
    tb_init();
    std::mt19937_64 random(20270105);
    for (const char* name :
         {"KQKR", "KRKP", "KNNNK", "KBBKN", "KRPKR", "KPPKP", "KPPPK", "KQRBK"}) {
        SCOPED_TRACE(name);
        const tb_ending_t& e = tb_endings[tb_ending_find(name)];
        int placed = 0;
        for (int n = 0; n < 20000; n++) {
            tb_position_t p{};
            p.side = int(random() % 2);
            p.king[0] = int(random() % 64);
            p.king[1] = int(random() % 64);
            p.count = e.count;
            for (int i = 0; i < e.count; i++) {
                p.colour[i] = e.colour[i];
                p.type[i] = e.type[i];
                p.square[i] = int(random() % 64);
            }
            tb_place_t place;
            if (!tb_locate(p, place)) continue;
            placed++;
            ASSERT_EQ(place.ending, tb_ending_find(name));
            ASSERT_LT(place.index, e.size);
            for (int t = 0; t < (e.pawns ? 2 : 8); t++)
                for (int swap = 0; swap < 2; swap++)
                    for (int rotate = 0; rotate < e.count; rotate++) {
                        tb_position_t q = p;
                        const int flip = swap ? 56 : 0;
                        q.side = swap ? 1 - p.side : p.side;
                        q.king[0] = image(t, p.king[swap]) ^ flip;
                        q.king[1] = image(t, p.king[1 - swap]) ^ flip;
                        for (int i = 0; i < e.count; i++) {
                            const int from = (i + rotate) % e.count;
                            q.colour[i] = swap ? 1 - p.colour[from] : p.colour[from];
                            q.type[i] = p.type[from];
                            q.square[i] = image(t, p.square[from]) ^ flip;
                        }
                        tb_place_t other;
                        ASSERT_TRUE(tb_locate(q, other));
                        ASSERT_TRUE(same_place(place, other))
                            << "symmetry " << t << " swap " << swap << " rotate " << rotate;
                    }
            tb_place_t again;
            ASSERT_TRUE(tb_locate(tb_decode(place.ending, place.side, place.index), again));
            ASSERT_TRUE(same_place(place, again));
        }
        EXPECT_GT(placed, 5000);
    }
}

} // namespace
