// The command loop and the commands it executes.
#pragma once

#include "board/board.h"

extern board_t game_position;
extern bool initialised;
extern bool searching;
extern bool hold_best_move;
extern bool best_move_pending;

[[noreturn]] void uci_loop();
void uci_step();
void engine_init();
void parse_position(const char* line);
void parse_setoption(const char* line);
// The start-up of the engine: unbuffered protocol streams, banner, engine_tables_init and the
// bitbases from their built-in defaults.
void startup();
// What a tool needs of the start-up: the options at their defaults, the static tables, and
// neither a transposition table nor a book yet (engine_init makes them).
void engine_tables_init();
// Brings the evaluation parameters, the book and the piece-square tables in line with the
// options, in the order they depend on one another; run after every "setoption".
void options_apply();

// Ends the process at once with the given status, without waiting for the worker threads.
[[noreturn]] void engine_exit(int status);
