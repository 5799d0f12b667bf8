// Iterative deepening over the root move list, shared by thread 0 and the workers.
//
// search_start runs on the main thread (thread 0): a book move, or the legal root list, a new
// table date, the release of the workers, thread 0's own deepening, and then the stop and the
// wait for every worker. search_thread_run is one thread's deepening; a search_abort_t thrown
// by search_check ends it at any depth, and the best lines recorded so far stay valid.
#pragma once

#include "search/thread.h"

// Searches the position under the current search_limits; the position must not change until
// the search ends.
void search_start(const board_t& position);
// One bench search: the position searched to the depth on a cleared table; returns the nodes
// of thread 0. The bench tool and the node-count test share it, so their figures agree.
int64_t search_bench_position(const char* fen, int depth);
void search_thread_run(int thread);
// A thread's start of every search: its own copies of root_moves and *root_position (on its
// board), a running timer, cleared ordering tables, the quiescence check bound and the root
// list in its starting order. Reads search_params.
void search_thread_prepare(int thread);
// The root list's starting order: a canonical order of the moves, then the ordering of an
// ordinary node at height 0 with the table's root move, ties kept in the canonical order.
void order_root_moves(move_list_t& list, board_t& board, int thread);
int search_root(root_state_t& root, board_t& board, int depth, bool full_window, int thread);
// Called after a new best line for the thread's current slot: display table, print and, for
// thread 0, the drop tracking; all under report_lock.
void search_update_best(int thread);
// Marks the moves of a variation in the table (depth -127), from its end back to the root.
void store_pv_moves(const uint16_t* variation, board_t& board, int thread);
