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
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/thread.h"

// The stage whose list is filled next. The main search's stages after the table move's follow
// one another in this order; the quiescence search's first list is filled at its start.
constexpr int STAGE_WINNING_CAPTURES = 1;
constexpr int STAGE_KILLER_MOVES = 2;
constexpr int STAGE_QUIET_MOVES = 3;
constexpr int STAGE_LOSING_CAPTURES = 4;
constexpr int STAGE_QS_CHECKS = 5;
constexpr int STAGE_DONE = 6;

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
    int hash_move;
    int killer_1;
    int killer_2;
    int stage; // the next stage to fill
    int filter;
    int position;
    int quiet_slot; // history slot of the last quiet move handed out, else -1
    board_t* board;
    const checkers_t* checkers; // the caller's, which outlives the picker
    move_list_t list;           // the generators' output; list.size moves are handed out
    // What is handed out, in order: value << 32 | history slot << 16 | move (the slot in the
    // quiet stage only). One word per move halves the stores of the sort, a single comparison
    // orders by value, and the quiet filter finds the move's counters without looking again.
    int64_t word[MOVE_LIST_SIZE + 1];
    int set_aside_size;
    uint64_t pinned; // the side's pinned men, PINS_UNKNOWN until a move first needs them
    uint16_t set_aside[MOVE_LIST_SIZE];
};

void picker_init(move_picker_t& picker, board_t& board, const checkers_t& checkers, int height,
                 int hash_move, int thread);
void picker_init_qs(move_picker_t& picker, board_t& board, const checkers_t& checkers,
                    bool with_checks);
// The next move, MOVE_NONE once every stage is used up, is picker_next (inline, below);
// picker_next_stage is its part for a used-up list: the next stages' lists until a move passes.
int picker_next_stage(move_picker_t& picker, int thread);

void order_moves(move_list_t& list, const board_t& board, int height, int hash_move, int thread);
int capture_order_value(int move, const board_t& board);
// Descending by value; equal values keep their order.
void move_list_sort(move_list_t& list);

// Neither a capture (en passant included) nor any promotion; a Chess960 castle lands on its own
// rook's square and is quiet all the same.
inline bool move_is_quiet(int move, const board_t& board) {
    return (board.cells[move_to(move)] == EMPTY && move_kind(move) != MOVE_PROMOTE &&
            move_kind(move) != MOVE_EN_PASSANT) ||
           move_kind(move) == MOVE_CASTLE;
}
inline int history_slot(int move, const board_t& board) {
    return piece_index12[board.cells[move_from(move)]] * 64 + move_to_index(move);
}
int history_ratio(int move, const board_t& board, int thread);
inline int history_ratio_of_slot(int slot, int thread) {
    const search_thread_t& t = search_threads[thread];
    // Both counts are positive: the unsigned division is the same and cheaper.
    return static_cast<int>(static_cast<unsigned>(t.history_success[slot]) * HISTORY_RATIO_MAX /
                            t.history_tries[slot]);
}

// The table move's test: could the move be played here at all (collisions and stale entries)?
bool move_is_pseudo_legal(int move, board_t& board);

void ordering_tables_reset(int thread);
void record_cutoff_move(int move, const board_t& board, int depth, int height, int thread);
void record_history_try(int move, const board_t& board, int thread);
void record_history_success(int move, const board_t& board, int thread);

// A killer from a sibling node: it must still be a quiet move of an ordinary kind here.
bool killer_is_pseudo_legal(int move, board_t& board);

// capture_is_safe for a word of the capture stages: an ordinary capture is judged by its rank,
// which already tells which men take part, before any exchange is played out.
inline bool capture_word_is_safe(int move, int64_t word, const board_t& board) {
    if (move_kind(move) != 0) return capture_is_safe(move, board);
    if (rank_takes_no_less >> (word >> 32) & 1) return true;
    return exchange_at_least(move, board, 0);
}

// True when the move may be handed out under the filter FILTER; may set the move aside instead.
template <int FILTER>
[[gnu::always_inline]] inline bool picker_filter_as(move_picker_t& picker, int move, int64_t word) {
    board_t& board = *picker.board;
    if constexpr (FILTER == FILTER_NONE) {
        return true;
    } else if constexpr (FILTER == FILTER_LEGAL || FILTER == FILTER_LOSING_CAPTURE) {
        return move_keeps_king_safe(move, board, picker.pinned);
    } else if constexpr (FILTER == FILTER_HASH_MOVE) {
        return move_is_pseudo_legal(move, board) &&
               move_keeps_king_safe(move, board, picker.pinned);
    } else if constexpr (FILTER == FILTER_WINNING_CAPTURE) {
        if (move == picker.hash_move) return false;
        if (!capture_word_is_safe(move, word, board)) {
            picker.set_aside[picker.set_aside_size++] = static_cast<uint16_t>(move);
            return false;
        }
        return move_keeps_king_safe(move, board, picker.pinned);
    } else if constexpr (FILTER == FILTER_KILLER) {
        if (move == picker.hash_move) return false;
        return killer_is_pseudo_legal(move, board) &&
               move_keeps_king_safe(move, board, picker.pinned);
    } else if constexpr (FILTER == FILTER_QUIET) {
        if (move == picker.hash_move || move == picker.killer_1 || move == picker.killer_2)
            return false;
        if (!move_keeps_king_safe(move, board, picker.pinned)) return false;
        picker.quiet_slot = static_cast<int>(word >> 16 & 0xFFFF);
        return true;
    } else if constexpr (FILTER == FILTER_QS_CAPTURE) {
        return capture_word_is_safe(move, word, board) &&
               move_keeps_king_safe(move, board, picker.pinned);
    } else {
        static_assert(FILTER == FILTER_QS_CHECK);
        return exchange_at_least(move, board, 0) &&
               move_keeps_king_safe(move, board, picker.pinned);
    }
}

// The same for the picker's current filter.
inline bool picker_filter(move_picker_t& picker, int move, int64_t word) {
    switch (picker.filter) {
    case FILTER_NONE: return picker_filter_as<FILTER_NONE>(picker, move, word);
    case FILTER_LEGAL: return picker_filter_as<FILTER_LEGAL>(picker, move, word);
    case FILTER_LOSING_CAPTURE: return picker_filter_as<FILTER_LOSING_CAPTURE>(picker, move, word);
    case FILTER_HASH_MOVE: return picker_filter_as<FILTER_HASH_MOVE>(picker, move, word);
    case FILTER_WINNING_CAPTURE:
        return picker_filter_as<FILTER_WINNING_CAPTURE>(picker, move, word);
    case FILTER_KILLER: return picker_filter_as<FILTER_KILLER>(picker, move, word);
    case FILTER_QUIET: return picker_filter_as<FILTER_QUIET>(picker, move, word);
    case FILTER_QS_CAPTURE: return picker_filter_as<FILTER_QS_CAPTURE>(picker, move, word);
    case FILTER_QS_CHECK: return picker_filter_as<FILTER_QS_CHECK>(picker, move, word);
    default: return false;
    }
}

// Inline in the searches' move loops: most calls hand out the next move of the current list,
// and a call of its own for each cost more than the filter.
[[gnu::always_inline]] inline int picker_next(move_picker_t& picker, int thread) {
    while (picker.position < picker.list.size) {
        int64_t word = picker.word[picker.position++];
        int move = static_cast<int>(word & 0xFFFF);
        if (picker_filter(picker, move, word)) return move;
    }
    // The last list used up: the end needs no call either, and the used-up list keeps a further
    // call answering no move.
    if (picker.stage == STAGE_DONE) return MOVE_NONE;
    return picker_next_stage(picker, thread);
}

// The history ratio of the last move handed out: its ratio in the quiet stage, 16384 for any
// other move.
inline int picker_history_ratio(const move_picker_t& picker, int thread) {
    return picker.quiet_slot < 0 ? HISTORY_RATIO_MAX
                                 : history_ratio_of_slot(picker.quiet_slot, thread);
}

// picker_history_ratio(picker, thread) < limit (a limit of 0 .. 16384) without the division:
// for counts s, t > 0 and a whole limit, s * 16384 / t rounded down is below the limit exactly
// when s * 16384 < limit * t. Only the searches' history pruning asks, for few of the moves.
inline bool picker_history_below(const move_picker_t& picker, int limit, int thread) {
    if (picker.quiet_slot < 0) return HISTORY_RATIO_MAX < limit;
    const search_thread_t& t = search_threads[thread];
    return static_cast<unsigned>(t.history_success[picker.quiet_slot]) * HISTORY_RATIO_MAX <
           static_cast<unsigned>(limit) * t.history_tries[picker.quiet_slot];
}
