// The generator's retrograde solver, and the tables it works on: each ending's entries by side
// to move, in memory while an ending still to solve leads into them, counted against --memory.
//
// Per ending: a first pass gives every position its legal moves' count of nothing but marks
// checkmates (lost in 0) and what the moves that leave the ending (captures, promotions) are
// worth, from the endings solved before. Then level by level, distance d = 1, 2, ...: at an odd
// d every undecided position one move before a position lost in d - 1 is won in d; at an even d
// every undecided position one move before a position won in d - 1 is lost in d when each of
// its moves leads to a win in at most d - 1. The moves that leave the ending join in at the
// level their value gives. What stays undecided is a draw.
//
// A large ending (five men) is solved with all threads at once: each pass and each level is cut
// into ranges of indices that the threads take in turn. Within a level the positions it marks
// depend only on the entries of the levels before (a win needs a child lost in d - 1, a loss
// children won in at most d - 1, and what this level marks is neither), so the order in which
// threads get to them changes nothing: a slot is claimed by a compare-and-swap from a draw, and
// the tables come out the same as with one thread.
//
// Entries are 16 bits (tb_entry_t), in memory as in the files (format.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

#include "moves.h"
#include "tablebase.h"

// An ending's entries, a vector for each side to move, empty while that side is not in memory:
// an ending whose moves lead into another needs only the side to move there.
struct table_t {
    std::vector<uint16_t> side[2]; // White to move, Black to move
    bool ready = false;            // solved, or its file kept
    bool wanted = false;
};
extern table_t tables[TB_ENDINGS_MAX];

// The memory the generator holds: the entries of the tables in memory and the scratch of a
// table read back, counted as they are taken and given back, against the limit of --memory.
extern std::atomic<int64_t> memory_in_use;
extern std::atomic<int64_t> memory_peak;
extern int64_t memory_limit; // --memory, in bytes
// Memory that the generator holds beyond what it counts: the program, its threads' stacks and
// the heap's own.
constexpr int64_t MEMORY_RESERVE = 32 * (int64_t(1) << 20);

// Counts bytes taken (or, negative, given back), the peak among them.
void count_memory(int64_t bytes);
// A side to move of an ending taken into memory, every entry set to fill.
void take(int ending, int side, uint16_t fill);
// The sides of an ending in memory, as bits: 1 White to move, 2 Black.
int sides_in_memory(int ending);
// Gives back the sides (bits) of an ending; a side let go is read back when it is needed again.
void let_go(int ending, int sides);

// Every entry goes through an atomic view: the threads of one ending read and claim entries of
// one another's ranges. A side that is not in memory here is a fault in what was read for an
// ending, which no answer may hide.
std::atomic_ref<uint16_t> entry_at(const tb_place_t& place);
// The entry of any position of a solved ending or of the one being solved.
uint16_t value_of(const tb_position_t& p);

// While an ending is solved, an entry not yet decided carries what the moves that leave the
// ending are worth, so that the levels need neither a second table nor the endings those moves
// lead into: 0 when there are none, else UNDECIDED plus the level at which one of them wins (odd)
// or at which every one of them has lost (even), or DRAWN_EXIT when one of them draws and none
// wins. Distances stay far below 2^15 (five men mate within 254 plies), so no decided entry
// looks like one of these; when the levels are done, every entry still undecided is a draw. A
// winning exit makes the others irrelevant: no position with a move to a lost one is ever lost.
constexpr uint16_t UNDECIDED = 0x8000;
constexpr uint16_t DRAWN_EXIT = 0x7FFE;

struct solve_figures_t {
    uint64_t positions, wins, losses, draws;
    int longest_win, longest_loss;
};

// Runs work(begin, end, worker) over [0, count) in ranges of chunk, on threads workers (the
// caller's thread one of them), each taking the next range as it is done with one.
template <typename Work> void parallel_for(int threads, uint64_t count, uint64_t chunk, Work work) {
    if (threads <= 1 || count <= chunk) {
        work(uint64_t(0), count, 0);
        return;
    }
    std::atomic<uint64_t> next{0};
    auto run = [&](int worker) {
        for (uint64_t begin = next.fetch_add(chunk); begin < count; begin = next.fetch_add(chunk))
            work(begin, std::min(count, begin + chunk), worker);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; t++) pool.emplace_back(run, t);
    run(0);
    for (std::thread& t : pool) t.join();
}

// Ranges small enough to share the work out evenly, large enough that taking one costs nothing.
constexpr uint64_t CHUNK = 1 << 14;

// The sides of the endings that an ending's captures and promotions lead into, as bits for each
// ending (1 White to move, 2 Black): all of them, or those of one group of a first pass made in
// groups.
struct needs_t {
    int sides[TB_ENDINGS_MAX] = {};
};

// Whether a side to move of p has a pawn one step from promotion: the only moves into another
// ending of as many men.
bool may_promote(const tb_position_t& p);

// Calls visit(entry, leaves) for each legal move of p into its own ending (with the first group
// alone) and into the sides of the endings of a group (members, bits for each ending; two bare
// kings go with the first group), with the entry of the position it leads to; returns whether p
// has legal moves into the endings of other groups, which the rules tell. The tables hold no
// position with the side not to move in check, so the entries themselves tell which moves are
// legal: those of the endings solved before and the impossible positions of the one being
// solved, marked first.
template <typename Visit>
bool group_moves(const tb_position_t& p, const int* members, bool first, Visit visit) {
    bool elsewhere = false;
    tb_for_each_move(p, [&](const tb_position_t& child, bool leaves) {
        if (!leaves) {
            if (first) {
                const uint16_t value = value_of(child);
                if (value != TB_ENTRY_NONE) visit(value, false);
            }
            return true;
        }
        tb_place_t place;
        if (!tb_locate(child, place)) return true;
        if (place.ending < 0) {
            if (first) visit(TB_ENTRY_DRAW, true);
            return true;
        }
        if (!(members[place.ending] >> place.side & 1)) {
            elsewhere = elsewhere || !tb_opponent_in_check(child);
            return true;
        }
        const uint16_t value = entry_at(place).load(std::memory_order_relaxed);
        if (value != TB_ENTRY_NONE) visit(value, true);
        return true;
    });
    return elsewhere;
}

// The endings that moves of the sides to move given (bits: 1 White, 2 Black) lead into out of an
// ending, a capture, a promotion or both at once (a pawn that takes on the last rank): needs[child]
// gains the sides to move there. After a move the other side is to move, which is the mover's
// own side in a table that sees the men with the colours swapped.
void leaving_sides(int ending, int sides, int needs[TB_ENDINGS_MAX]);
// The endings a capture, a promotion or both at once in an ending lead to.
std::vector<int> children_of(int ending);
// Marks an ending and every ending a capture or a promotion in it leads to.
void want(int ending);
// The endings of one stage (the same men, as many pawns) lead only into earlier stages.
int stage_of(int ending);

// Solves an ending. Its first pass looks into the endings its captures and promotions lead to a
// group at a time (groups[0] first), bring(g) having brought group g into memory: an ending
// with a pawn on each side leads into eight endings of five men, more than memory holds at once
// beside it. What each exit is worth goes into the entry it leaves from, merged over the groups
// (exit_rank), and the legal moves into endings of another group are told by the rules. The
// levels then need none of them. False when a group cannot be brought in.
bool solve(int ending, int threads, const std::vector<needs_t>& groups,
           const std::function<bool(size_t)>& bring, solve_figures_t& figures);
// What a table in memory holds: its positions, how many are won, lost and drawn, the longest
// win.
solve_figures_t figures_of(int ending, int threads);
