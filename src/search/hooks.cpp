/*
 * Fills every hook with a function that does nothing, so a caller needs no null test.
 */
#include "search/hooks.h"

namespace {

bool no_input() { return false; }
void no_step() {}
void no_line(int) {}
void no_root_move(int, int) {}

} // namespace

// A hook left out here would be a null pointer.
const search_hooks_t search_hooks_quiet = {
    .input_pending = no_input,
    .command_step = no_step,
    .search_begins = no_step,
    .best_line = no_line,
    .played_line = no_line,
    .iteration_start = no_line,
    .iteration_end = no_line,
    .root_move = no_root_move,
    .current_move = no_line,
    .progress = no_line,
};

// A copy: replacing entries here leaves the quiet table intact for restoring.
search_hooks_t search_hooks = search_hooks_quiet;
