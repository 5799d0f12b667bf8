/*
 * Moves solved endings between their files and the shared tables, and plans that work against
 * memory_limit. Planning rests on load_cost, which follows the steps of load_sides to foresee what
 * a read keeps and what it holds at its peak; units_of sorts those costs and pack cuts them into
 * groups. When a file leaves out a wanted side, load_sides plans in the same way: it calls itself
 * for the sides that side's moves lead to and solves it group by group. A change to what
 * load_sides holds therefore needs the same change in load_cost.
 */
#include "kept_files.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "format.h"

namespace {

// Groups of the sides of endings that units names, with what bringing each in takes, in the
// order given: each group within room, as it is brought in, the sides of the group before let go.
std::vector<needs_t> pack(const std::vector<std::pair<cost_t, int>>& units, const int needs[],
                          int64_t room) {
    // One group exists from the start, so load_sides still makes its first pass when units is
    // empty.
    std::vector<needs_t> groups(1);
    int64_t stays = 0;
    for (const auto& [cost, child] : units) {
        // With room 100 and units of (peak 90, stays 40), (70, 30) and (50, 30), the second would
        // reach 40 + 70 = 110 and opens a new group; the third joins it at 30 + 50 = 80. The test
        // on stays gives a unit larger than room a group of its own, with no empty group before
        // it.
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

} // namespace

bool replace_file(const std::filesystem::path& partial, const std::filesystem::path& name,
                  std::error_code& error) {
    std::filesystem::rename(partial, name, error);
    // Takes the outcome of the clean-up calls, so that error keeps telling how the rename went.
    std::error_code other;
    // remove would delete an empty directory too, hence the test before it; symlink_status looks
    // at a link itself, not at what it points to.
    if (error && !std::filesystem::is_directory(std::filesystem::symlink_status(name, other)) &&
        std::filesystem::remove(name, other))
        std::filesystem::rename(partial, name, error);
    if (error) std::filesystem::remove(partial, other);
    return !error;
}

// Both sides of the ending must be in memory when this is called.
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

cost_t load_cost(const char* directory, int ending, int sides) {
    // Lets the loop below and bring_bytes ask about every ending without a test, and ends the
    // recursion.
    if (sides == 0) return {};
    const uint64_t size = tb_endings[ending].size;
    // An entry takes 2 bytes. With size 1000 a side is 2000 bytes, and an ending whose sides are
    // read as one keeps 4000 and peaks at 8000 plus the index.
    const int64_t side_bytes = int64_t(2 * size);
    const int64_t index_bytes = int64_t(tb_file_index_size(uint32_t(size / TB_BLOCK_ENTRIES + 2)));
    // Both sides, read as one before they are copied apart.
    if (!tb_five_men(ending)) return {2 * side_bytes, 4 * side_bytes + index_bytes};
    // The guess for a missing file: sides 1 gives held 1, so side 0 has to be solved again; sides
    // 2 or 3 give held 0, so side 1 has to be.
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
    // The held side is needed for the solving even when it was not asked for, so peak counts two
    // sides where stays may count one.
    const int64_t both = 2 * side_bytes + index_bytes;
    int64_t peak = both;
    for (int child = 0; child < tb_ending_count; child++)
        peak = std::max(peak, both + load_cost(directory, child, needs[child]).peak);
    return {cost.stays, peak};
}

int64_t own_bytes(int ending) { return int64_t(4 * tb_endings[ending].size); }
// Counts the blocks of both sides, the last one perhaps partly filled, even for an ending whose
// file holds one side: an upper bound.
int64_t write_bytes(int ending) {
    const uint64_t blocks = 2 * tb_endings[ending].size / TB_BLOCK_ENTRIES + 1;
    return int64_t(tb_file_index_size(uint32_t(blocks)) + 2 * TB_BLOCK_BYTES_MAX);
}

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
    // Fills whichever sides are empty, asked for or not, which is why load_cost counts both as
    // staying. They are taken only after a good read, so a failure leaves nothing to let go.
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
    // Remembered so that the end of this function does not let go of a side that was there before
    // the call.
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
        // Done before the checksum below, which runs over this array. Each chunk passes its
        // pointer already moved on by begin, and begin again as the index of its first entry.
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
    // Sides already in memory need no reading and stay out of the groups; the first pass takes
    // them in through members.
    for (int child = 0; child < tb_ending_count; child++) needs[child] &= ~sides_in_memory(child);
    take(ending, other, TB_ENTRY_DRAW);
    std::vector<uint16_t>& entries = table.side[other];
    const std::vector<std::pair<cost_t, int>> units = units_of(directory, needs);
    const std::vector<needs_t> groups =
        pack(units, needs, memory_limit - MEMORY_RESERVE - memory_in_use.load());
    bool ok = true;
    for (size_t g = 0; ok && g < groups.size(); g++) {
        // In the order the groups were planned in: the costliest while little else is in.
        std::vector<std::pair<int, int>> read;
        for (const auto& [cost, child] : units) {
            if (!ok) break;
            // Zero also for an ending that belongs to another group. What is noted in read is just
            // what this call brought in, so letting go later spares sides that were there before.
            const int more = groups[g].sides[child] & ~sides_in_memory(child);
            if (more == 0) continue;
            ok = load_sides(directory, child, more, threads);
            if (ok) read.emplace_back(child, more);
        }
        if (ok) {
            // The first pass also follows moves into everything already in memory, the held side
            // of this ending included. Later groups leave those out, since their moves are counted
            // by then.
            needs_t members = groups[g];
            for (int child = 0; child < tb_ending_count; child++)
                members.sides[child] |= sides_in_memory(child) & (g == 0 ? 3 : 0);
            // A move into another ending with as many men can only be a promotion, as a capture
            // lowers the count. A later group made up of such endings alone can skip every
            // position that has no promotion; one ending with fewer men in it rules that out.
            bool promotions_only = g > 0;
            for (int child = 0; child < tb_ending_count; child++)
                if (groups[g].sides[child] != 0 &&
                    tb_endings[child].count != tb_endings[ending].count)
                    promotions_only = false;
            // Each index is written by one thread only, and the sides the moves lead to are only
            // read.
            parallel_for(threads, size, CHUNK, [&](uint64_t begin, uint64_t end, int) {
                for (uint64_t index = begin; index < end; index++) {
                    if (g == 0 && !tb_index_is_position(ending, other, index)) {
                        entries[index] = TB_ENTRY_NONE;
                        continue;
                    }
                    const uint16_t so_far = entries[index];
                    // The first pass marked what is no position, so later passes need not test it
                    // again.
                    if (g > 0 && (so_far == TB_ENTRY_NONE)) continue;
                    const tb_position_t p = tb_decode(ending, other, index);
                    if (promotions_only && !may_promote(p)) continue;
                    tb_best_t best;
                    // Takes up the result of the earlier groups, so that new moves compete with
                    // it. An entry is plies + 1, and an odd number of plies is a win: entry 6
                    // gives 5 plies, a win; entry 5 gives 4, a loss.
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
                    // No move added and none elsewhere means no legal move at all, and being in
                    // check then decides between mate and stalemate. In later passes a move was
                    // added, so check no longer matters and false is passed.
                    if (g == 0)
                        entries[index] =
                            !added && elsewhere ? UNDECIDED : best.entry(tb_in_check(p));
                    else if (added)
                        entries[index] = best.entry(false);
                }
            });
        }
        // Runs after a failure too, and before the next group is read, whose plan counts on that
        // room.
        for (auto [child, more] : read) let_go(child, more);
    }
    if (ok) {
        // White's sum is the start value of Black's, so one number covers both sides in a fixed
        // order, whichever side was solved again.
        const uint64_t white = tb_entries_checksum(table.side[0].data(), size);
        ok = tb_entries_checksum(table.side[1].data(), size, white) == info.checksum;
    }
    if (!ok) let_go(ending, 1 << other);
    if (!(sides >> held & 1) && !held_was_in) let_go(ending, 1 << held);
    return ok;
}

std::vector<needs_t> plan_groups(const char* directory, int ending, int64_t& least) {
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 3, needs);
    std::vector<std::pair<cost_t, int>> units = units_of(directory, needs);
    // Starts from the cost of writing, so an ending that leads nowhere else still has a least.
    // With reserve 100, own sides 400, writing 50 and peaks of 300 and 250, least is 800.
    int64_t costliest = write_bytes(ending);
    for (const auto& [cost, child] : units) costliest = std::max(costliest, cost.peak);
    least = MEMORY_RESERVE + own_bytes(ending) + costliest;
    // Sides still in memory from the ending before are there from the start: they come first,
    // at what they hold, so that each side still to bring in is planned beside them.
    auto in_memory = [&](const std::pair<cost_t, int>& unit) {
        return (needs[unit.second] & ~sides_in_memory(unit.second)) == 0;
    };
    // Must come after least is worked out, which counts every side as still to be read. An ending
    // with only one of two needed sides in memory keeps its full cost.
    for (auto& unit : units)
        if (in_memory(unit)) unit.first.peak = unit.first.stays;
    std::stable_partition(units.begin(), units.end(), in_memory);
    return pack(units, needs, memory_limit - MEMORY_RESERVE - own_bytes(ending));
}

void make_room(int ending, const needs_t& keep, int64_t extra) {
    std::vector<std::pair<uint64_t, int>> candidates;
    for (int other = 0; other < tb_ending_count; other++)
        if (other != ending && (sides_in_memory(other) & ~keep.sides[other]) != 0)
            candidates.emplace_back(tb_endings[other].size, other);
    // Ranked by the size of the ending, not by the bytes that letting go would free.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (auto [_, other] : candidates) {
        // With limit 1000, reserve 100, 850 in use and extra 200, freeing 120 leaves 1030, still
        // too much; freeing 50 more gives 980 and ends the loop. If the candidates run out first,
        // the function returns without a sign of it.
        if (memory_in_use + extra + MEMORY_RESERVE <= memory_limit) return;
        let_go(other, sides_in_memory(other) & ~keep.sides[other]);
    }
}

bool file_checks_out(const char* directory, int ending, bool whole, int threads) {
    // On success both sides are left in memory. Sides already there are not read again, so the
    // file is tested only while one is missing.
    if (whole || !tb_five_men(ending)) return load_sides(directory, ending, 3, threads);
    char name[4096];
    tb_file_info_t info;
    return tb_file_name(name, sizeof name, directory, ending) && tb_file_check(name, ending, info);
}

bool bring_in(const char* directory, const int needs[TB_ENDINGS_MAX], int threads) {
    int more[TB_ENDINGS_MAX] = {};
    // Only the missing sides count for the order; load_sides leaves out the rest of needs itself.
    for (int child = 0; child < tb_ending_count; child++)
        more[child] = needs[child] & ~sides_in_memory(child);
    for (const auto& [cost, child] : units_of(directory, more))
        if (!load_sides(directory, child, needs[child], threads)) {
            std::fprintf(stderr, "make_tablebases: cannot read %s back from %s\n",
                         tb_endings[child].name, directory);
            return false;
        }
    return true;
}

// Adds up the peaks although they do not fall together, so the sum is an upper bound.
int64_t bring_bytes(const char* directory, const needs_t& group) {
    int64_t bytes = 0;
    for (int child = 0; child < tb_ending_count; child++)
        bytes += load_cost(directory, child, group.sides[child] & ~sides_in_memory(child)).peak;
    return bytes;
}

int64_t least_memory(const char* directory, int& costliest) {
    costliest = -1;
    int64_t most = 0;
    for (int ending = 0; ending < tb_ending_count; ending++) {
        char name[4096];
        tb_file_info_t info;
        if (!tables[ending].wanted || (tb_file_name(name, sizeof name, directory, ending) &&
                                       tb_file_info(name, ending, info)))
            continue;
        int64_t least = 0;
        // Called for least alone; the groups are dropped.
        plan_groups(directory, ending, least);
        // On a tie the ending met first stays the costliest.
        if (least > most) {
            most = least;
            costliest = ending;
        }
    }
    return most;
}
