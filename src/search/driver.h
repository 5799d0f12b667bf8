// Iterative deepening over the root move list, shared by thread 0 and the workers.
#pragma once

#include "search/thread.h"

void search_start();
void search_thread_run(int thread);
int search_root(root_state_t& root, board_t& board, int depth, bool full_window, int thread);
void search_update_best(int thread);
void store_pv_moves(const uint16_t* variation, board_t& board);
