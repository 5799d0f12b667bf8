// The search's calls out to the program around it: whether a command is waiting, the step that
// reads and executes one while the search runs, and the lines it reports. The command loop
// installs its own table at start-up; until then, and in the tools and tests that search
// without an interface, the quiet table stands: nothing is read and nothing printed.
//
// A table rather than direct calls keeps the search below the shell: the shell calls down into
// the search, the search calls back only through what it was given.
#pragma once

struct search_hooks_t {
    // True when a command can be read without waiting; asked by thread 0's periodic check.
    bool (*input_pending)();
    // Reads one command and executes it, from inside the search ("stop", "ponderhit", ...).
    void (*command_step)();
    // A search begins: whatever the last one showed is forgotten.
    void (*search_begins)();
    // Called under report_lock after a new best line of the thread's current slot.
    void (*best_line)(int thread);
    // The one line of a weakened search: thread's first line, the move it plays.
    void (*played_line)(int thread);
    void (*iteration_start)(int depth);
    void (*iteration_end)(int depth);
    // Thread 0 is about to search a root move (its index in the root list).
    void (*root_move)(int move, int index);
    // A root move is searched again (a new best move or a fail-low).
    void (*current_move)(int thread);
    // Thread 0's periodic check, its figures just brought up to date.
    void (*progress)(int thread);
};

extern search_hooks_t search_hooks;
// Reads nothing and reports nothing.
extern const search_hooks_t search_hooks_quiet;
