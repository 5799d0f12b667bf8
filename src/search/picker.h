// The staged move picker of one search node, and the per-thread ordering knowledge (killers,
// history scores, success and try counters) that the searches feed it.
//
// Stages run in fixed sequences: in check the legal evasions (ordered); otherwise the table
// move, winning captures by victim/attacker, killers, quiet moves by history and finally the
// losing captures set aside while the winning ones were handed out. The quiescence search uses
// its own sequences: evasions, or captures that do not lose, then (with checks) quiet checks.
// Every move is tested for legality only when it is about to be handed out.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

constexpr int STAGE_EVASIONS = 1;
constexpr int STAGE_HASH_MOVE = 2;
constexpr int STAGE_WINNING_CAPTURES = 3;
constexpr int STAGE_LOSING_CAPTURES = 4;
constexpr int STAGE_KILLER_MOVES = 5;
constexpr int STAGE_QUIET_MOVES = 6;
constexpr int STAGE_QS_EVASIONS = 7;
constexpr int STAGE_QS_CAPTURES = 8;
constexpr int STAGE_QS_CHECKS = 9;
constexpr int STAGE_DONE = 10;

constexpr int FILTER_NONE = 0;
constexpr int FILTER_LEGAL = 1;
constexpr int FILTER_HASH_MOVE = 2;
constexpr int FILTER_WINNING_CAPTURE = 3;
constexpr int FILTER_LOSING_CAPTURE = 4;
constexpr int FILTER_KILLER = 5;
constexpr int FILTER_QUIET = 6;
constexpr int FILTER_QS_CAPTURE = 7;
constexpr int FILTER_QS_CHECK = 8;

constexpr int HISTORY_RATIO_MAX = 16384;

struct move_picker_t {
    int depth;
    int height;
    int hash_move;
    int killer_1;
    int killer_2;
    const int8_t* stage; // next code of the stage sequence
    int current_stage;   // code of the stage whose list is being handed out
    int filter;
    int position;
    int value; // history ratio of the last quiet move handed out, else 16384
    board_t* board;
    checkers_t checkers;
    move_list_t list; // the generators' output; list.size moves are handed out
    // What is handed out, in order: value << 32 | history slot << 16 | move (the slot in the
    // quiet stage only). One word per move halves the stores of the sort, a single comparison
    // orders by value, and the quiet filter finds the move's counters without looking again.
    int64_t word[MOVE_LIST_SIZE + 1];
    int set_aside_size;
    uint16_t set_aside[MOVE_LIST_SIZE];
};

void picker_init(move_picker_t& picker, board_t& board, const checkers_t& checkers, int depth,
                 int height, int hash_move, int thread);
void picker_init_qs(move_picker_t& picker, board_t& board, const checkers_t& checkers,
                    bool with_checks);
int picker_next(move_picker_t& picker, int thread);

void order_moves(move_list_t& list, const board_t& board, int height, int hash_move, int thread);
int capture_order_value(int move, const board_t& board);
// Descending by value; equal values keep their order.
void move_list_sort(move_list_t& list);

// Neither a capture (en passant included) nor any promotion.
inline bool move_is_quiet(int move, const board_t& board) {
    return board.cells[move_to(move)] == EMPTY && move_kind(move) != MOVE_PROMOTE &&
           move_kind(move) != MOVE_EN_PASSANT;
}
inline int history_slot(int move, const board_t& board) {
    return piece_index12[board.cells[move_from(move)]] * 64 + move_to_index(move);
}
int history_ratio(int move, const board_t& board, int thread);

// The table move's test: could the move be played here at all (collisions and stale entries)?
bool move_is_pseudo_legal(int move, board_t& board);

void ordering_tables_reset(int thread);
void record_cutoff_move(int move, const board_t& board, int depth, int height, int thread);
void record_history_try(int move, const board_t& board, int thread);
void record_history_success(int move, const board_t& board, int thread);
