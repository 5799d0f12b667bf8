// Playing levels for people: "UCI_LimitStrength" with "UCI_Elo", or "Skill Level", both turned
// into one internal level from 0 (a beginner) to 20 (full strength).
//
// A weaker level plays like a shallower player, not like a random one: it searches on thread 0
// alone with a budget of nodes that halves every one and a third levels (every two above level
// 12), keeps its best few root moves, and plays the one whose value plus a random term is
// highest. The random term is at most `noise` centipawns, so no move more than that below the
// best is ever chosen; from the level that plays at 1500 on up the term stays below the value of
// a minor piece and a found mate is always played, so that those levels neither leave a piece
// hanging nor miss a mate in one. The random term comes from the generator seeded at start-up:
// two games from one position go different ways.
//
// Node budgets make a level play the same moves at a fast and at a slow time control, as long
// as the clock allows its budget (an opponent that gains from a slower clock then gains on it).
// The clock still bounds the search as at full strength, so a weakened search never takes
// longer.
#pragma once

#include <cstdint>

// The Elo scale's ends, as the "UCI_Elo" option announces them: the top is full strength, as
// measured against the rated ladder at 10+0.1 (tools/calibrate.py).
constexpr int STRENGTH_ELO_MIN = 1000;
constexpr int STRENGTH_ELO_MAX = 2100;
constexpr int STRENGTH_LEVEL_MAX = 20;
// Root moves kept as candidates by a weakened search.
constexpr int STRENGTH_CANDIDATES = 4;

struct strength_t {
    bool limited;  // false: full strength, every path as if the options did not exist
    double level;  // 0 .. 20
    int64_t nodes; // the search's node budget
    int noise;     // the random term's range in centipawns
    bool careful;  // a found mate is always played
};

extern strength_t search_strength;

// The internal level that plays at an Elo on the ladder's scale, by the measured table.
double strength_level_for_elo(int elo);
// The budgets of a level below 20.
strength_t strength_of_level(double level);
// Reads "UCI_LimitStrength", "UCI_Elo" and "Skill Level" into search_strength.
void strength_read();
// The candidate a weakened search plays, given the values of its candidates (best first) and
// a random draw of 0 .. 1023 for each.
int strength_choose(const strength_t& strength, const int* values, const int* draws, int count);
