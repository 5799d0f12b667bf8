// Passed pawns: scored per evaluation from the files the pawn table records.
#include "eval/passed.h"

#include <bit>

#include "board/attack.h"
#include "board/move.h"
#include "board/see.h"

namespace {

// 2a-c. Against pieces-less opponents: can the pawn queen by force?
bool pawn_unstoppable(const board_t& board, int colour, int pawn, int rank, int promotion) {
    const int step = pawn_step[colour];
    const int own_flag = colour + 1;
    const int own_king = board.pieces[colour][0];
    const int enemy_king = board.pieces[colour ^ 1][0];
    bool path_blocked = false;
    for (int t = pawn + step; t != promotion + step; t += step)
        if (board.cells[t] & own_flag) path_blocked = true;
    // b. Rule of the square; a pawn on its second rank runs as if on its third
    if (!path_blocked) {
        const int start = rank == 5 ? pawn + step : pawn;
        int d = distance[promotion - start];
        if (board.side != colour) d++;
        if (d < distance[promotion - enemy_king]) return true;
    }
    // c. King escort, which cannot shepherd a rook pawn from in front on its own file
    if (distance[promotion - own_king] <= 1 && distance[pawn - own_king] <= 1) {
        const int file = pawn & 15;
        const bool rook_pawn = file == 4 || file == 11;
        if (!(rook_pawn && (own_king & 15) == file)) return true;
    }
    return false;
}

bool pawn_guards(const board_t& board, int colour, int square) {
    const int s = square - pawn_step[colour];
    return board.cells[s + 1] == pawn_code[colour] || board.cells[s - 1] == pawn_code[colour];
}

// exchange_value of the push to the empty stop square >= 0. Most pushes are answered from the
// occupancy bits without building the exchange: with no enemy man attacking the stop square the
// push keeps its pawn (value 0); with one attacking it and no own man that could ever take part
// (none attacks the square on an empty board, so neither directly nor by an x-ray) the pawn is
// lost for nothing (value -100).
bool push_holds(const board_t& board, int colour, int pawn, int stop) {
    const int enemy = colour ^ 1;
    const int stop_index = square_index_of[stop];
    const bool attacked = square_attacked_by(board, stop, enemy);
    if (!attacked) {
        // The first man behind the pawn on its file reaches the stop square through it.
        const int slot = colour == WHITE ? line_slot(-16) : line_slot(16);
        const uint64_t behind = line_bits[slot][square_index_of[pawn]] &
                                (board.occupied[WHITE] | board.occupied[BLACK]);
        if (behind == 0) return true;
        const int code = board.cells[square_of_index[nearest_man_on(slot, behind)]];
        if ((code & ORTHOGONAL_BIT) == 0 || (code & (enemy + 1)) == 0) return true;
    }
    bool defended = pawn_guards(board, colour, stop);
    for (uint64_t men = pieces_of(board, colour) & piece_reach[stop_index]; men != 0 && !defended;
         men &= men - 1) {
        const int square = square_of_index[std::countr_zero(men)];
        defended = (board.cells[square] & attackers_mask[stop - square]) != 0;
    }
    if (!defended) return false;
    return exchange_value(move_make(square_index_of[pawn], stop_index), board) >= 0;
}

} // namespace

side_sums_t score_passed_pawns(const board_t& board, const pawn_entry_t& pawns) {
    side_sums_t sums = {{0, 0}, {0, 0}};
    for (int colour = 0; colour < 2; colour++) {
        const int files = pawns.passed_files[colour];
        if (files == 0) continue;
        const int enemy = colour ^ 1;
        const int own_king = board.pieces[colour][0];
        const int enemy_king = board.pieces[enemy][0];
        const bool enemy_has_pieces = board.piece_count[enemy] > 1;
        for (unsigned rest = (unsigned)files; rest != 0; rest &= rest - 1) {
            const int file = std::countr_zero(rest) + 4;
            const int rank = highest_row[board.pawn_ranks[colour][file]];
            const int pawn = (rank ^ rank_flip[colour]) << 4 | file;
            const int stop = pawn + pawn_step[colour];
            const int promotion = (11 ^ rank_flip[colour]) << 4 | file;
            const int factor = passed_rank_factor[rank];

            // 1. Opening
            sums.opening[colour] += 10 + (60 * factor + 128) / 256;

            // 2. Base value for the endgame
            int base;
            if (!enemy_has_pieces && pawn_unstoppable(board, colour, pawn, rank, promotion)) {
                base = 920;
            } else {
                base =
                    board.cells[stop] == EMPTY && push_holds(board, colour, pawn, stop) ? 180 : 120;
            }

            // 3. Endgame, by the kings' distances to the stop square
            const int t = base - 5 * distance[stop - own_king] + 20 * distance[stop - enemy_king];
            sums.endgame[colour] += t > 0 ? 20 + (factor * t + 128) / 256 : 20;
        }
    }
    return sums;
}
