// Legality by the pin test and one attack test for king moves, instead of making every move;
// evasions generated directly for a side in check.
#include "board/legal.h"

#include <bit>

#include "board/movegen.h"

namespace {

// The evasion generator appends through a count of its own, as the generators do, and reads the
// checkers' directions once: a store into the list's count could, for all the compiler knows,
// overwrite the checkers' record, which it would then read again at every king step.
struct evasion_writer_t {
    uint16_t* move;
    int size;
};

inline void add(evasion_writer_t& list, int from, int to, int flags = 0) {
    append_move(list.move, list.size, square_index_of[from] << 6 | square_index_of[to] | flags);
}

// A pawn's move, as its four promotions when it reaches the last rank.
inline void add_pawn_move(evasion_writer_t& list, int from, int to) {
    if (square_is_promotion[to])
        for (int flags : PROMOTION_ORDER) add(list, from, to, flags);
    else
        add(list, from, to);
}

// Walks from the king k along the line through `gone` (a square the move empties) and tells
// whether an enemy slider of that line is found, taking `gone` and `also_gone` as vacant and
// `filled` (where the capturing pawn lands) as occupied.
bool line_opens(const board_t& board, int k, int gone, int also_gone, int filled, int colour) {
    int d = line_step[gone - k];
    if (d == 0) return false;
    int t = k + d;
    while (t != filled && (board.cells[t] == EMPTY || t == gone || t == also_gone)) t += d;
    if (t == filled) return false;
    int p = board.cells[t];
    return (p & (2 - colour)) != 0 && (p & step_sliders[d]) != 0;
}

// An en-passant evasion takes the checking pawn; the only attacks it can add come from lines
// through the two squares it empties (any other attacker would be a second checker). The pin
// rule alone misses a slider behind the taken pawn, which set-up positions can show.
bool en_passant_evasion_is_safe(const board_t& board, int from, int target, int k, int me) {
    int taken = target ^ 16;
    return !line_opens(board, k, from, taken, target, me) &&
           !line_opens(board, k, taken, from, target, me);
}

} // namespace

// Kept out of line: its undo record would otherwise give every call a stack frame.
[[gnu::noinline]] bool en_passant_keeps_king_safe(int move, board_t& board, int k, int me) {
    undo_t undo;
    apply_move(board, move, undo);
    bool attacked = square_attacked_by(board, k, me ^ 1);
    revert_move(board, move, undo);
    return !attacked;
}

// Only the enemy pieces on the king's lines are looked at, read off the occupancy bits: there
// are seldom more than one or two.
uint64_t pinned_men(const board_t& board, int k, int me) {
    const int king_index = square_index_of[k];
    uint64_t enemies =
        pieces_of(board, me ^ 1) & (bishop_lines[king_index] | rook_lines[king_index]);
    if (enemies == 0) return 0;
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    uint64_t pinned = 0;
    for (; enemies != 0; enemies &= enemies - 1) {
        const int index = std::countr_zero(enemies);
        const int s = square_of_index[index];
        const int slot = delta_line_slot[s - k];
        if ((board.cells[s] & slot_sliders[slot]) == 0) continue;
        const uint64_t between =
            line_bits[slot][king_index] & line_bits[7 - slot][index] & occupied;
        // One man between (none would be a check): pinned when it is one of ours.
        if ((between & (between - 1)) == 0) pinned |= between & board.occupied[me];
    }
    return pinned;
}

void filter_legal(move_list_t& list, board_t& board) {
    // One pin set for the whole list: the board does not change here.
    uint64_t pinned = PINS_UNKNOWN;
    int kept = 0;
    for (int i = 0; i < list.size; i++) {
        if (!move_keeps_king_safe(list.move[i], board, pinned)) continue;
        list.move[kept] = list.move[i];
        list.value[kept] = list.value[i];
        kept++;
    }
    list.size = kept;
}

namespace {

// The evasion generator, one copy for each use of its flags.
template <bool LEGAL_ONLY, bool STOP_AT_FIRST>
[[gnu::always_inline]] inline bool evasions_into(evasion_writer_t& list, const board_t& board,
                                                 const checkers_t& checkers) {
    const int* cells = board.cells;
    int me = board.side, o = me ^ 1;
    int k = board.pieces[me][0];
    int step = pawn_step[me];
    int own_pawn = pawn_code[me];

    // 1. King steps onto the squares not held by its own men, lowest square first, which is
    // step order; stepping straight away from a sliding checker stays on its line. (A checker
    // that is no slider has no line: k itself is never a target.)
    const int king_index = square_index_of[k];
    uint64_t targets = king_bits[king_index] & ~board.occupied[me] &
                       ~square_bit[k - checkers.dir[0]] & ~square_bit[k - checkers.dir[1]];
    for (; targets != 0; targets &= targets - 1) {
        const int t = square_of_index[std::countr_zero(targets)];
        if (LEGAL_ONLY && square_attacked_by(board, t, o)) continue;
        if (STOP_AT_FIRST) return true;
        add(list, k, t);
    }

    // 2. Only the king answers a double check.
    if (checkers.count >= 2) return false;

    // 3. Single check by the man on x.
    int x = checkers.square[0];
    // 3.1 Pawns take the checker.
    for (int side = 1; side >= -1; side -= 2) {
        int from = x - step + side;
        if (cells[from] != own_pawn) continue;
        if (LEGAL_ONLY && piece_is_pinned(board, from, me)) continue;
        if (STOP_AT_FIRST) return true;
        add_pawn_move(list, from, x);
    }
    // 3.2 En passant takes a checking pawn that has just made its double step.
    int ep = board.en_passant;
    if (ep != 0 && x == (ep ^ 16)) {
        for (int side = 1; side >= -1; side -= 2) {
            int from = ep - step + side;
            if (cells[from] != own_pawn) continue;
            if (LEGAL_ONLY && (piece_is_pinned(board, from, me) ||
                               !en_passant_evasion_is_safe(board, from, ep, k, me)))
                continue;
            if (STOP_AT_FIRST) return true;
            add(list, from, ep, MOVE_EN_PASSANT);
        }
    }
    // 3.3 Pieces take the checker, in list order.
    const uint64_t pieces = pieces_of(board, me) & ~square_bit[k];
    const int* const list_men = board.pieces[me];
    for (uint32_t slots = attacking_slots(board, pieces, x); slots != 0; slots &= slots - 1) {
        const int from = list_men[std::countr_zero(slots)];
        if (LEGAL_ONLY && piece_is_pinned(board, from, me)) continue;
        if (STOP_AT_FIRST) return true;
        add(list, from, x);
    }
    // 3.4 A pawn or knight check cannot be blocked.
    int dir = checkers.dir[0];
    if (dir == 0) return false;
    // 3.5 Interpositions on the squares between king and checker.
    for (int b = k + dir; b != x; b += dir) {
        int behind = b - step;
        if (cells[behind] == own_pawn) {
            if (!(LEGAL_ONLY && piece_is_pinned(board, behind, me))) {
                if (STOP_AT_FIRST) return true;
                add_pawn_move(list, behind, b);
            }
        } else if (cells[behind] == EMPTY && (square_rank(b) ^ rank_flip[me]) == 7 &&
                   cells[behind - step] == own_pawn) {
            if (!(LEGAL_ONLY && piece_is_pinned(board, behind - step, me))) {
                if (STOP_AT_FIRST) return true;
                add(list, behind - step, b);
            }
        }
        for (uint32_t slots = attacking_slots(board, pieces, b); slots != 0; slots &= slots - 1) {
            const int from = list_men[std::countr_zero(slots)];
            if (LEGAL_ONLY && piece_is_pinned(board, from, me)) continue;
            if (STOP_AT_FIRST) return true;
            add(list, from, b);
        }
    }
    // 4. No blocker found either: the list is complete.
    return false;
}

// Each copy appends through a count of its own, kept in a register.
template <bool LEGAL_ONLY, bool STOP_AT_FIRST>
bool evasions_listed(move_list_t& list, const board_t& board, const checkers_t& checkers) {
    evasion_writer_t w{list.move, 0};
    bool found = evasions_into<LEGAL_ONLY, STOP_AT_FIRST>(w, board, checkers);
    list.size = w.size;
    return found;
}

} // namespace

bool list_evasions(move_list_t& list, const board_t& board, const checkers_t& checkers,
                   bool legal_only, bool stop_at_first) {
    if (legal_only)
        return stop_at_first ? evasions_listed<true, true>(list, board, checkers)
                             : evasions_listed<true, false>(list, board, checkers);
    return stop_at_first ? evasions_listed<false, true>(list, board, checkers)
                         : evasions_listed<false, false>(list, board, checkers);
}

void list_legal_moves(move_list_t& list, board_t& board) {
    checkers_t checkers;
    find_checkers(checkers, board);
    if (checkers.count > 0) {
        list_evasions(list, board, checkers, true, false);
    } else {
        list_all_moves(list, board);
        filter_legal(list, board);
    }
}

bool side_is_checkmated(const board_t& board) {
    checkers_t checkers;
    find_checkers(checkers, board);
    if (checkers.count == 0) return false;
    // A scratch list on the stack: nothing is appended when stopping at the first move.
    move_list_t scratch;
    return !list_evasions(scratch, board, checkers, true, true);
}

bool board_move_is_legal(board_t& board, int move) {
    if (move == MOVE_NONE || move == MOVE_NULL) return false;
    move_list_t list;
    list_legal_moves(list, board);
    for (int i = 0; i < list.size; i++)
        if (list.move[i] == move) return true;
    return false;
}
