#include "search/strength.h"

#include <cmath>

#include "base/options.h"
#include "search/thread.h"

strength_t search_strength;

namespace {

// Each level's Elo, measured against the ladder at 10+0.1 (tools/calibrate.py); level 20 is
// full strength. UCI_Elo is mapped through this table, between its rows linearly.
// clang-format off
constexpr int ELO_OF_LEVEL[STRENGTH_LEVEL_MAX + 1] = {
     984, 1020, 1065, 1116, 1174, 1240, 1313, 1393, 1480, 1574, 1675,
    1784, 1900, 1913, 1927, 1940, 1953, 1967, 1980, 1994, 2100,
};
// clang-format on

// Node budgets: 2^6 at level 0, doubling every 1 / NODES_LOG2_STEP levels up to the knee, and
// more slowly above it, where a doubling gains less and the top levels would otherwise reach
// full strength's own budget at fast clocks (about 2^20 nodes a move at 10+0.1) and no longer
// differ from it. Level 0's budget is about one iteration over four candidates.
constexpr double NODES_LOG2_AT_0 = 6.0;
constexpr double NODES_LOG2_STEP = 0.75;
constexpr double NODES_KNEE = 12.0;
constexpr double NODES_LOG2_STEP_ABOVE_KNEE = 0.5;
// The random term's range: NOISE_AT_0 at level 0, falling with the cube of the levels left to
// the top, and below BEGINNER_LEVELS a beginner's further NOISE_BEGINNER, falling with the
// square: the lowest levels pass over a capture or a threat now and then, as beginners do.
constexpr double NOISE_AT_0 = 300.0;
constexpr double NOISE_BEGINNER = 600.0;
constexpr double BEGINNER_LEVELS = 5.0;
// Below a minor piece's value: a careful level never prefers a move that leaves one hanging.
constexpr int NOISE_CAREFUL_MAX = 120;
// From this Elo on a level is careful.
constexpr int CAREFUL_ELO = 1500;

} // namespace

double strength_level_for_elo(int elo) {
    if (elo <= ELO_OF_LEVEL[0]) return 0.0;
    for (int level = 1; level <= STRENGTH_LEVEL_MAX; level++) {
        if (elo <= ELO_OF_LEVEL[level]) {
            const int low = ELO_OF_LEVEL[level - 1];
            return level - 1 + static_cast<double>(elo - low) / (ELO_OF_LEVEL[level] - low);
        }
    }
    return STRENGTH_LEVEL_MAX;
}

strength_t strength_of_level(double level) {
    strength_t s{};
    if (level < 0.0) level = 0.0;
    s.limited = level < STRENGTH_LEVEL_MAX;
    s.level = s.limited ? level : STRENGTH_LEVEL_MAX;
    if (!s.limited) return s;
    const double below_knee = level < NODES_KNEE ? level : NODES_KNEE;
    const double log2_nodes = NODES_LOG2_AT_0 + NODES_LOG2_STEP * below_knee +
                              NODES_LOG2_STEP_ABOVE_KNEE * (level - below_knee);
    s.nodes = static_cast<int64_t>(std::exp2(log2_nodes) + 0.5);
    const double left = (STRENGTH_LEVEL_MAX - level) / STRENGTH_LEVEL_MAX;
    const double beginner = level < BEGINNER_LEVELS ? 1.0 - level / BEGINNER_LEVELS : 0.0;
    s.noise = static_cast<int>(NOISE_AT_0 * left * left * left +
                               NOISE_BEGINNER * beginner * beginner + 0.5);
    s.careful = level >= strength_level_for_elo(CAREFUL_ELO);
    if (s.careful && s.noise > NOISE_CAREFUL_MAX) s.noise = NOISE_CAREFUL_MAX;
    return s;
}

void strength_read() {
    // The Elo, when asked for, wins over the skill level.
    if (option_get_bool("UCI_LimitStrength")) {
        const int elo = option_get_int_bounded("UCI_Elo", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX);
        search_strength = strength_of_level(strength_level_for_elo(elo));
    } else {
        search_strength =
            strength_of_level(option_get_int_bounded("Skill Level", 0, STRENGTH_LEVEL_MAX));
    }
}

int strength_choose(const strength_t& strength, const int* values, const int* draws, int count) {
    int best = 0;
    for (int i = 1; i < count; i++)
        if (values[i] > values[best]) best = i;
    // A mate found is a mate played, the shortest one: the values of several mates differ by
    // less than the random term.
    if (count <= 1 || (strength.careful && values[best] > VALUE_MATE_BOUND)) return best;
    int chosen = best;
    int64_t chosen_score = 0;
    for (int i = 0; i < count; i++) {
        // values[i] + noise * draw / 1024: never more than noise below the best value.
        const int64_t score = int64_t{values[i]} * 1024 + int64_t{strength.noise} * draws[i];
        if (i == 0 || score > chosen_score) {
            chosen = i;
            chosen_score = score;
        }
    }
    return chosen;
}
