// The files of the endings as the generator keeps them: every file written under a partial name
// and then put in place, files of an earlier run kept when they check out, and the sides of the
// endings read back from them into memory when an ending still to solve leads into them. What
// reading back takes is planned against --memory, so that an ending is solved with its first
// pass in groups when all it leads into does not fit beside it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "solver.h"

// Puts a file written under another name (the partial one) in place of the named one: every file
// the generator writes goes out this way, so that no reader ever sees half of one. The rename
// replaces an older file of that name on every system we build for (MinGW's with MoveFileEx).
// Where the old file still stands in the way (a rename built on the Windows C library's refuses
// to replace one), it is removed and the rename tried again; a file that cannot be removed either,
// such as a library a running engine has loaded, is the caller's error. The partial file does not
// outlive a failure.
bool replace_file(const std::filesystem::path& partial, const std::filesystem::path& name,
                  std::error_code& error);
// Writes an ending's file from its two sides in memory.
bool write_table(const char* directory, int ending);

// What bringing sides of an ending (bits) into memory takes, as load_sides does it: stays, the
// bytes of the sides it keeps; peak, the most it holds at once on the way, stays included.
// Counted as if none of it were in memory before, and, for a file not written yet, as if it left
// out a side asked for, the costlier case.
struct cost_t {
    int64_t stays = 0, peak = 0;
};
cost_t load_cost(const char* directory, int ending, int sides);

// An ending's own two sides while it is solved, and what writing its file takes beside them: the
// block index and a block, since the blocks go straight to the file.
int64_t own_bytes(int ending);
int64_t write_bytes(int ending);

// Brings sides to move of an ending (bits) into memory from the file an earlier run wrote, when
// it checks out; false when it does not, with what was in memory before left as it was. The
// side that a five-men file leaves out is solved again from its moves, each a step into the side
// held or into an ending of fewer men or pawns: the sides those lead to are read first when they
// are not in memory (and let go after), and the whole must then match the checksum of the
// entries as they were solved. The side held is let go after that too, unless it was asked for.
bool load_sides(const char* directory, int ending, int sides, int threads);
// Brings in the sides of the endings (bits for each) that an ending to solve leads into; false,
// with the message, when one of them cannot be read back. They come in the order the groups were
// planned in, the costliest (sides solved again from their moves) first, while little else is in
// memory.
bool bring_in(const char* directory, const int needs[TB_ENDINGS_MAX], int threads);
// What bringing a group in takes beyond what is in memory.
int64_t bring_bytes(const char* directory, const needs_t& group);

// The first pass of an ending in groups of the sides its moves lead to, each group within the
// room that the limit leaves beside the ending's own sides; least gets the memory that the
// ending needs at the least (its own sides beside the costliest of those sides, or beside its
// file being coded). Sides already in memory go first; then the costliest, while little else of
// the group is in memory.
std::vector<needs_t> plan_groups(const char* directory, int ending, int64_t& least);

// Lets go of sides in memory, the largest first, until extra more bytes fit within the limit:
// none of the ending being solved nor of the endings of keep, the group being brought in. A
// side let go is read back from its file when it is needed again.
void make_room(int ending, const needs_t& keep, int64_t extra);
// The memory the costliest of the wanted endings that have no file yet needs at the least, and
// that ending (-1 for none): a limit below it stops the run before anything is solved.
int64_t least_memory(const char* directory, int& costliest);

// Whether the file an earlier run wrote for an ending checks out, so that it is kept. Read whole,
// it is checked against the checksum of all its entries; the endings of fewer than five men
// always are, and stay in memory, since they are small. A five-men file holds one side, and
// the whole of it would be the other side solved again from the endings below: otherwise its
// header, block index and blocks are checked here, and the rest when a later ending reads it.
bool file_checks_out(const char* directory, int ending, bool whole, int threads);
