/*
 * Solves an ending backwards from its mates, filling one table for each side to move with
 * distances in plies. The shared tables hold the entries of the endings in memory, and take and
 * let_go keep the memory counters in step with them. In solve, impossible positions are marked
 * first, then mates and the worth of moves into other endings, which bring must have loaded; after
 * that each level steps back from the positions decided at the level before. An entry is its
 * distance plus one: an even distance is a loss for the side to move, an odd one a win.
 */
#include "solver.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Indexed by ending number; an empty side vector means that side is not in memory.
table_t tables[TB_ENDINGS_MAX];
std::atomic<int64_t> memory_in_use{0};
std::atomic<int64_t> memory_peak{0};
// In bytes: 4096 times 2^20, or 4 GiB.
int64_t memory_limit = 4096 * (int64_t(1) << 20);

void count_memory(int64_t bytes) {
    // fetch_add returns the total before the addition, so bytes is added again to get the total
    // this call produced. A release passes a negative count.
    const int64_t now = memory_in_use.fetch_add(bytes) + bytes;
    int64_t peak = memory_peak.load();
    // A failed exchange reloads peak, so the loop ends once this thread has stored its total or
    // another has recorded one at least as high.
    while (now > peak && !memory_peak.compare_exchange_weak(peak, now)) {}
}

void take(int ending, int side, uint16_t fill) {
    std::vector<uint16_t>& entries = tables[ending].side[side];
    // A side already in memory keeps its entries: fill applies only to a fresh table.
    if (!entries.empty()) return;
    entries.assign(tb_endings[ending].size, fill);
    count_memory(int64_t(2 * tb_endings[ending].size));
}

int sides_in_memory(int ending) {
    // Bit 0 stands for White to move and bit 1 for Black, so 3 means both.
    return int(!tables[ending].side[0].empty()) | int(!tables[ending].side[1].empty()) << 1;
}

// Invalidates the references that entry_at gave into the released sides. The emptiness test keeps
// a side from being subtracted from the count twice.
void let_go(int ending, int sides) {
    for (int side = 0; side < 2; side++)
        if (sides >> side & 1 && !tables[ending].side[side].empty()) {
            tables[ending].side[side].clear();
            // clear alone keeps the capacity, so the memory would stay allocated.
            tables[ending].side[side].shrink_to_fit();
            count_memory(-int64_t(2 * tb_endings[ending].size));
        }
}

// place.ending must not be negative, as it indexes the tables unchecked; value_of handles that
// case before calling.
std::atomic_ref<uint16_t> entry_at(const tb_place_t& place) {
    std::vector<uint16_t>& entries = tables[place.ending].side[place.side];
    if (entries.empty()) {
        std::fprintf(stderr, "make_tablebases: %s with %s to move is not in memory\n",
                     tb_endings[place.ending].name, place.side == 0 ? "White" : "Black");
        std::abort();
    }
    return std::atomic_ref<uint16_t>(entries[place.index]);
}

uint16_t value_of(const tb_position_t& p) {
    tb_place_t place;
    // The result is from the view of p's own side to move. While an ending is being solved it can
    // also be an UNDECIDED code, which callers have to tell from a distance.
    if (!tb_locate(p, place)) return TB_ENTRY_NONE;
    if (place.ending < 0) return TB_ENTRY_DRAW;
    return entry_at(place).load(std::memory_order_relaxed);
}

namespace {

uint16_t load(uint16_t& entry) {
    return std::atomic_ref<uint16_t>(entry).load(std::memory_order_relaxed);
}

// The positions one move of the side not to move before p, without captures and promotions
// (those come from other endings): each man stepped back to an empty square it came from.
template <typename Visit> void predecessors(const tb_position_t& p, Visit visit) {
    // The side to move in p is the one that was just moved against, so the man to take back
    // belongs to the other side.
    const int them = 1 - p.side;
    const uint64_t occupied = tb_occupied(p);
    auto emit = [&](int mover, int from) {
        // tb_step_squares also visits the first occupied square, for captures; a man cannot have
        // come from there.
        if (occupied >> from & 1) return;
        tb_position_t before = p;
        before.side = them;
        if (mover < 0)
            before.king[them] = from;
        else
            before.square[mover] = from;
        visit(before);
    };
    tb_step_squares(TB_KING, p.king[them], occupied, [&](int from) { emit(-1, from); });
    for (int i = 0; i < p.count; i++) {
        if (p.colour[i] != them) continue;
        const int to = p.square[i];
        if (p.type[i] != TB_PAWN) {
            tb_step_squares(p.type[i], to, occupied, [&](int from) { emit(i, from); });
            continue;
        }
        // Pawn steps are not reversible like those of the other men, so they are undone by hand. A
        // White pawn on square 28 came from 20, or from 12 if 20 is empty.
        const int back = them == 0 ? -8 : 8;
        const int rank = to >> 3;
        // A single step from the rank behind (never from the first rank), a double step from
        // the start rank over an empty square.
        if ((them == 0 && rank >= 2) || (them == 1 && rank <= 5)) emit(i, to + back);
        // emit tests only the square the pawn started from, so the square it passed over is tested
        // here.
        if ((them == 0 && rank == 3) || (them == 1 && rank == 4))
            if (!(occupied >> (to + back) & 1)) emit(i, to + 2 * back);
    }
}

// Far beyond any mate of five men, and below the undecided entries' levels.
constexpr int LEVEL_MAX = 0x7FF0;

bool undecided(uint16_t entry) {
    // Until the last scan of solve, TB_ENTRY_DRAW also means that nothing is known yet.
    // TB_ENTRY_NONE is excluded by name because it would pass the comparison with UNDECIDED.
    return entry == TB_ENTRY_DRAW || (entry >= UNDECIDED && entry != TB_ENTRY_NONE);
}

// The order in which what the exits say overrides: none, losses by their level (the longest
// counts), a draw, wins by their level (the shortest counts).
uint32_t exit_rank(uint16_t entry) {
    if (entry == TB_ENTRY_DRAW) return 0;
    const uint32_t level = entry & ~UNDECIDED;
    if (level == DRAWN_EXIT) return UNDECIDED;
    // Losses keep their level, so 6 outranks 4. Wins count down from twice UNDECIDED, so 3
    // outranks 5, and both stay above the draw's rank of UNDECIDED.
    return level % 2 == 0 ? level : 2 * uint32_t(UNDECIDED) - level;
}

// Whether p, not yet decided with exits as its entry says, has moves and every one of them leads
// to a win for the opponent in at most distance plies.
bool all_moves_lose(const tb_position_t& p, uint16_t exits, int distance) {
    int n = 0;
    // The exit code sums up the moves that leave the ending, so they count as one move here and
    // the loop below passes over them.
    if (exits != TB_ENTRY_DRAW) {
        const int level = exits & ~UNDECIDED;
        // A drawn or winning exit refutes the loss. A losing exit of level 4 leads to a child won
        // in 3, so it is accepted from distance 3 on.
        if (level == DRAWN_EXIT || level % 2 == 1 || level > distance + 1) return false;
        n++;
    }
    bool all = tb_for_each_move(p, [&](const tb_position_t& child, bool leaves) {
        if (leaves) return true;
        const uint16_t entry = value_of(child);
        if (entry == TB_ENTRY_NONE) return true;
        n++;
        int d = entry - 1;
        // Called at even levels only, where other threads write even distances. Such a child fails
        // this test just as it did while undecided, so the timing of the write does not matter.
        return entry != TB_ENTRY_DRAW && entry < UNDECIDED && d % 2 == 1 && d <= distance;
    });
    return all && n > 0;
}

} // namespace

solve_figures_t figures_of(int ending, int threads) {
    const uint64_t size = tb_endings[ending].size;
    const std::vector<uint16_t>* sides = tables[ending].side;
    std::vector<solve_figures_t> parts(size_t(threads), solve_figures_t{});
    // Both sides are scanned as one range, side 0 first. Each worker adds to its own part, so no
    // locking is needed until the parts are summed. Entries must be final, since an UNDECIDED code
    // would be counted as a distance.
    parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int worker) {
        solve_figures_t& figures = parts[size_t(worker)];
        for (uint64_t at = begin; at < end; at++) {
            const uint16_t v = at < size ? sides[0][at] : sides[1][at - size];
            if (v == TB_ENTRY_NONE) continue;
            figures.positions++;
            if (v == TB_ENTRY_DRAW)
                figures.draws++;
            else if ((v - 1) % 2 == 1) {
                figures.wins++;
                figures.longest_win = std::max(figures.longest_win, v - 1);
            } else {
                // Mated positions land here: entry 1 is a loss at distance 0, while entry 2 is a
                // win in 1.
                figures.losses++;
                figures.longest_loss = std::max(figures.longest_loss, v - 1);
            }
        }
    });
    solve_figures_t figures{};
    for (const solve_figures_t& part : parts) {
        figures.positions += part.positions;
        figures.wins += part.wins;
        figures.losses += part.losses;
        figures.draws += part.draws;
        figures.longest_win = std::max(figures.longest_win, part.longest_win);
        figures.longest_loss = std::max(figures.longest_loss, part.longest_loss);
    }
    return figures;
}

// Ranks count from 0, so this looks for a White pawn on rank 6 or a Black one on rank 1, one step
// from promotion, whether or not the way is free.
bool may_promote(const tb_position_t& p) {
    for (int i = 0; i < p.count; i++)
        if (p.colour[i] == p.side && p.type[i] == TB_PAWN &&
            p.square[i] >> 3 == (p.side == 0 ? 6 : 1))
            return true;
    return false;
}

// Ors bits into needs without clearing it, so the caller must zero the array first.
void leaving_sides(int ending, int sides, int needs[TB_ENDINGS_MAX]) {
    const tb_ending_t& e = tb_endings[ending];
    for (int mover = 0; mover < 2; mover++) {
        if (!(sides >> mover & 1)) continue;
        for (int taken = -1; taken < e.count; taken++) {
            if (taken >= 0 && e.colour[taken] == mover) continue;
            for (int pawn = -1; pawn < e.count; pawn++) {
                // -1 stands for no capture or no promotion. With neither, the move stays in the
                // ending; and a pawn that is taken cannot promote.
                if (pawn == taken || (pawn < 0 && taken < 0)) continue;
                if (pawn >= 0 && (e.type[pawn] != TB_PAWN || e.colour[pawn] != mover)) continue;
                // Without a promotion one pass is enough, and the promoted type is not used.
                const int last = pawn < 0 ? TB_QUEEN : TB_KNIGHT;
                for (int promoted = TB_QUEEN; promoted <= last; promoted++) {
                    int colour[TB_MEN_MAX], type[TB_MEN_MAX], n = 0;
                    for (int j = 0; j < e.count; j++)
                        if (j != taken) {
                            colour[n] = e.colour[j];
                            type[n++] = j == pawn ? promoted : e.type[j];
                        }
                    bool swapped = false;
                    const int child = tb_ending_of(n, colour, type, &swapped);
                    // After the move the opponent is to move, so White as mover needs bit 1; if
                    // the child is stored with colours swapped, that becomes bit 0. A negative
                    // child has no table to load, and value_of gives it as a draw.
                    if (child >= 0) needs[child] |= 1 << (swapped ? mover : 1 - mover);
                }
            }
        }
    }
}

std::vector<int> children_of(int ending) {
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 3, needs);
    std::vector<int> children;
    for (int child = 0; child < tb_ending_count; child++)
        if (needs[child] != 0) children.push_back(child);
    return children;
}

void want(int ending) {
    if (ending < 0 || tables[ending].wanted) return;
    // Set before the recursion, so an ending reached along several paths is expanded once. The
    // recursion ends because each child has fewer men or fewer pawns.
    tables[ending].wanted = true;
    for (int child : children_of(ending)) want(child);
}

int stage_of(int ending) {
    const tb_ending_t& e = tb_endings[ending];
    int pawns = 0;
    for (int i = 0; i < e.count; i++) pawns += e.type[i] == TB_PAWN;
    // Each child gets a lower stage than its parent: with two men, one a pawn, the stage is 7;
    // promoting gives 6 and losing the pawn gives 3. Endings of equal stage therefore do not need
    // each other.
    return e.count * 3 + pawns;
}

// Needs at least one thread, at least one group even if it names no children, because mates are
// found with the first, and neither side of the ending in memory beforehand. If bring fails, it
// returns false with the tables half done and figures untouched.
bool solve(int ending, int threads, const std::vector<needs_t>& groups,
           const std::function<bool(size_t)>& bring, solve_figures_t& figures) {
    const tb_ending_t& e = tb_endings[ending];
    const uint64_t size = e.size;
    std::vector<uint16_t>* sides = tables[ending].side;
    take(ending, 0, TB_ENTRY_DRAW);
    take(ending, 1, TB_ENTRY_DRAW);
    auto slot_of = [&](uint64_t at) -> uint16_t& {
        // Positions with side 1 to move follow those of side 0: at = size + 5 is index 5 of side
        // 1.
        return at < size ? sides[0][at] : sides[1][at - size];
    };
    std::vector<int> last_exits(size_t(threads), 0);
    std::vector<uint64_t> marks(size_t(threads), 0);

    // 1. Unused indices and impossible positions, all of them first: the moves below tell
    // legality by them.
    parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t at = begin; at < end; at++) {
            const int side = int(at / size);
            const uint64_t index = at % size;
            if (!tb_index_is_position(ending, side, index)) slot_of(at) = TB_ENTRY_NONE;
        }
    });
    // Then checkmates (with the first group), and what the moves that leave the ending are worth.
    // A mate or an exit written here while another thread looks at it as a child changes nothing
    // there: the child counts as a legal move either way.
    for (size_t g = 0; g < groups.size(); g++) {
        if (!bring(g)) return false;
        const int* members = groups[g].sides;
        // A later group of endings of as many men is reached by promotions alone.
        bool promotions_only = g > 0;
        for (int child = 0; child < tb_ending_count; child++)
            if (members[child] != 0 && tb_endings[child].count != e.count) promotions_only = false;
        parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
            for (uint64_t at = begin; at < end; at++) {
                const uint16_t entry = load(slot_of(at));
                // After the first group some entries are mates, which no exit can change.
                if (entry == TB_ENTRY_NONE || (g > 0 && !undecided(entry))) continue;
                tb_position_t p = tb_decode(ending, int(at / size), at % size);
                if (promotions_only && !may_promote(p)) continue;
                int n = 0, win = 0, loss = 0;
                bool drawn_exit = false, any_exit = false;
                const bool elsewhere =
                    group_moves(p, members, g == 0, [&](uint16_t value, bool leaves) {
                        n++;
                        // Moves within the ending count only as proof that a legal move exists;
                        // their worth is found level by level.
                        if (!leaves) return;
                        any_exit = true;
                        // The value is the child's, so its loss is our win one ply later: a mated
                        // child (1) gives win 1, and a child won in 3 (4) gives loss 4.
                        int d = value - 1;
                        if (value == TB_ENTRY_DRAW)
                            drawn_exit = true;
                        else if (d % 2 == 0)
                            win = win == 0 ? d + 1 : std::min(win, d + 1);
                        else
                            loss = std::max(loss, d + 1);
                    });
                if (g == 0 && n == 0 && !elsewhere) {
                    // A stalemate keeps its initial draw entry.
                    if (tb_in_check(p))
                        std::atomic_ref<uint16_t>(slot_of(at)).store(1, std::memory_order_relaxed);
                    continue;
                }
                if (!any_exit) continue;
                const int exit = win > 0 ? win : drawn_exit ? DRAWN_EXIT : loss;
                const uint16_t coded = uint16_t(UNDECIDED | exit);
                // Merges with what earlier groups found: a win in 3 replaces a drawn exit, but a
                // loss of level 4 does not.
                if (exit_rank(coded) > exit_rank(entry))
                    std::atomic_ref<uint16_t>(slot_of(at)).store(coded, std::memory_order_relaxed);
            }
        });
    }
    parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int worker) {
        int& last = last_exits[size_t(worker)];
        for (uint64_t at = begin; at < end; at++) {
            const uint16_t entry = slot_of(at);
            // Drawn exits are left out, as they carry no level at which they would decide
            // anything.
            if (entry > UNDECIDED && entry != TB_ENTRY_NONE && (entry & ~UNDECIDED) != DRAWN_EXIT)
                last = std::max(last, entry & ~UNDECIDED);
        }
    });
    const int last_exit = *std::max_element(last_exits.begin(), last_exits.end());

    // 2. Level by level; each level one scan, that marks the positions before those decided at
    // the level before and the ones whose exits decide them now.
    for (int level = 1; level <= TB_ENTRY_DISTANCE_MAX; level++) {
        if (level == LEVEL_MAX) {
            std::fprintf(stderr, "make_tablebases: %s has mates longer than %d plies\n", e.name,
                         LEVEL_MAX);
            std::abort();
        }
        // Level 1 looks for entry 1, the mated positions, and writes entry 2, a win in 1, to the
        // positions before them.
        const bool winning = level % 2 == 1;
        const uint16_t previous = uint16_t(level);    // entry of distance level - 1
        const uint16_t current = uint16_t(level + 1); // entry of distance level
        const uint16_t exits_now = uint16_t(UNDECIDED | level);
        std::fill(marks.begin(), marks.end(), 0);
        auto claim = [&](std::atomic_ref<uint16_t> slot, const tb_position_t& p, int worker) {
            uint16_t expected = slot.load(std::memory_order_relaxed);
            if (!undecided(expected)) return;
            // One move to a lost child is enough for a win, but a loss needs every move to lose. A
            // position refused here is tried again when a later level decides another of its
            // children or reaches its exit level.
            if (!winning && !all_moves_lose(p, expected, level - 1)) return;
            // Several children can lead to the same position in one scan; the exchange lets one
            // thread decide it, so it is counted once.
            if (slot.compare_exchange_strong(expected, current, std::memory_order_relaxed))
                marks[size_t(worker)]++;
        };
        parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int worker) {
            for (uint64_t at = begin; at < end; at++) {
                const uint16_t entry = load(slot_of(at));
                // Entries written during this scan hold current, not previous, so they are not
                // stepped back from until the next level.
                if (entry == previous) {
                    tb_position_t p = tb_decode(ending, int(at / size), at % size);
                    predecessors(p, [&](const tb_position_t& before) {
                        tb_place_t place;
                        if (tb_locate(before, place)) claim(entry_at(place), before, worker);
                    });
                } else if (entry == exits_now) {
                    claim(std::atomic_ref<uint16_t>(slot_of(at)),
                          tb_decode(ending, int(at / size), at % size), worker);
                }
            }
        });
        uint64_t marked = 0;
        for (uint64_t m : marks) marked += m;
        // An empty level alone does not end the search: with exits at levels 1 and 9, the levels
        // between may mark nothing while the exit at 9 still has to start new wins.
        if (marked == 0 && level > last_exit) break;
    }
    // What is still undecided is a draw.
    parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
        // This also removes leftover exit codes, such as drawn exits and losing exits of positions
        // with a better move, before figures_of reads the entries as distances.
        for (uint64_t at = begin; at < end; at++)
            if (undecided(slot_of(at))) slot_of(at) = TB_ENTRY_DRAW;
    });

    figures = figures_of(ending, threads);
    return true;
}
