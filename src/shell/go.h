// The "go" command: parses its keywords, turns the clock into a soft and a hard time budget,
// runs the search and prints or holds the best move.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct go_command_t {
    double wtime, btime, winc, binc, movetime; // seconds; -1 when absent
    int movestogo, depth, mate;                // -1 when absent
    int64_t nodes;                             // -1 when absent
    bool infinite, ponder;
    // The texts after "searchmoves" up to the next keyword, not yet checked as moves.
    int searchmoves_count;
    const char* searchmoves[MOVE_LIST_SIZE];
};

// Reads the keywords of a "go" line; a keyword without its argument is fatal.
void go_command_read(go_command_t& go, const char* line);
// The clock the time rules see: the side's remaining time (seconds, negative when absent) less
// the "Move Overhead" (milliseconds) that the interface and the pipe take from every move. The
// overhead never takes the clock below a millisecond; no overhead, or no clock, leaves it as it
// is.
double clock_after_overhead(double time, int overhead);
// Sets search_limits from the command, the options and the side to move. Expects the limits
// just reset by search_clear.
void go_limits_compute(const go_command_t& go, int side);
// The root moves "searchmoves" restricts the search to: those of its texts that are legal
// moves in the position, in the order of the legal move list; none when no text is legal.
void go_searchmoves_compute(const go_command_t& go, board_t& board);
void parse_go(const char* line);
