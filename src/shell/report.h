// Everything the engine tells the interface about a search: iteration lines, the current root
// move, principal variations (the MultiPV display table), progress lines and the best move.
// Only thread 0 prints, except the principal-variation lines, which any thread prints under
// report_lock.
#pragma once

#include <cstdint>

#include "search/hooks.h"

struct pv_report_t {
    int mate;
    int depth;
    int seldepth;
    int score;
    double time; // milliseconds
    int64_t nodes;
    char text[512];
};

// The MultiPV display table: accessed only under report_lock, cleared at every search start.
extern pv_report_t pv_reports[10];

int score_mate_moves(int value); // mate distance in moves, 0 when not a mate score
// Move texts separated by blanks; stops at the first 0 or at the first move that would not fit
// in size bytes with the closing zero.
void variation_to_text(const uint16_t* variation, char* text, int size);
void pv_reports_clear();
// Caller holds report_lock: records thread's best line of its current slot in the display
// table and prints the table when the gate lets it through.
void report_best_line(int thread);
// The search's hooks of a search without an interface that still keeps the display table:
// nothing printed, no input read (the tests that look at the table install them).
search_hooks_t report_hooks_quiet();
// The one line a weakened search shows: thread's first line, the move it plays, as line 1.
void report_played_line(int thread);
void report_iteration_start(int depth);
void report_iteration_end(int depth);
void report_root_move(int move, int index); // "info currmove" once thread 0 has run a second
void report_current_move(int thread);
// The periodic lines, at most once a second; thread's figures are up to date.
void report_progress(int thread);
void send_best_move();
