// The "go" command: parses its keywords, turns the clock into a soft and a hard time budget,
// runs the search and prints or holds the best move.
#pragma once

struct go_command_t {
    double wtime, btime, winc, binc, movetime; // seconds; -1 when absent
    int movestogo, depth, mate;                // -1 when absent
    bool infinite, ponder;
};

// Reads the keywords of a "go" line; a keyword without its argument is fatal.
void go_command_read(go_command_t& go, const char* line);
// Sets search_limits from the command, the options and the side to move. Expects the limits
// just reset by search_clear.
void go_limits_compute(const go_command_t& go, int side);
void parse_go(const char* line);
