// make_tablebases: solves every ending of up to five men by retrograde analysis and writes one
// file per ending.
//
//   make_tablebases [--threads N] [--men 3..5] [--memory MB] [--library FILE] DIRECTORY
//                   [ENDING ...]
//   make_tablebases --probe DIRECTORY FEN [FEN ...]
//   make_tablebases --probe DIRECTORY - < FENS
//
// With no ENDING all are solved (those of up to --men men); otherwise the named ones (KQKR, kbnk,
// ...) and every ending their captures and promotions lead to. A file already in DIRECTORY that
// checks out is kept instead of solved again, and read only when an ending still to solve leads
// into it (or, for its figures, when it is named). --library copies the probing library into
// DIRECTORY, since the engine's "Bitbases Path" names one folder for both. --probe prints what
// the files of DIRECTORY say of each position, a line each, as the library answers it (99999
// when they do not know it); "-" reads the positions from standard input, a line each, for more
// than a command line holds.
//
// The solver, per ending: a first pass gives every position its legal moves' count of nothing
// but marks checkmates (lost in 0) and what the moves that leave the ending (captures,
// promotions) are worth, from the endings solved before. Then level by level, distance d = 1,
// 2, ...: at an odd d every undecided position one move before a position lost in d - 1 is won
// in d; at an even d every undecided position one move before a position won in d - 1 is lost
// in d when each of its moves leads to a win in at most d - 1. The moves that leave the ending
// join in at the level their value gives. What stays undecided is a draw.
//
// Threads: the endings of one stage (same men, same pawns) need only earlier stages, so the small
// ones are solved side by side, a thread each. A large one (the five-men endings) is solved with
// all threads at once: each pass and each level is cut into ranges of indices that the threads
// take in turn. Within a level the positions it marks depend only on the entries of the levels
// before (a win needs a child lost in d - 1, a loss children won in at most d - 1, and what this
// level marks is neither), so the order in which threads get to them changes nothing: a slot is
// claimed by a compare-and-swap from a draw, and the tables come out the same as with one thread.
//
// Entries are 16 bits (tb_entry_t), in memory as in the files (format.h).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "format.h"
#include "moves.h"
#include "platform/platform.h"
#include "tablebase.h"

namespace {

// An ending's entries, a vector for each side to move, empty while that side is not in memory:
// an ending whose moves lead into another needs only the side to move there.
struct table_t {
    std::vector<uint16_t> side[2]; // White to move, Black to move
    bool ready = false;            // solved, or its file kept
    bool wanted = false;
};
table_t tables[TB_ENDINGS_MAX];

// The memory the generator holds: the entries of the tables in memory and the scratch of a
// table read back, counted as they are taken and given back, against the limit of --memory.
std::atomic<int64_t> memory_in_use{0};
std::atomic<int64_t> memory_peak{0};

void count_memory(int64_t bytes) {
    const int64_t now = memory_in_use.fetch_add(bytes) + bytes;
    int64_t peak = memory_peak.load();
    while (now > peak && !memory_peak.compare_exchange_weak(peak, now)) {}
}

// A side to move of an ending taken into memory, every entry set to fill.
void take(int ending, int side, uint16_t fill) {
    std::vector<uint16_t>& entries = tables[ending].side[side];
    if (!entries.empty()) return;
    entries.assign(tb_endings[ending].size, fill);
    count_memory(int64_t(2 * tb_endings[ending].size));
}

// The sides of an ending in memory, as bits: 1 White to move, 2 Black.
int sides_in_memory(int ending) {
    return int(!tables[ending].side[0].empty()) | int(!tables[ending].side[1].empty()) << 1;
}

void let_go(int ending, int sides) {
    for (int side = 0; side < 2; side++)
        if (sides >> side & 1 && !tables[ending].side[side].empty()) {
            tables[ending].side[side].clear();
            tables[ending].side[side].shrink_to_fit();
            count_memory(-int64_t(2 * tb_endings[ending].size));
        }
}

// Every entry goes through an atomic view: the threads of one ending read and claim entries of
// one another's ranges. A side that is not in memory here is a fault in what was read for an
// ending, which no answer may hide.
std::atomic_ref<uint16_t> entry_at(const tb_place_t& place) {
    std::vector<uint16_t>& entries = tables[place.ending].side[place.side];
    if (entries.empty()) {
        std::fprintf(stderr, "make_tablebases: %s with %s to move is not in memory\n",
                     tb_endings[place.ending].name, place.side == 0 ? "White" : "Black");
        std::abort();
    }
    return std::atomic_ref<uint16_t>(entries[place.index]);
}

uint16_t load(uint16_t& entry) {
    return std::atomic_ref<uint16_t>(entry).load(std::memory_order_relaxed);
}

// The entry of any position of a solved ending or of the one being solved.
uint16_t value_of(const tb_position_t& p) {
    tb_place_t place;
    if (!tb_locate(p, place)) return TB_ENTRY_NONE;
    if (place.ending < 0) return TB_ENTRY_DRAW;
    return entry_at(place).load(std::memory_order_relaxed);
}

// The positions one move of the side not to move before p, without captures and promotions
// (those come from other endings): each man stepped back to an empty square it came from.
template <typename Visit> void predecessors(const tb_position_t& p, Visit visit) {
    const int them = 1 - p.side;
    const uint64_t occupied = tb_occupied(p);
    auto emit = [&](int mover, int from) {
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
        const int back = them == 0 ? -8 : 8;
        const int rank = to >> 3;
        // A single step from the rank behind (never from the first rank), a double step from
        // the start rank over an empty square.
        if ((them == 0 && rank >= 2) || (them == 1 && rank <= 5)) emit(i, to + back);
        if ((them == 0 && rank == 3) || (them == 1 && rank == 4))
            if (!(occupied >> (to + back) & 1)) emit(i, to + 2 * back);
    }
}

// While an ending is solved, an entry not yet decided carries what the moves that leave the
// ending are worth, so that the levels need neither a second table nor the endings those moves
// lead into: 0 when there are none, else UNDECIDED plus the level at which one of them wins (odd)
// or at which every one of them has lost (even), or DRAWN_EXIT when one of them draws and none
// wins. Distances stay far below 2^15 (five men mate within 254 plies), so no decided entry
// looks like one of these; when the levels are done, every entry still undecided is a draw. A
// winning exit makes the others irrelevant: no position with a move to a lost one is ever lost.
constexpr uint16_t UNDECIDED = 0x8000;
constexpr uint16_t DRAWN_EXIT = 0x7FFE;
constexpr int LEVEL_MAX = 0x7FF0;

bool undecided(uint16_t entry) {
    return entry == TB_ENTRY_DRAW || (entry >= UNDECIDED && entry != TB_ENTRY_NONE);
}

// The order in which what the exits say overrides: none, losses by their level (the longest
// counts), a draw, wins by their level (the shortest counts).
uint32_t exit_rank(uint16_t entry) {
    if (entry == TB_ENTRY_DRAW) return 0;
    const uint32_t level = entry & ~UNDECIDED;
    if (level == DRAWN_EXIT) return UNDECIDED;
    return level % 2 == 0 ? level : 2 * uint32_t(UNDECIDED) - level;
}

// Whether p, not yet decided with exits as its entry says, has moves and every one of them leads
// to a win for the opponent in at most distance plies.
bool all_moves_lose(const tb_position_t& p, uint16_t exits, int distance) {
    int n = 0;
    if (exits != TB_ENTRY_DRAW) {
        const int level = exits & ~UNDECIDED;
        if (level == DRAWN_EXIT || level % 2 == 1 || level > distance + 1) return false;
        n++;
    }
    bool all = tb_for_each_move(p, [&](const tb_position_t& child, bool leaves) {
        if (leaves) return true;
        const uint16_t entry = value_of(child);
        if (entry == TB_ENTRY_NONE) return true;
        n++;
        int d = entry - 1;
        return entry != TB_ENTRY_DRAW && entry < UNDECIDED && d % 2 == 1 && d <= distance;
    });
    return all && n > 0;
}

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

// What a table in memory holds: its positions, how many are won, lost and drawn, the longest
// win.
solve_figures_t figures_of(int ending, int threads) {
    const uint64_t size = tb_endings[ending].size;
    const std::vector<uint16_t>* sides = tables[ending].side;
    std::vector<solve_figures_t> parts(size_t(threads), solve_figures_t{});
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

// The sides of the endings that an ending's captures and promotions lead into, as bits for each
// ending (1 White to move, 2 Black): all of them, or those of one group of a first pass made in
// groups.
struct needs_t {
    int sides[TB_ENDINGS_MAX] = {};
};

// Whether a side to move of p has a pawn one step from promotion: the only moves into another
// ending of as many men.
bool may_promote(const tb_position_t& p) {
    for (int i = 0; i < p.count; i++)
        if (p.colour[i] == p.side && p.type[i] == TB_PAWN &&
            p.square[i] >> 3 == (p.side == 0 ? 6 : 1))
            return true;
    return false;
}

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

// Solves an ending. Its first pass looks into the endings its captures and promotions lead to a
// group at a time (groups[0] first), bring(g) having brought group g into memory: an ending
// with a pawn on each side leads into eight endings of five men, more than memory holds at once
// beside it. What each exit is worth goes into the entry it leaves from, merged over the groups
// (exit_rank), and the legal moves into endings of another group are told by the rules. The
// levels then need none of them. False when a group cannot be brought in.
bool solve(int ending, int threads, const std::vector<needs_t>& groups,
           const std::function<bool(size_t)>& bring, solve_figures_t& figures) {
    const tb_ending_t& e = tb_endings[ending];
    const uint64_t size = e.size;
    std::vector<uint16_t>* sides = tables[ending].side;
    take(ending, 0, TB_ENTRY_DRAW);
    take(ending, 1, TB_ENTRY_DRAW);
    auto slot_of = [&](uint64_t at) -> uint16_t& {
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
                if (entry == TB_ENTRY_NONE || (g > 0 && !undecided(entry))) continue;
                tb_position_t p = tb_decode(ending, int(at / size), at % size);
                if (promotions_only && !may_promote(p)) continue;
                int n = 0, win = 0, loss = 0;
                bool drawn_exit = false, any_exit = false;
                const bool elsewhere =
                    group_moves(p, members, g == 0, [&](uint16_t value, bool leaves) {
                        n++;
                        if (!leaves) return;
                        any_exit = true;
                        int d = value - 1;
                        if (value == TB_ENTRY_DRAW)
                            drawn_exit = true;
                        else if (d % 2 == 0)
                            win = win == 0 ? d + 1 : std::min(win, d + 1);
                        else
                            loss = std::max(loss, d + 1);
                    });
                if (g == 0 && n == 0 && !elsewhere) {
                    if (tb_in_check(p))
                        std::atomic_ref<uint16_t>(slot_of(at)).store(1, std::memory_order_relaxed);
                    continue;
                }
                if (!any_exit) continue;
                const int exit = win > 0 ? win : drawn_exit ? DRAWN_EXIT : loss;
                const uint16_t coded = uint16_t(UNDECIDED | exit);
                if (exit_rank(coded) > exit_rank(entry))
                    std::atomic_ref<uint16_t>(slot_of(at)).store(coded, std::memory_order_relaxed);
            }
        });
    }
    parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int worker) {
        int& last = last_exits[size_t(worker)];
        for (uint64_t at = begin; at < end; at++) {
            const uint16_t entry = slot_of(at);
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
        const bool winning = level % 2 == 1;
        const uint16_t previous = uint16_t(level);    // entry of distance level - 1
        const uint16_t current = uint16_t(level + 1); // entry of distance level
        const uint16_t exits_now = uint16_t(UNDECIDED | level);
        std::fill(marks.begin(), marks.end(), 0);
        auto claim = [&](std::atomic_ref<uint16_t> slot, const tb_position_t& p, int worker) {
            uint16_t expected = slot.load(std::memory_order_relaxed);
            if (!undecided(expected)) return;
            if (!winning && !all_moves_lose(p, expected, level - 1)) return;
            if (slot.compare_exchange_strong(expected, current, std::memory_order_relaxed))
                marks[size_t(worker)]++;
        };
        parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int worker) {
            for (uint64_t at = begin; at < end; at++) {
                const uint16_t entry = load(slot_of(at));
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
        if (marked == 0 && level > last_exit) break;
    }
    // What is still undecided is a draw.
    parallel_for(threads, 2 * size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
        for (uint64_t at = begin; at < end; at++)
            if (undecided(slot_of(at))) slot_of(at) = TB_ENTRY_DRAW;
    });

    figures = figures_of(ending, threads);
    return true;
}

// Puts a file written under another name (the partial one) in place of the named one: every file
// the generator writes goes out this way, so that no reader ever sees half of one. The rename
// replaces an older file of that name on every system we build for (MinGW's with MoveFileEx).
// Where the old file still stands in the way (a rename built on the Windows C library's refuses
// to replace one), it is removed and the rename tried again; a file that cannot be removed either,
// such as a library a running engine has loaded, is the caller's error. The partial file does not
// outlive a failure.
bool replace_file(const std::filesystem::path& partial, const std::filesystem::path& name,
                  std::error_code& error) {
    std::filesystem::rename(partial, name, error);
    std::error_code other;
    if (error && !std::filesystem::is_directory(std::filesystem::symlink_status(name, other)) &&
        std::filesystem::remove(name, other))
        std::filesystem::rename(partial, name, error);
    if (error) std::filesystem::remove(partial, other);
    return !error;
}

bool write_table(const char* directory, int ending) {
    char name[4096];
    if (!tb_file_name(name, sizeof name, directory, ending)) return false;
    std::string partial = std::string(name) + ".part";
    std::error_code error;
    if (!tb_store(partial.c_str(), ending, tables[ending].side[0].data(),
                  tables[ending].side[1].data())) {
        std::filesystem::remove(partial, error);
        return false;
    }
    return replace_file(partial, name, error);
}

// The endings that moves of the sides to move given (bits: 1 White, 2 Black) lead into out of an
// ending, a capture, a promotion or both at once (a pawn that takes on the last rank): needs[child]
// gains the sides to move there. After a move the other side is to move, which is the mover's
// own side in a table that sees the men with the colours swapped.
void leaving_sides(int ending, int sides, int needs[TB_ENDINGS_MAX]) {
    const tb_ending_t& e = tb_endings[ending];
    for (int mover = 0; mover < 2; mover++) {
        if (!(sides >> mover & 1)) continue;
        for (int taken = -1; taken < e.count; taken++) {
            if (taken >= 0 && e.colour[taken] == mover) continue;
            for (int pawn = -1; pawn < e.count; pawn++) {
                if (pawn == taken || (pawn < 0 && taken < 0)) continue;
                if (pawn >= 0 && (e.type[pawn] != TB_PAWN || e.colour[pawn] != mover)) continue;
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
                    if (child >= 0) needs[child] |= 1 << (swapped ? mover : 1 - mover);
                }
            }
        }
    }
}

// The endings a capture, a promotion or both at once in an ending lead to.
std::vector<int> children_of(int ending) {
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 3, needs);
    std::vector<int> children;
    for (int child = 0; child < tb_ending_count; child++)
        if (needs[child] != 0) children.push_back(child);
    return children;
}

// What bringing sides of an ending (bits) into memory takes, as load_sides does it: stays, the
// bytes of the sides it keeps; peak, the most it holds at once on the way, stays included.
// Counted as if none of it were in memory before, and, for a file not written yet, as if it left
// out a side asked for, the costlier case.
struct cost_t {
    int64_t stays = 0, peak = 0;
};

cost_t load_cost(const char* directory, int ending, int sides) {
    if (sides == 0) return {};
    const uint64_t size = tb_endings[ending].size;
    const int64_t side_bytes = int64_t(2 * size);
    const int64_t index_bytes = int64_t(tb_file_index_size(uint32_t(size / TB_BLOCK_ENTRIES + 2)));
    // Both sides, read as one before they are copied apart.
    if (tb_endings[ending].count < TB_MEN_MAX)
        return {2 * side_bytes, 4 * side_bytes + index_bytes};
    int held = sides == 1 ? 1 : 0;
    char name[4096];
    tb_file_info_t info;
    if (tb_file_name(name, sizeof name, directory, ending) && tb_file_info(name, ending, info))
        held = info.held;
    const int asked = (sides & 1) + (sides >> 1 & 1);
    const cost_t cost{asked * side_bytes, asked * side_bytes + index_bytes};
    if (!(sides >> (1 - held) & 1)) return cost;
    // The held side and the side solved again from its moves, beside the sides those lead to,
    // at the least one of them at a time.
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 1 << (1 - held), needs);
    const int64_t both = 2 * side_bytes + index_bytes;
    int64_t peak = both;
    for (int child = 0; child < tb_ending_count; child++)
        peak = std::max(peak, both + load_cost(directory, child, needs[child]).peak);
    return {cost.stays, peak};
}

// Memory that the generator holds beyond what it counts: the program, its threads' stacks and
// the heap's own.
constexpr int64_t MEMORY_RESERVE = 32 * (int64_t(1) << 20);
int64_t memory_limit = 4096 * (int64_t(1) << 20); // --memory, in bytes

// An ending's own two sides while it is solved, and the blocks it is coded into when written
// (a file of fewer than five men first puts its two sides together).
int64_t own_bytes(int ending) { return int64_t(4 * tb_endings[ending].size); }
int64_t write_bytes(int ending) {
    const int64_t size = int64_t(tb_endings[ending].size);
    return tb_endings[ending].count < TB_MEN_MAX ? 5 * size : size;
}

// Groups of the sides of endings that units names, with what bringing each in takes, in the
// order given: each group within room, as it is brought in, the sides of the group before let go.
std::vector<needs_t> pack(const std::vector<std::pair<cost_t, int>>& units, const int needs[],
                          int64_t room) {
    std::vector<needs_t> groups(1);
    int64_t stays = 0;
    for (const auto& [cost, child] : units) {
        if (stays > 0 && stays + cost.peak > room) {
            groups.emplace_back();
            stays = 0;
        }
        groups.back().sides[child] = needs[child];
        stays += cost.stays;
    }
    return groups;
}

// The sides of the endings that needs names, each with what bringing it in takes, the costliest
// first, while little else of them is in memory.
std::vector<std::pair<cost_t, int>> units_of(const char* directory, const int needs[]) {
    std::vector<std::pair<cost_t, int>> units;
    for (int child = 0; child < tb_ending_count; child++)
        if (needs[child] != 0) units.emplace_back(load_cost(directory, child, needs[child]), child);
    std::stable_sort(units.begin(), units.end(),
                     [](const auto& a, const auto& b) { return a.first.peak > b.first.peak; });
    return units;
}

// Brings sides to move of an ending (bits) into memory from the file an earlier run wrote, when
// it checks out; false when it does not, with what was in memory before left as it was. The
// side that a five-men file leaves out is solved again from its moves, each a step into the side
// held or into an ending of fewer men or pawns: the sides those lead to are read first when they
// are not in memory (and let go after), and the whole must then match the checksum of the
// entries as they were solved. The side held is let go after that too, unless it was asked for.
bool load_sides(const char* directory, int ending, int sides, int threads) {
    table_t& table = tables[ending];
    const int missing = sides & ~sides_in_memory(ending);
    if (missing == 0) return true;
    char name[4096];
    tb_file_info_t info;
    if (!tb_file_name(name, sizeof name, directory, ending) || !tb_file_info(name, ending, info))
        return false;
    const uint64_t size = tb_endings[ending].size;
    // Its block index is read whole before the blocks.
    const int64_t file_bytes = int64_t(tb_file_index_size(info.block_count));
    if (info.held == TB_BOTH_SIDES) {
        count_memory(file_bytes + int64_t(4 * size));
        std::vector<tb_entry_t> both(2 * size);
        const bool ok = tb_load_held(name, ending, both.data(), info);
        count_memory(-file_bytes);
        if (ok)
            for (int side = 0; side < 2; side++)
                if (table.side[side].empty()) {
                    take(ending, side, TB_ENTRY_DRAW);
                    std::copy(both.begin() + int64_t(side * size),
                              both.begin() + int64_t((side + 1) * size), table.side[side].begin());
                }
        both = {};
        count_memory(-int64_t(4 * size));
        return ok;
    }
    const int held = info.held, other = 1 - held;
    const bool held_was_in = !table.side[held].empty();
    if (!held_was_in) {
        take(ending, held, TB_ENTRY_DRAW);
        count_memory(file_bytes);
        const bool ok = tb_load_held(name, ending, table.side[held].data(), info);
        count_memory(-file_bytes);
        if (!ok) {
            let_go(ending, 1 << held);
            return false;
        }
        tb_entry_t* entries = table.side[held].data();
        parallel_for(threads, size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
            tb_mark_no_positions(ending, held, entries + begin, end - begin, begin);
        });
    }
    if (!(missing >> other & 1)) return true;
    // The side left out, solved again from its moves: a group at a time of the sides they lead
    // to, within the room the limit leaves, the best of each entry so far kept in it (UNDECIDED
    // while only the moves of groups still to come are legal).
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 1 << other, needs);
    for (int child = 0; child < tb_ending_count; child++) needs[child] &= ~sides_in_memory(child);
    take(ending, other, TB_ENTRY_DRAW);
    std::vector<uint16_t>& entries = table.side[other];
    const std::vector<needs_t> groups = pack(units_of(directory, needs), needs,
                                             memory_limit - MEMORY_RESERVE - memory_in_use.load());
    bool ok = true;
    for (size_t g = 0; ok && g < groups.size(); g++) {
        std::vector<std::pair<int, int>> read;
        for (int child = 0; ok && child < tb_ending_count; child++) {
            const int more = groups[g].sides[child] & ~sides_in_memory(child);
            if (more == 0) continue;
            ok = load_sides(directory, child, more, threads);
            if (ok) read.emplace_back(child, more);
        }
        if (ok) {
            needs_t members = groups[g];
            for (int child = 0; child < tb_ending_count; child++)
                members.sides[child] |= sides_in_memory(child) & (g == 0 ? 3 : 0);
            bool promotions_only = g > 0;
            for (int child = 0; child < tb_ending_count; child++)
                if (groups[g].sides[child] != 0 &&
                    tb_endings[child].count != tb_endings[ending].count)
                    promotions_only = false;
            parallel_for(threads, size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
                for (uint64_t index = begin; index < end; index++) {
                    if (g == 0 && !tb_index_is_position(ending, other, index)) {
                        entries[index] = TB_ENTRY_NONE;
                        continue;
                    }
                    const uint16_t so_far = entries[index];
                    if (g > 0 && (so_far == TB_ENTRY_NONE)) continue;
                    const tb_position_t p = tb_decode(ending, other, index);
                    if (promotions_only && !may_promote(p)) continue;
                    tb_best_t best;
                    if (g > 0 && so_far != UNDECIDED) {
                        if (so_far == TB_ENTRY_DRAW)
                            best.draw = true;
                        else if ((so_far - 1) % 2 == 1)
                            best.win = so_far - 1;
                        else
                            best.loss = so_far - 1;
                    }
                    bool added = false;
                    const bool elsewhere =
                        group_moves(p, members.sides, g == 0, [&](uint16_t entry, bool) {
                            best.add(entry);
                            added = true;
                        });
                    if (g == 0)
                        entries[index] =
                            !added && elsewhere ? UNDECIDED : best.entry(tb_in_check(p));
                    else if (added)
                        entries[index] = best.entry(false);
                }
            });
        }
        for (auto [child, more] : read) let_go(child, more);
    }
    if (ok) {
        const uint64_t white = tb_entries_checksum(table.side[0].data(), size);
        ok = tb_entries_checksum(table.side[1].data(), size, white) == info.checksum;
    }
    if (!ok) let_go(ending, 1 << other);
    if (!(sides >> held & 1) && !held_was_in) let_go(ending, 1 << held);
    return ok;
}

// The first pass of an ending in groups of the sides its moves lead to, each group within the
// room that the limit leaves beside the ending's own sides; least gets the memory that the
// ending needs at the least (its own sides beside the costliest of those sides, or beside its
// file being coded). The costliest go first in a group, while little else of it is in memory.
std::vector<needs_t> plan_groups(const char* directory, int ending, int64_t& least) {
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 3, needs);
    const std::vector<std::pair<cost_t, int>> units = units_of(directory, needs);
    const int64_t costliest =
        std::max(write_bytes(ending), units.empty() ? 0 : units.front().first.peak);
    least = MEMORY_RESERVE + own_bytes(ending) + costliest;
    return pack(units, needs, memory_limit - MEMORY_RESERVE - own_bytes(ending));
}

// Lets go of sides in memory, the largest first, until extra more bytes fit within the limit:
// none of the ending being solved nor of the endings of keep, the group being brought in. A
// side let go is read back from its file when it is needed again.
void make_room(int ending, const needs_t& keep, int64_t extra) {
    std::vector<std::pair<uint64_t, int>> candidates;
    for (int other = 0; other < tb_ending_count; other++)
        if (other != ending && (sides_in_memory(other) & ~keep.sides[other]) != 0)
            candidates.emplace_back(tb_endings[other].size, other);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto [_, other] : candidates) {
        if (memory_in_use + extra + MEMORY_RESERVE <= memory_limit) return;
        let_go(other, sides_in_memory(other) & ~keep.sides[other]);
    }
}

// Whether the file an earlier run wrote for an ending checks out, so that it is kept. Read whole,
// it is checked against the checksum of all its entries; the endings of fewer than five men
// always are, and stay in memory, since they are small. A five-men file holds one side, and
// the whole of it would be the other side solved again from the endings below: otherwise its
// header, block index and blocks are checked here, and the rest when a later ending reads it.
bool file_checks_out(const char* directory, int ending, bool whole, int threads) {
    if (whole || tb_endings[ending].count < TB_MEN_MAX)
        return load_sides(directory, ending, 3, threads);
    char name[4096];
    tb_file_info_t info;
    return tb_file_name(name, sizeof name, directory, ending) && tb_file_check(name, ending, info);
}

// Marks an ending and every ending a capture or a promotion in it leads to.
void want(int ending) {
    if (ending < 0 || tables[ending].wanted) return;
    tables[ending].wanted = true;
    for (int child : children_of(ending)) want(child);
}

int stage_of(int ending) {
    const tb_ending_t& e = tb_endings[ending];
    int pawns = 0;
    for (int i = 0; i < e.count; i++) pawns += e.type[i] == TB_PAWN;
    return e.count * 3 + pawns;
}

// The placement and side to move of a FEN's first two fields; false for more than five men or
// anything that is not a board.
bool position_of_fen(const char* fen, tb_position_t& p) {
    p = {};
    int kings = 0, rank = 7, file = 0;
    const char* c = fen;
    for (; *c != 0 && *c != ' '; c++) {
        if (*c == '/') {
            rank--;
            file = 0;
            continue;
        }
        if (*c >= '1' && *c <= '8') {
            file += *c - '0';
            continue;
        }
        const char* letters = "QRBNPKqrbnpk";
        const char* found = std::strchr(letters, *c);
        if (found == nullptr || rank < 0 || file > 7) return false;
        const int square = rank * 8 + file++;
        int index = int(found - letters);
        int colour = index / 6, type = index % 6;
        if (type == TB_KING) {
            p.king[colour] = square;
            kings |= 1 << colour;
        } else {
            if (p.count == TB_MEN_MAX) return false;
            p.colour[p.count] = colour;
            p.type[p.count] = type;
            p.square[p.count++] = square;
        }
    }
    p.side = c[0] == ' ' && c[1] == 'b' ? 1 : 0;
    return kings == 3;
}

int probe_command(const char* directory, const char* fen) {
    tb_position_t p;
    tb_place_t place;
    if (!position_of_fen(fen, p) || !tb_locate(p, place)) return 99999;
    if (place.ending < 0) return 0;
    // Each side of an ending is read once for all the positions asked about, and one that cannot
    // be read is not tried again: reading starts by making room for the whole side.
    static bool unreadable[TB_ENDINGS_MAX][2];
    if (unreadable[place.ending][place.side]) return 99999;
    if (!load_sides(directory, place.ending, 1 << place.side,
                    int(std::max(1u, std::thread::hardware_concurrency())))) {
        unreadable[place.ending][place.side] = true;
        return 99999;
    }
    const uint16_t entry = entry_at(place).load(std::memory_order_relaxed);
    return entry == TB_ENTRY_NONE ? 99999 : tb_score(entry);
}

// On standard error after a wrong command line; on standard output, with what each part means,
// when the user asks with --help.
void usage(FILE* out = stderr) {
    std::fprintf(
        out, "usage: make_tablebases [--threads N] [--men 3..5] [--memory MB] [--library FILE] "
             "DIRECTORY [ENDING ...]\n       make_tablebases --probe DIRECTORY FEN [FEN ...]\n");
    if (out == stderr) return;
    std::fprintf(
        out,
        "\nSolves every ending of up to --men men (5, the default: hours and up to --memory MB,\n"
        "4096 by default), or the ENDINGs named (KQKR, kbnk, ...) and those their captures and\n"
        "promotions lead to, into DIRECTORY, one file an ending; files already there that check\n"
        "out are kept, so a stopped run goes on where it was. --threads sets the threads (all the\n"
        "cores by default); --library FILE copies the probing library into DIRECTORY, the folder\n"
        "the engine's \"Bitbases Path\" then names (with its trailing slash).\n"
        "\n--probe prints what DIRECTORY's files say of each position, a line each, from the side\n"
        "to move's view: 0 a draw, 30000 - d a win with mate in d plies, -(30000 - d) a loss,\n"
        "99999 unknown (the ending missing or damaged). With FEN \"-\" the positions are read\n"
        "from standard input, a line each.\n");
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    tb_init();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--probe") == 0) {
        std::string directory = argv[2];
        if (directory.back() != '/' && directory.back() != '\\') directory += '/';
        if (argc == 4 && std::strcmp(argv[3], "-") == 0) {
            char line[256];
            while (std::fgets(line, sizeof line, stdin) != nullptr)
                std::printf("%d\n", probe_command(directory.c_str(), line));
            return 0;
        }
        for (int i = 3; i < argc; i++)
            std::printf("%d\n", probe_command(directory.c_str(), argv[i]));
        return 0;
    }
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int men = 2 + TB_MEN_MAX;
    const char* library = nullptr;
    std::string directory;
    std::vector<int> named;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            threads = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--memory") == 0 && i + 1 < argc) {
            const long long mb = std::atoll(argv[++i]);
            if (mb < 1) {
                usage();
                return 2;
            }
            memory_limit = int64_t(mb) << 20;
        } else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            library = argv[++i];
        } else if (std::strcmp(argv[i], "--men") == 0 && i + 1 < argc) {
            men = std::atoi(argv[++i]);
            if (men < 3 || men > 2 + TB_MEN_MAX) {
                usage();
                return 2;
            }
        } else if (argv[i][0] == '-') {
            usage();
            return 2;
        } else if (directory.empty()) {
            directory = argv[i];
        } else {
            int ending = tb_ending_find(argv[i]);
            if (ending < 0) {
                std::fprintf(stderr, "make_tablebases: no ending \"%s\" of up to five men\n",
                             argv[i]);
                return 2;
            }
            named.push_back(ending);
        }
    }
    if (directory.empty()) {
        usage();
        return 2;
    }
    // The folder is named as "Bitbases Path" names it, with its trailing separator.
    if (directory.back() != '/' && directory.back() != '\\') directory += '/';
    // A kept five-men file of an ending named is read back whole, for its figures; the others
    // are read only when an ending to solve leads into them, so that a long run resumes at once.
    std::vector<bool> read_whole(size_t(tb_ending_count), false);
    for (int ending : named) read_whole[size_t(ending)] = true;
    // Without endings named, every ending of up to --men men (all of them by default).
    if (named.empty())
        for (int ending = 0; ending < tb_ending_count; ending++)
            if (2 + tb_endings[ending].count <= men) named.push_back(ending);
    for (int ending : named) want(ending);
    // A limit too small for an ending to solve stops the run before anything is solved or
    // written. The files already there count as they are.
    int costliest = -1;
    int64_t most = 0;
    for (int ending = 0; ending < tb_ending_count; ending++) {
        char name[4096];
        tb_file_info_t info;
        if (!tables[ending].wanted || (tb_file_name(name, sizeof name, directory.c_str(), ending) &&
                                       tb_file_info(name, ending, info)))
            continue;
        int64_t least = 0;
        plan_groups(directory.c_str(), ending, least);
        if (least > most) {
            most = least;
            costliest = ending;
        }
    }
    if (most > memory_limit) {
        std::fprintf(
            stderr,
            "make_tablebases: %s needs at least %lld MB of memory, more than --memory %lld "
            "MB\n",
            tb_endings[costliest].name, (long long)((most >> 20) + 1),
            (long long)(memory_limit >> 20));
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) {
        std::fprintf(stderr, "make_tablebases: cannot create %s\n", directory.c_str());
        return 1;
    }

    auto start = std::chrono::steady_clock::now();
    // Progress: the endings done of all wanted, and the time left at the rate (positions per
    // second of the run's time, since small endings are solved side by side) of the ones solved
    // so far. Kept files count as done, at no cost.
    int total = 0, done = 0;
    uint64_t positions_left = 0, positions_solved = 0;
    for (int ending = 0; ending < tb_ending_count; ending++)
        if (tables[ending].wanted) {
            total++;
            positions_left += 2 * tb_endings[ending].size;
        }
    std::mutex report_lock;
    // seconds < 0 for a kept file: it counts as done, and its time is no measure of the rate;
    // figures null for a kept file not read.
    auto report = [&](int ending, const solve_figures_t* f, double seconds, size_t groups = 1) {
        std::lock_guard<std::mutex> lock(report_lock);
        const uint64_t size = 2 * tb_endings[ending].size;
        positions_left -= size;
        if (seconds >= 0) positions_solved += size;
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double left =
            positions_solved == 0 ? 0 : double(positions_left) * elapsed / double(positions_solved);
        // The memory in use: the most the generator held since the line before, the program
        // and heap beside its tables included.
        const long long in_use =
            (memory_peak.exchange(memory_in_use.load()) + MEMORY_RESERVE) >> 20;
        char took[32] = "kept";
        if (seconds >= 0) std::snprintf(took, sizeof took, "%.1f s", seconds);
        // A first pass made in groups, when the limit held fewer of the endings it leads to.
        char grouped[48] = "";
        if (groups > 1)
            std::snprintf(grouped, sizeof grouped, ", first pass in %d groups", int(groups));
        if (f == nullptr)
            std::printf("%-6s kept, its blocks checked  (%d of %d, about %.0f s left, %lld MB in "
                        "use)\n",
                        tb_endings[ending].name, ++done, total, left, in_use);
        else
            std::printf(
                "%-6s %10llu positions  %10llu won  %10llu lost  %10llu drawn  "
                "longest win %3d plies, loss %3d plies  %s  (%d of %d, about %.0f s left, %lld MB "
                "in use%s)\n",
                tb_endings[ending].name, (unsigned long long)f->positions,
                (unsigned long long)f->wins, (unsigned long long)f->losses,
                (unsigned long long)f->draws, f->longest_win, f->longest_loss, took, ++done, total,
                left, in_use, grouped);
        std::fflush(stdout);
    };
    std::atomic<bool> failed{false};
    // Solves an ending, its first pass in groups, and writes its file; false, with the
    // message, when what its moves lead to cannot be read back.
    auto run = [&](int ending, int inner_threads, const std::vector<needs_t>& groups,
                   const std::function<bool(size_t)>& bring) {
        auto begin = std::chrono::steady_clock::now();
        solve_figures_t f;
        if (!solve(ending, inner_threads, groups, bring, f)) {
            failed = true;
            return;
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (groups.size() > 1) make_room(ending, needs_t{}, write_bytes(ending));
        count_memory(write_bytes(ending));
        const bool written = write_table(directory.c_str(), ending);
        count_memory(-write_bytes(ending));
        if (!written) {
            std::fprintf(stderr, "make_tablebases: cannot write %s in %s\n",
                         tb_endings[ending].name, directory.c_str());
            failed = true;
        }
        report(ending, &f, seconds, groups.size());
        tables[ending].ready = true;
    };
    // Brings in the sides of the endings that an ending to solve leads into; false, with the
    // message, when one of them cannot be read back. Sides solved again from their moves come
    // first, while little else is in memory.
    auto bring_in = [&](const int needs[TB_ENDINGS_MAX]) -> bool {
        std::vector<std::pair<int, int>> order;
        for (int child = 0; child < tb_ending_count; child++) {
            const int more = needs[child] & ~sides_in_memory(child);
            if (more == 0) continue;
            char name[4096];
            tb_file_info_t info;
            const bool solved_again = tb_file_name(name, sizeof name, directory.c_str(), child) &&
                                      tb_file_info(name, child, info) &&
                                      info.held != TB_BOTH_SIDES && (more & ~(1 << info.held)) != 0;
            order.emplace_back(solved_again ? 0 : 1, child);
        }
        std::stable_sort(order.begin(), order.end());
        for (auto [_, child] : order)
            if (!load_sides(directory.c_str(), child, needs[child], threads)) {
                std::fprintf(stderr, "make_tablebases: cannot read %s back from %s\n",
                             tb_endings[child].name, directory.c_str());
                return false;
            }
        return true;
    };
    // Stage by stage: the endings of a stage lead only to those of earlier stages, so they are
    // solved side by side, the largest first. A large ending takes all the threads to itself,
    // the small ones a thread each: spread over threads, a small one would spend its time
    // starting them.
    constexpr uint64_t LARGE = uint64_t(1) << 24; // entries per side: the five-men endings
    for (int stage = 0; stage <= 3 * TB_MEN_MAX + TB_MEN_MAX; stage++) {
        std::vector<int> work;
        for (int ending = 0; ending < tb_ending_count; ending++)
            if (tables[ending].wanted && stage_of(ending) == stage) work.push_back(ending);
        std::stable_sort(work.begin(), work.end(),
                         [](int a, int b) { return tb_endings[a].size > tb_endings[b].size; });
        // Files of an earlier run that check out are kept.
        std::vector<int> to_solve;
        for (int ending : work) {
            const bool whole = read_whole[size_t(ending)] || tb_endings[ending].size < LARGE;
            if (!file_checks_out(directory.c_str(), ending, whole, threads)) {
                to_solve.push_back(ending);
                continue;
            }
            if (whole) {
                const solve_figures_t f = figures_of(ending, threads);
                report(ending, &f, -1);
            } else
                report(ending, nullptr, -1);
            tables[ending].ready = true;
        }
        // A large ending has in memory only the sides of the large endings that its moves lead
        // to, read back from their files when they were let go: all five-men endings without
        // pawns, which the endings with one pawn lead to, would take 29 GB with both sides. When
        // they do not fit beside it within the limit, its first pass takes them a group at a
        // time, letting go of what the group before brought in.
        auto solve_alone = [&](int ending) {
            int needs[TB_ENDINGS_MAX] = {};
            leaving_sides(ending, 3, needs);
            for (int other = 0; other < tb_ending_count; other++)
                if (tb_endings[other].size >= LARGE)
                    let_go(other, sides_in_memory(other) & ~needs[other]);
            int64_t least = 0;
            const std::vector<needs_t> groups = plan_groups(directory.c_str(), ending, least);
            if (least > memory_limit) {
                std::fprintf(stderr,
                             "make_tablebases: %s needs at least %lld MB of memory, more than "
                             "--memory %lld MB\n",
                             tb_endings[ending].name, (long long)((least >> 20) + 1),
                             (long long)(memory_limit >> 20));
                failed = true;
                return;
            }
            // What bringing a group in takes beyond what is in memory.
            auto group_bytes = [&](size_t g) {
                int64_t bytes = 0;
                for (int child = 0; child < tb_ending_count; child++)
                    bytes += load_cost(directory.c_str(), child,
                                       groups[g].sides[child] & ~sides_in_memory(child))
                                 .peak;
                return bytes;
            };
            make_room(ending, groups[0], own_bytes(ending) + group_bytes(0));
            run(ending, threads, groups, [&](size_t g) {
                if (g > 0) make_room(ending, groups[g], group_bytes(g));
                return bring_in(groups[g].sides);
            });
        };
        size_t first_small = 0;
        for (; first_small < to_solve.size() && tb_endings[to_solve[first_small]].size >= LARGE;
             first_small++) {
            solve_alone(to_solve[first_small]);
            if (failed) return 1;
        }
        // The small ones side by side when they fit at once, with all they lead to; else one
        // after another, each with all the threads.
        needs_t small;
        int64_t together = 0;
        for (size_t k = first_small; k < to_solve.size(); k++) {
            leaving_sides(to_solve[k], 3, small.sides);
            together += own_bytes(to_solve[k]) + write_bytes(to_solve[k]);
        }
        for (int child = 0; child < tb_ending_count; child++)
            together += load_cost(directory.c_str(), child, small.sides[child]).peak;
        if (memory_in_use + together + MEMORY_RESERVE > memory_limit) {
            for (size_t k = first_small; k < to_solve.size(); k++) {
                solve_alone(to_solve[k]);
                if (failed) return 1;
            }
            first_small = to_solve.size();
        } else if (!bring_in(small.sides))
            return 1;
        const std::vector<needs_t> all_in_memory(1, small);
        auto nothing_to_bring = [](size_t) { return true; };
        std::atomic<size_t> next{first_small};
        auto worker = [&]() {
            for (size_t k = next++; k < to_solve.size(); k = next++)
                run(to_solve[k], 1, all_in_memory, nothing_to_bring);
        };
        std::vector<std::thread> pool;
        int count = std::min<int>(threads, int(to_solve.size() - first_small));
        for (int t = 1; t < count; t++) pool.emplace_back(worker);
        worker();
        for (std::thread& t : pool) t.join();
        if (failed) return 1;
        // An ending stays in memory while an ending of a later stage still to be solved has
        // captures or promotions into it.
        std::vector<bool> needed(size_t(tb_ending_count), false);
        for (int ending = 0; ending < tb_ending_count; ending++)
            if (tables[ending].wanted && stage_of(ending) > stage)
                for (int child : children_of(ending)) needed[size_t(child)] = true;
        for (int ending = 0; ending < tb_ending_count; ending++)
            if (tables[ending].ready && !needed[size_t(ending)]) let_go(ending, 3);
    }
    if (library != nullptr) {
        std::filesystem::path target =
            std::filesystem::path(directory) / std::filesystem::path(library).filename();
        // Copied to a new name, then put in place like the tables. An overwriting copy_file is no
        // way to replace the copy of an earlier run: MinGW's takes any two files of one drive for
        // the same file (their inode numbers are all 0) and refuses with "File exists". A partial
        // file left by a run that was stopped goes first, for the same reason.
        std::filesystem::path partial = target;
        partial += ".part";
        std::filesystem::remove(partial, error);
        if (!error) std::filesystem::copy_file(library, partial, error);
        if (error) {
            std::error_code ignored;
            std::filesystem::remove(partial, ignored);
        } else
            replace_file(partial, target, error);
        if (error) {
            std::fprintf(stderr, "make_tablebases: cannot copy %s: %s\n", library,
                         error.message().c_str());
            return 1;
        }
    }
    std::printf("done in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return 0;
}
