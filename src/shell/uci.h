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
void startup();

// Ends the process at once with the given status, without waiting for the worker threads.
[[noreturn]] void engine_exit(int status);
