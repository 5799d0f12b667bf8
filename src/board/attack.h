// Attack queries built from the delta tables and the men lists; the board keeps no attack maps.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "board/board.h"
#include "board/move.h"

struct checkers_t {
    int count;
    int square[3]; // checker squares in the order found, then 0
    int dir[3];    // step from the king towards a sliding checker; 0 for pawns and knights
};

// A man with code p on `from` attacks `to` (mask hit and, for a slider, nothing between).
// Inline and in 64-bit indices: in a caller's loop over the men toward one square, the tables'
// base for the square is found once and the test of each man that misses (most of them) is a
// few instructions. The squares between are read off the occupancy bits: no walk.
inline bool piece_attacks(const board_t& board, int p, std::ptrdiff_t from, std::ptrdiff_t to) {
    // The tables' storage read at (to + 119) - from: the loop finds to + 119 once.
    const std::ptrdiff_t slot = (to + 119) - from;
    if ((p & attackers_mask_storage[slot]) == 0) return false;
    // A knight, king or pawn attacks every square its mask names.
    if ((p & SLIDER_BITS) == 0) return true;
    return line_is_clear(board, line_slot_storage[slot], square_index_of[from],
                         square_index_of[to]);
}
// The same by walking the squares between: cheaper where most sliders that pass the mask stand
// next to the square or one square short of it, as the attackers of an exchange's square do.
inline bool piece_attacks_walked(const board_t& board, int p, std::ptrdiff_t from,
                                 std::ptrdiff_t to) {
    const std::ptrdiff_t slot = (to + 119) - from;
    if ((p & attackers_mask_storage[slot]) == 0) return false;
    // For knights, kings and pawns the first step is the target itself: nothing is walked.
    std::ptrdiff_t step = any_step_storage[slot];
    std::ptrdiff_t s = from + step;
    while (s != to && board.cells[s] == EMPTY) s += step;
    return s == to;
}
// Whether the man nearest to the square of index `index` along the line of `slot` is a slider of
// the colour with flag `flag` that moves along that line.
inline bool slider_behind(const board_t& board, int index, int slot, int flag) {
    const uint64_t men = line_bits[slot][index] & (board.occupied[WHITE] | board.occupied[BLACK]);
    if ((men & board.occupied[flag - 1]) == 0) return false;
    const int p = board.cells[square_of_index[nearest_man_on(slot, men)]];
    return (p & flag) != 0 && (p & slot_sliders[slot]) != 0;
}
// The slots in their men list of those of `men` (pieces of one colour, no pawns) that attack the
// square, by piece_attacks' test, bit i for the man at pieces[colour][i]: walking the bits from
// the lowest visits them in list order. Only the men on the square's lines and knight squares are
// tested, read off the occupancy bits: most of a list's men stand on none of them.
inline uint32_t attacking_slots(const board_t& board, uint64_t men, int square) {
    const std::ptrdiff_t slot_base = static_cast<std::ptrdiff_t>(square) + 119;
    const int to_index = square_index_of[square];
    uint32_t slots = 0;
    for (men &= piece_reach[to_index]; men != 0; men &= men - 1) {
        const int index = std::countr_zero(men);
        const std::ptrdiff_t from = square_of_index[index];
        const int p = board.cells[from];
        const std::ptrdiff_t slot = slot_base - from;
        if ((p & attackers_mask_storage[slot]) == 0) continue;
        if ((p & SLIDER_BITS) && !line_is_clear(board, line_slot_storage[slot], index, to_index))
            continue;
        slots |= uint32_t{1} << board.list_slot[from];
    }
    return slots;
}
// A colour's pieces, the king included, as occupancy bits.
inline uint64_t pieces_of(const board_t& board, int colour) {
    return board.occupied[colour] & ~board.pawn_bits[colour];
}
bool square_attacked_by(const board_t& board, int square, int colour);
// The same with the men on the squares of `gone` (the mover's own) taken off the board: a
// Chess960 castle's way, tested with its king and rook lifted.
bool square_attacked_through(const board_t& board, int square, int colour, uint64_t gone);
bool side_in_check(const board_t& board);
void find_checkers(checkers_t& checkers, const board_t& board);
bool piece_is_pinned(const board_t& board, int square, int colour);
void append_if_checking(move_list_t& list, int move, board_t& board);
bool king_cornered_helpless(const board_t& board, int colour);
// move_gives_check's steps out of line: castling, promotions and en passant (the last two make
// the move), and a man on a line of the enemy king (line `slot` from it) that leaves the line.
bool special_move_gives_check(int move, board_t& board);
bool discovers_check(const board_t& board, int from, int k, int slot, int me);

// Does the move (pseudo-legal, of the side to move) give check? Inline: an ordinary move is
// mostly settled by the direct test and one table look-up, with no call.
inline bool move_gives_check(int move, board_t& board) {
    if (move_kind(move) != 0) return special_move_gives_check(move, board);
    int me = board.side, o = me ^ 1;
    int from = move_from(move), to = move_to(move);
    int k = board.pieces[o][0];
    int p = board.cells[from];
    // Direct: the man attacks the king from its target square. The from-square still holds
    // the man, but it can lie on that path only if the man already attacked the king, which a
    // position with the side to move cannot show.
    if (piece_attacks(board, p, to, k)) return true;
    // Discovered: the man leaves a line between its king-ward neighbour and an own slider.
    const int slot = delta_line_slot[k - from];
    if (slot < 0 || delta_line_slot[k - to] == slot) return false;
    return discovers_check(board, from, k, slot, me);
}
