// The playing levels: how the options map to a level, what each level allows, and how the move
// is chosen among the candidates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "base/options.h"
#include "search/strength.h"
#include "search/thread.h"

namespace {

struct option_reset_t {
    option_reset_t() { option_init(); }
    ~option_reset_t() { option_init(); }
};

TEST(SearchStrength, EveryLowerLevelSearchesLessAndChoosesMoreFreely) {
    strength_t above = strength_of_level(STRENGTH_LEVEL_MAX);
    EXPECT_FALSE(above.limited);
    for (double level = STRENGTH_LEVEL_MAX - 0.25; level >= 0.0; level -= 0.25) {
        strength_t s = strength_of_level(level);
        ASSERT_TRUE(s.limited) << level;
        if (above.limited) {
            EXPECT_LT(s.nodes, above.nodes) << level;
            EXPECT_GE(s.noise, above.noise) << level;
            EXPECT_LE(s.careful, above.careful) << level;
        }
        above = s;
    }
    // A careful level's random term stays below a minor piece: it never prefers a move that
    // leaves one hanging.
    EXPECT_TRUE(strength_of_level(strength_level_for_elo(1500)).careful);
    EXPECT_FALSE(strength_of_level(strength_level_for_elo(1400)).careful);
    for (int elo = 1500; elo < STRENGTH_ELO_MAX; elo += 10)
        EXPECT_LE(strength_of_level(strength_level_for_elo(elo)).noise, 150) << elo;
}

TEST(SearchStrength, TheEloScaleRunsThroughEveryLevel) {
    double last = -1.0;
    for (int elo = STRENGTH_ELO_MIN - 200; elo <= STRENGTH_ELO_MAX + 200; elo += 5) {
        const double level = strength_level_for_elo(elo);
        EXPECT_GE(level, last) << elo;
        EXPECT_GE(level, 0.0);
        EXPECT_LE(level, STRENGTH_LEVEL_MAX);
        last = level;
    }
    EXPECT_EQ(strength_level_for_elo(STRENGTH_ELO_MAX), STRENGTH_LEVEL_MAX);
    EXPECT_LT(strength_level_for_elo(STRENGTH_ELO_MAX - 1), STRENGTH_LEVEL_MAX);
}

TEST(SearchStrength, TheOptionsChooseTheLevel) {
    option_reset_t reset;
    struct {
        const char* limit;
        const char* elo;
        const char* skill;
        bool limited;
        double level;
    } cases[] = {
        // The defaults: full strength.
        {"false", "2100", "20", false, STRENGTH_LEVEL_MAX},
        // "Skill Level" alone; out-of-range values are bounded.
        {"false", "1000", "7", true, 7.0},
        {"false", "1000", "-5", true, 0.0},
        {"false", "1000", "99", false, STRENGTH_LEVEL_MAX},
        // The Elo wins over the skill level when both are set.
        {"true", "2100", "3", false, STRENGTH_LEVEL_MAX},
        {"true", "1000", "20", true, strength_level_for_elo(1000)},
        {"true", "1700", "5", true, strength_level_for_elo(1700)},
        {"true", "999999", "5", false, STRENGTH_LEVEL_MAX},
    };
    for (const auto& c : cases) {
        option_set("UCI_LimitStrength", c.limit);
        option_set("UCI_Elo", c.elo);
        option_set("Skill Level", c.skill);
        strength_read();
        EXPECT_EQ(search_strength.limited, c.limited) << c.limit << " " << c.elo << " " << c.skill;
        EXPECT_DOUBLE_EQ(search_strength.level, c.level) << c.elo << " " << c.skill;
    }
}

TEST(SearchStrength, TheListedEloRangeIsTheScales) {
    const uci_option_t* elo = option_find("UCI_Elo");
    ASSERT_NE(elo, nullptr);
    char range[64];
    std::snprintf(range, sizeof(range), "min %d max %d", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
    EXPECT_STREQ(elo->range, range);
    EXPECT_EQ(std::atoi(elo->default_value), STRENGTH_ELO_MAX);
}

TEST(SearchStrength, TheChoiceStaysWithinTheNoiseOfTheBest) {
    const strength_t loose = strength_of_level(0.0);
    const strength_t careful = strength_of_level(strength_level_for_elo(1500));
    struct {
        const strength_t& strength;
        int values[4];
        int draws[4];
        int chosen;
    } cases[] = {
        // Draws decide between moves of equal value.
        {careful, {20, 20, 20, 20}, {0, 1023, 5, 6}, 1},
        // The best draw cannot lift a move more than the noise below the best.
        {careful, {200, 200 - careful.noise - 1, 0, -50}, {0, 1023, 1023, 1023}, 0},
        // A found mate is played, the shortest of several, whatever the draws.
        {careful, {29999, 29997, 29995, 10}, {0, 1023, 1023, 1023}, 0},
        {careful, {100, 29997, 29999, 10}, {1023, 1023, 0, 1023}, 2},
        // A loose level may take a move well below the best.
        {loose, {100, 100 - loose.noise / 2, -200, -300}, {0, 1023, 0, 0}, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strength_choose(c.strength, c.values, c.draws, 4), c.chosen) << c.values[0];
    EXPECT_EQ(strength_choose(loose, cases[0].values, cases[0].draws, 1), 0);
}

} // namespace
