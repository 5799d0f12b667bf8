// Attack queries from the delta tables and the men lists.
#include "board/attack.h"

#include <bit>

namespace {

// Whether one of `men` (pieces of one colour, no pawns) attacks the square. Only the men on the
// square's lines and knight squares are tested, read off the occupancy bits: most of a list's
// men stand on none of them.
inline bool pieces_attack(const board_t& board, uint64_t men, int square) {
    const std::ptrdiff_t to = square;
    for (men &= piece_reach[square_index_of[square]]; men != 0; men &= men - 1) {
        const std::ptrdiff_t from = square_of_index[std::countr_zero(men)];
        if (piece_attacks(board, board.cells[from], from, to)) return true;
    }
    return false;
}

} // namespace

bool square_attacked_by(const board_t& board, int square, int colour) {
    // 1. Pawns first: two direct lookups.
    int s = square - pawn_step[colour];
    if (board.cells[s + 1] == pawn_code[colour] || board.cells[s - 1] == pawn_code[colour])
        return true;
    // 2. The pieces, the king included.
    return pieces_attack(board, pieces_of(board, colour), square);
}

bool square_attacked_through(const board_t& board, int square, int colour, uint64_t gone) {
    // The men gone are the mover's own, so no pawn of `colour` is among them.
    int s = square - pawn_step[colour];
    if (board.cells[s + 1] == pawn_code[colour] || board.cells[s - 1] == pawn_code[colour])
        return true;
    const uint64_t occupied = (board.occupied[WHITE] | board.occupied[BLACK]) & ~gone;
    const int to_index = square_index_of[square];
    for (uint64_t men = pieces_of(board, colour) & piece_reach[to_index]; men != 0;
         men &= men - 1) {
        const int index = std::countr_zero(men);
        const std::ptrdiff_t from = square_of_index[index];
        const int p = board.cells[from];
        const std::ptrdiff_t slot = (square + 119) - from;
        if ((p & attackers_mask_storage[slot]) == 0) continue;
        if ((p & SLIDER_BITS) == 0) return true;
        const int line = line_slot_storage[slot];
        if ((line_bits[line][index] & line_bits[7 - line][to_index] & occupied) == 0) return true;
    }
    return false;
}

bool side_in_check(const board_t& board) {
    int me = board.side, o = me ^ 1;
    int k = board.pieces[me][0];
    int s = k - pawn_step[o];
    if (board.cells[s + 1] == pawn_code[o] || board.cells[s - 1] == pawn_code[o]) return true;
    // The king left out: a king never gives check.
    return pieces_attack(board, pieces_of(board, o) & ~square_bit[board.pieces[o][0]], k);
}

void find_checkers(checkers_t& checkers, const board_t& board) {
    int me = board.side, o = me ^ 1;
    int k = board.pieces[me][0];
    int n = 0;
    // 1. Pawns, the higher file first.
    int s = k - pawn_step[o];
    if (board.cells[s + 1] == pawn_code[o]) {
        checkers.square[n] = s + 1;
        checkers.dir[n++] = 0;
    }
    if (board.cells[s - 1] == pawn_code[o]) {
        checkers.square[n] = s - 1;
        checkers.dir[n++] = 0;
    }
    // 2. Pieces in list order, the king skipped. Set-up refuses positions with more than two
    // checkers, so the record never overflows.
    uint32_t slots =
        attacking_slots(board, pieces_of(board, o) & ~square_bit[board.pieces[o][0]], k);
    for (; slots != 0; slots &= slots - 1) {
        const int from = board.pieces[o][std::countr_zero(slots)];
        checkers.square[n] = from;
        // The line of a slider that checks, kept for the evasions.
        checkers.dir[n++] = board.cells[from] & SLIDER_BITS ? -line_step[k - from] : 0;
    }
    // 3. Count and terminators.
    checkers.count = n;
    checkers.square[n] = 0;
    checkers.dir[n] = 0;
}

bool piece_is_pinned(const board_t& board, int square, int colour) {
    // 1. The man must share a line with its king (slot: from the man towards the king).
    int k = board.pieces[colour][0];
    const int slot = delta_line_slot[k - square];
    if (slot < 0) return false;
    // 2. Nothing between the man and its king.
    const int index = square_index_of[square];
    if (!line_is_clear(board, slot, index, square_index_of[k])) return false;
    // 3. An enemy slider of the right kind behind it.
    return slider_behind(board, index, 7 - slot, 2 - colour);
}

namespace {

// Whether a castle of the side to move checks, without making it. Only the rook can: the king
// leaves a square whose lines behind it, seen from the enemy king, end at the board's edge or at
// the rook itself, and the rook leaves a corner, behind which there is no square. The king's own
// reach is counted as the attack tests count it (it makes the castle illegal anyway).
bool castle_gives_check(int move, const board_t& board) {
    int from = move_from(move), to = move_to(move);
    int rook_from = to > from ? to + 1 : to - 2;
    int rook_to = to > from ? to - 1 : to + 1;
    int k = board.pieces[board.side ^ 1][0];
    const int king_index = square_index_of[k];
    if (king_bits[square_index_of[to]] >> king_index & 1) return true;
    const int slot = delta_line_slot[k - rook_to];
    if (slot < 0 || slot_sliders[slot] != ORTHOGONAL_BIT) return false;
    const uint64_t occupied = (board.occupied[WHITE] | board.occupied[BLACK]) ^ square_bit[from] ^
                              square_bit[to] ^ square_bit[rook_from] ^ square_bit[rook_to];
    return (line_bits[slot][square_index_of[rook_to]] & line_bits[7 - slot][king_index] &
            occupied) == 0;
}

} // namespace

void append_if_checking(move_list_t& list, int move, board_t& board) {
    if (move_kind(move) == MOVE_CASTLE && !board.chess960) {
        if (castle_gives_check(move, board)) append_move(list.move, list.size, move);
        return;
    }
    undo_t undo;
    apply_move(board, move, undo);
    int k = board.pieces[board.side][0];
    int m = board.side ^ 1;
    int s = k - pawn_step[m];
    bool check = board.cells[s + 1] == pawn_code[m] || board.cells[s - 1] == pawn_code[m];
    for (int i = 0; !check && board.pieces[m][i] != 0; i++) {
        int from = board.pieces[m][i];
        check = piece_attacks(board, board.cells[from], from, k);
    }
    if (check) append_move(list.move, list.size, move);
    revert_move(board, move, undo);
}

bool king_cornered_helpless(const board_t& board, int colour) {
    // 1. No pawns, and the king in a corner.
    if (board.pawn_count[colour] != 0) return false;
    int k = board.pieces[colour][0];
    if (k != A1 && k != H1 && k != A8 && k != H8) return false;
    // 2. The king stays on its square, still blocking lines through it.
    int o = colour ^ 1;
    for (int i = 0; king_steps[i] != 0; i++) {
        int t = k + king_steps[i];
        int p = board.cells[t];
        if ((p == EMPTY || (p & (o + 1))) && !square_attacked_by(board, t, o)) return false;
    }
    // 3. Every square it could step to is taken by its own men or attacked.
    return true;
}

namespace {

// Promotions change the man and en passant empties a second square: simplest to make the move
// and look. Out of line, so that the undo record does not give every call a stack frame.
[[gnu::noinline]] bool made_move_gives_check(int move, board_t& board) {
    int me = board.side;
    undo_t undo;
    apply_move(board, move, undo);
    bool check = square_attacked_by(board, board.pieces[me ^ 1][0], me);
    revert_move(board, move, undo);
    return check;
}

} // namespace

bool special_move_gives_check(int move, board_t& board) {
    // A Chess960 castle may uncover a line through the king's or the rook's start square.
    if (move_kind(move) == MOVE_CASTLE && !board.chess960) return castle_gives_check(move, board);
    return made_move_gives_check(move, board);
}

bool discovers_check(const board_t& board, int from, int k, int slot, int me) {
    const int index = square_index_of[from];
    if (!line_is_clear(board, slot, index, square_index_of[k])) return false;
    return slider_behind(board, index, 7 - slot, me + 1);
}
