#include "search/picker.h"

#include <cstdint>

#include "board/legal.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/thread.h"

namespace {

// Quiet moves rank below every killer and winning capture.
constexpr int QUIET_BASE = 24000;
constexpr int WINNING_BONUS = 4000;
constexpr int LOSING_MALUS = 28000;
constexpr int HASH_MOVE_VALUE = 32766;
constexpr int KILLER_1_VALUE = 4;
constexpr int KILLER_2_VALUE = 2;
constexpr int EN_PASSANT_BASE = 5;

bool is_capture_or_promotion(int move, const board_t& board) { return !move_is_quiet(move, board); }

// Victim/attacker order without the winning/losing offset.
int capture_base_value(int move, const board_t& board) {
    if (move_kind(move) == MOVE_EN_PASSANT) return EN_PASSANT_BASE;
    int victim = board.cells[move_to(move)];
    if (victim != EMPTY)
        return piece_type6[victim] * 6 - piece_type6[board.cells[move_from(move)]] + 5;
    return piece_type6[promotion_piece_of(move)] - 5;
}

bool man_of(const board_t& board, int square, int colour) {
    return (board.cells[square] & (colour + 1)) != 0;
}

bool list_contains(const move_list_t& list, int move) {
    for (int i = 0; i < list.size; i++)
        if (list.move[i] == move) return true;
    return false;
}

// Would list_all_moves generate this castling, en-passant or promotion move? Only the part of
// the generator that makes moves of that kind is run.
bool special_move_generated(int move, const board_t& board) {
    move_list_t some;
    some.size = 0;
    switch (move_kind(move)) {
    case MOVE_CASTLE: append_castles(some, board); break;
    case MOVE_EN_PASSANT:
        if (board.en_passant != 0) append_en_passant(some, board, board.en_passant);
        break;
    default: {
        // A pawn of the side to move one step from its last rank, pushing onto an empty square
        // or capturing an enemy man; every promotion piece is generated.
        int me = board.side;
        int from = move_from(move), to = move_to(move);
        int t = from + pawn_step[me];
        if (board.cells[from] != pawn_code[me] || !square_is_promotion[to]) return false;
        if (to == t) return board.cells[to] == EMPTY;
        return (to == t - 1 || to == t + 1) && man_of(board, to, me ^ 1);
    }
    }
    return list_contains(some, move);
}

// A pawn's step to an empty square: one ahead, or two from its second rank over an empty one.
bool pawn_push_possible(const board_t& board, int from, int to) {
    int me = board.side;
    int step = pawn_step[me];
    if (board.cells[to] != EMPTY) return false;
    if (to == from + step) return true;
    return to == from + 2 * step && (square_rank(from) ^ rank_flip[me]) == 5 &&
           board.cells[from + step] == EMPTY;
}

constexpr int64_t word_of(int value, int move, int slot = 0) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(value)) << 32 |
                                static_cast<uint64_t>(slot) << 16 | static_cast<uint64_t>(move));
}

// The words as generated, in order.
void words_from_list(move_picker_t& picker) {
    for (int i = 0; i < picker.list.size; i++) picker.word[i] = picker.list.move[i];
}

// Descending by value, equal values in generation order: insertion from the back, each word
// sliding past strictly higher values only. The lowest word past the end stops every slide.
void sort_words(int64_t* word, int n) {
    word[n] = INT64_MIN;
    for (int i = n - 2; i >= 0; i--) {
        int64_t w = word[i];
        // A higher value is exactly a word above w with its lower half all set.
        int64_t limit = w | 0xFFFFFFFF;
        int j = i;
        for (; word[j + 1] > limit; j++) word[j] = word[j + 1];
        word[j] = w;
    }
}

void fill_captures(move_picker_t& picker) {
    board_t& board = *picker.board;
    move_list_t& list = picker.list;
    // The generator's ranks are capture_base_value's.
    list.size = list_captures_ranked(picker.word, board);
    if (board.en_passant != 0) {
        int first = list.size;
        append_en_passant(list, board, board.en_passant);
        for (int i = first; i < list.size; i++)
            picker.word[i] = word_of(EN_PASSANT_BASE, list.move[i]);
    }
    sort_words(picker.word, list.size);
}

// The quiet moves, ordered by history. Kept out of picker_fill, as is the quiet-check stage
// below: inlined, their arrays on the stack and their registers made every stage's fill pay for
// a large frame, the hash move's and the killers' included.
[[gnu::noinline]] void fill_quiet_moves(move_picker_t& picker, int thread) {
    board_t& board = *picker.board;
    move_list_t& list = picker.list;
    // The generator hands over each move with its history slot; the castles, appended as
    // list_quiet_moves' list would take them, get theirs here.
    int generated = list_quiet_slotted(picker.word, board);
    list.size = generated;
    append_castles(list, board);
    for (int i = generated; i < list.size; i++)
        picker.word[i] = word_of(0, list.move[i], history_slot(list.move[i], board));
    // Moves without a history score go last in generation order whatever the others are:
    // set apart, they cost the sort nothing.
    const uint16_t* score = search_threads[thread].history_score;
    int64_t unscored[MOVE_LIST_SIZE];
    int scored = 0, others = 0;
    for (int i = 0; i < list.size; i++) {
        // Read before the slot is written: scored never passes i.
        int64_t bare = picker.word[i];
        int slot = static_cast<int>(bare >> 16);
        int64_t word = word_of(score[slot] - QUIET_BASE, 0) | bare;
        // Written to both places, kept in one: no branch to mispredict.
        int has_score = score[slot] != 0;
        picker.word[scored] = word;
        unscored[others] = word;
        scored += has_score;
        others += 1 - has_score;
    }
    sort_words(picker.word, scored);
    for (int i = 0; i < others; i++) picker.word[scored + i] = unscored[i];
}

// The quiet checks, castles that check included.
[[gnu::noinline]] void fill_quiet_checks(move_picker_t& picker) {
    board_t& board = *picker.board;
    move_list_t& list = picker.list;
    list_quiet_checks(list, board);
    // append_castles applies exactly the empty-squares and passed-square tests wanted here.
    move_list_t castles;
    castles.size = 0;
    append_castles(castles, board);
    for (int i = 0; i < castles.size; i++) append_if_checking(list, castles.move[i], board);
    words_from_list(picker);
}

// A stage's list begins empty, and no quiet move has been handed out from it.
inline void list_start(move_picker_t& picker) {
    picker.list.size = 0;
    picker.position = 0;
    picker.quiet_slot = -1;
}

void fill_qs_evasions(move_picker_t& picker) {
    board_t& board = *picker.board;
    move_list_t& list = picker.list;
    list_evasions(list, board, *picker.checkers, false, false);
    for (int i = 0; i < list.size; i++) {
        int move = list.move[i];
        int value =
            is_capture_or_promotion(move, board) ? capture_base_value(move, board) : -QUIET_BASE;
        picker.word[i] = word_of(value, move);
    }
    sort_words(picker.word, list.size);
}

// The first move of the new list that passes the stage's filter, which stays the picker's for
// the rest of the list.
template <int FILTER> [[gnu::always_inline]] inline int first_passing(move_picker_t& picker) {
    picker.filter = FILTER;
    while (picker.position < picker.list.size) {
        int64_t word = picker.word[picker.position++];
        int move = static_cast<int>(word & 0xFFFF);
        if (picker_filter_as<FILTER>(picker, move, word)) return move;
    }
    return MOVE_NONE;
}

} // namespace

// A killer from a sibling node: it must still be a quiet move of an ordinary kind here.
bool killer_is_pseudo_legal(int move, board_t& board) {
    int kind = move_kind(move);
    if (kind == MOVE_CASTLE) return special_move_generated(move, board);
    if (kind != 0 || move_promotion_code(move) != 0) return false;
    int from = move_from(move);
    int to = move_to(move);
    if (!man_of(board, from, board.side) || board.cells[to] != EMPTY) return false;
    int man = board.cells[from];
    if (man & PAWN_BITS) return !square_is_promotion[to] && pawn_push_possible(board, from, to);
    return piece_attacks(board, man, from, to);
}

void move_list_sort(move_list_t& list) {
    // Insertion from the back: each move slides towards the end past strictly lower values
    // only, which keeps equal values in generation order.
    for (int i = list.size - 2; i >= 0; i--) {
        uint16_t move = list.move[i];
        int16_t value = list.value[i];
        int j = i;
        while (j + 1 < list.size && list.value[j + 1] > value) {
            list.move[j] = list.move[j + 1];
            list.value[j] = list.value[j + 1];
            j++;
        }
        list.move[j] = move;
        list.value[j] = value;
    }
}

int capture_order_value(int move, const board_t& board) {
    if (move_kind(move) == MOVE_EN_PASSANT) return EN_PASSANT_BASE + WINNING_BONUS;
    int base = capture_base_value(move, board);
    // Under-promotions, cheap victims and negative exchanges are what capture_is_safe rejects.
    return capture_is_safe(move, board) ? base + WINNING_BONUS : base - LOSING_MALUS;
}

void order_moves(move_list_t& list, const board_t& board, int height, int hash_move, int thread) {
    const search_thread_t& t = search_threads[thread];
    int killer_1 = t.frames[height].killers[0];
    int killer_2 = t.frames[height].killers[1];
    for (int i = 0; i < list.size; i++) {
        int move = list.move[i];
        int value;
        if (move == hash_move)
            value = HASH_MOVE_VALUE;
        else if (is_capture_or_promotion(move, board))
            value = capture_order_value(move, board);
        else if (move == killer_1)
            value = KILLER_1_VALUE;
        else if (move == killer_2)
            value = KILLER_2_VALUE;
        else
            value = t.history_score[history_slot(move, board)] - QUIET_BASE;
        list.value[i] = static_cast<int16_t>(value);
    }
}

int history_ratio(int move, const board_t& board, int thread) {
    return history_ratio_of_slot(history_slot(move, board), thread);
}

bool move_is_pseudo_legal(int move, board_t& board) {
    if (move == MOVE_NONE || move == MOVE_NULL) return false;
    if (move_kind(move) != 0) return special_move_generated(move, board);
    // Stray promotion bits on an ordinary move would make it differ from the generated one.
    if (move_promotion_code(move) != 0) return false;
    int me = board.side;
    int from = move_from(move);
    int to = move_to(move);
    if (!man_of(board, from, me) || man_of(board, to, me)) return false;
    int man = board.cells[from];
    if (man & PAWN_BITS) {
        if (square_is_promotion[to]) return false;
        int step = pawn_step[me];
        if (to == from + step - 1 || to == from + step + 1) return man_of(board, to, me ^ 1);
        return pawn_push_possible(board, from, to);
    }
    return piece_attacks(board, man, from, to);
}

namespace {

// What every picker starts from: nothing handed out, no stage begun. The table move and the
// killers are read only by the main search's stages, and the set-aside count only after the
// winning captures' stage has emptied it: picker_init sets the first, the quiescence search
// needs neither.
void picker_start(move_picker_t& picker, board_t& board, const checkers_t& checkers) {
    picker.position = 0;
    picker.quiet_slot = -1;
    picker.board = &board;
    picker.checkers = &checkers;
    picker.list.size = 0;
    picker.filter = FILTER_NONE;
    picker.pinned = PINS_UNKNOWN;
}

} // namespace

void picker_init(move_picker_t& picker, board_t& board, const checkers_t& checkers, int height,
                 int hash_move, int thread) {
    // 1. Node data and killers.
    const search_thread_t& t = search_threads[thread];
    picker_start(picker, board, checkers);
    picker.hash_move = hash_move;
    picker.killer_1 = t.frames[height].killers[0];
    picker.killer_2 = t.frames[height].killers[1];
    if (checkers.count > 0) {
        // 2. In check: all legal evasions at once, so the searcher can see a single reply.
        list_evasions(picker.list, board, checkers, true, false);
        if (picker.list.size >= 2) {
            order_moves(picker.list, board, height, hash_move, thread);
            move_list_sort(picker.list);
        }
        words_from_list(picker);
        picker.stage = STAGE_DONE;
    } else {
        // 3. Not in check: the table move's list at once, the later stages lazily.
        if (hash_move != MOVE_NONE) picker.word[picker.list.size++] = hash_move;
        picker.filter = FILTER_HASH_MOVE;
        picker.stage = STAGE_WINNING_CAPTURES;
    }
}

void picker_init_qs(move_picker_t& picker, board_t& board, const checkers_t& checkers,
                    bool with_checks) {
    // The first list is filled at once: the quiescence search asks for a move straight away,
    // and its first move is then handed out inline like the others.
    picker_start(picker, board, checkers);
    if (checkers.count > 0) {
        fill_qs_evasions(picker);
        picker.filter = FILTER_LEGAL;
        picker.stage = STAGE_DONE;
    } else {
        fill_captures(picker);
        picker.filter = FILTER_QS_CAPTURE;
        picker.stage = with_checks ? STAGE_QS_CHECKS : STAGE_DONE;
    }
}

// Each stage's list is filled and scanned with its own filter in place, and a used-up list
// falls through to the next stage's code: along a node's stages there is no jump but the one
// that resumes where the inline part left off.
int picker_next_stage(move_picker_t& picker, int thread) {
    int move;
    switch (picker.stage) {
    case STAGE_WINNING_CAPTURES:
        list_start(picker);
        fill_captures(picker);
        picker.set_aside_size = 0;
        picker.stage = STAGE_KILLER_MOVES;
        if ((move = first_passing<FILTER_WINNING_CAPTURE>(picker)) != MOVE_NONE) return move;
        [[fallthrough]];
    case STAGE_KILLER_MOVES:
        list_start(picker);
        if (picker.killer_1 != MOVE_NONE) picker.word[picker.list.size++] = picker.killer_1;
        if (picker.killer_2 != MOVE_NONE) picker.word[picker.list.size++] = picker.killer_2;
        picker.stage = STAGE_QUIET_MOVES;
        if ((move = first_passing<FILTER_KILLER>(picker)) != MOVE_NONE) return move;
        [[fallthrough]];
    case STAGE_QUIET_MOVES:
        list_start(picker);
        fill_quiet_moves(picker, thread);
        picker.stage = STAGE_LOSING_CAPTURES;
        if ((move = first_passing<FILTER_QUIET>(picker)) != MOVE_NONE) return move;
        [[fallthrough]];
    case STAGE_LOSING_CAPTURES:
        list_start(picker);
        for (int i = 0; i < picker.set_aside_size; i++)
            picker.word[picker.list.size++] = picker.set_aside[i];
        picker.stage = STAGE_DONE;
        return first_passing<FILTER_LOSING_CAPTURE>(picker);
    case STAGE_QS_CHECKS:
        list_start(picker);
        fill_quiet_checks(picker);
        picker.stage = STAGE_DONE;
        return first_passing<FILTER_QS_CHECK>(picker);
    default: return MOVE_NONE;
    }
}

void ordering_tables_reset(int thread) {
    search_thread_t& t = search_threads[thread];
    for (search_frame_t& frame : t.frames) frame.killers[0] = frame.killers[1] = 0;
    for (int i = 0; i < 768; i++) {
        t.history_score[i] = 0;
        t.history_success[i] = 1;
        t.history_tries[i] = 1;
    }
}

void record_cutoff_move(int move, const board_t& board, int depth, int height, int thread) {
    search_thread_t& t = search_threads[thread];
    // 1. Killers: the newest first, the previous one kept as the second.
    uint16_t* killers = t.frames[height].killers;
    if (killers[0] != move) {
        killers[1] = killers[0];
        killers[0] = static_cast<uint16_t>(move);
    }
    // 2. History score; halving the whole table keeps the quiet moves' relative order.
    int slot = history_slot(move, board);
    t.history_score[slot] = static_cast<uint16_t>(t.history_score[slot] + depth * depth);
    if (t.history_score[slot] >= HISTORY_RATIO_MAX)
        for (int i = 0; i < 768; i++)
            t.history_score[i] = static_cast<uint16_t>((t.history_score[i] + 1) / 2);
}

namespace {

void history_count(search_thread_t& t, int slot, int successes) {
    t.history_success[slot] = static_cast<uint16_t>(t.history_success[slot] + successes);
    t.history_tries[slot] = static_cast<uint16_t>(t.history_tries[slot] + 1);
    // Halving both keeps the ratio while leaving room to count.
    if (t.history_tries[slot] >= HISTORY_RATIO_MAX) {
        t.history_success[slot] = static_cast<uint16_t>((t.history_success[slot] + 1) / 2);
        t.history_tries[slot] = static_cast<uint16_t>((t.history_tries[slot] + 1) / 2);
    }
}

} // namespace

void record_history_try(int move, const board_t& board, int thread) {
    history_count(search_threads[thread], history_slot(move, board), 0);
}

void record_history_success(int move, const board_t& board, int thread) {
    history_count(search_threads[thread], history_slot(move, board), 1);
}
