// Piece activity and the fixed-square patterns.
#include "eval/pieces.h"

#include <cstdlib>

#include "eval/eval.h"

int mobility_gain[2][256];
int king_attack_weight[256];

namespace {

// [colour][square index]: bonus per own pawn guarding a knight from behind.
// clang-format off
constexpr int knight_outpost_table[2][64] = {
    {
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 2, 5, 10, 10, 5, 2, 0,
        0, 2, 5, 10, 10, 5, 2, 0,
        0, 0, 4, 5,  5,  4, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
    },
    {
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 4, 5,  5,  4, 0, 0,
        0, 2, 5, 10, 10, 5, 2, 0,
        0, 2, 5, 10, 10, 5, 2, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
        0, 0, 0, 0,  0,  0, 0, 0,
    },
};
// clang-format on

// [pieces in the enemy half]
constexpr int forward_piece_bonus[16] = {0,  2,  5,  8,  12, 15, 20, 20,
                                         20, 20, 20, 20, 20, 20, 20, 20};

// Empty squares before the first non-empty one plus that square's gain, along one line.
int line_mobility(const board_t& board, const int* gain, int square, int step) {
    int count = 0;
    int t = square + step;
    while (board.cells[t] == EMPTY) {
        count++;
        t += step;
    }
    return count + gain[board.cells[t]];
}

// The rook and queen bonus on the relative seventh rank.
bool seventh_rank_target(const board_t& board, const pawn_entry_t& pawns, int colour) {
    const int enemy_king = board.pieces[colour ^ 1][0];
    return (pawns.second_rank[colour ^ 1] & 1) || ((enemy_king >> 4) ^ rank_flip[colour]) == 11;
}

} // namespace

void piece_tables_init() {
    for (int colour = 0; colour < 2; colour++)
        for (int code = 0; code < 256; code++) {
            const bool enemy_man = piece_index12[code] >= 0 && (code & (2 - colour)) != 0;
            mobility_gain[colour][code] = (code == EMPTY || enemy_man) ? 1 : 0;
        }
    for (int code = 0; code < 256; code++) {
        const int index4 = piece_index4[code];
        king_attack_weight[code] = index4 < 0 ? 0 : index4 == 3 ? 4 : index4 == 2 ? 2 : 1;
    }
}

void score_pieces(const board_t& board, const material_entry_t& material, const pawn_entry_t& pawns,
                  int& opening, int& endgame, side_sums_t* raw) {
    int sum_opening[2], sum_endgame[2];
    for (int colour = 0; colour < 2; colour++) {
        const int* gain = mobility_gain[colour];
        const int flip = rank_flip[colour];
        const int* own_pawns = board.pawn_ranks[colour];
        const int* enemy_pawns = board.pawn_ranks[colour ^ 1];
        const int enemy_king = board.pieces[colour ^ 1][0];
        const bool enemy_exposed = material.side_flags[colour ^ 1] & SIDE_KING_EXPOSED;
        const int own_pawn = pawn_code[colour];
        int op = 0, eg = 0, forward = 0, forward_weight = 0;

        for (int i = 1; i < board.piece_count[colour]; i++) {
            const int square = board.pieces[colour][i];
            const int code = board.cells[square];
            const int file = square & 15;
            const int rank = (square >> 4) ^ flip;
            int m;
            switch (piece_index4[code]) {
            case 0: // 1. Knight
                m = -4;
                for (int k = 0; k < 8; k++) m += gain[board.cells[square + knight_steps[k]]];
                op += 4 * m;
                eg += 4 * m;
                {
                    const int behind = square - pawn_step[colour];
                    const int outpost = knight_outpost_table[colour][square_index_of[square]];
                    if (board.cells[behind - 1] == own_pawn) op += outpost;
                    if (board.cells[behind + 1] == own_pawn) op += outpost;
                }
                break;
            case 1: // 2. Bishop
                m = -6 + line_mobility(board, gain, square, -17) +
                    line_mobility(board, gain, square, -15) +
                    line_mobility(board, gain, square, 15) + line_mobility(board, gain, square, 17);
                op += 5 * m;
                eg += 5 * m;
                break;
            case 2: // 3. Rook
                m = -7 + line_mobility(board, gain, square, -16) +
                    line_mobility(board, gain, square, -1) + line_mobility(board, gain, square, 1) +
                    line_mobility(board, gain, square, 16);
                op += 2 * m;
                eg += 4 * m;
                if (own_pawns[file] != 0) {
                    op -= 10;
                    eg -= 10;
                } else {
                    if (enemy_pawns[file] == 0) op += 10, eg += 10;
                    if (enemy_exposed) {
                        const int king_file = enemy_king & 15;
                        if (king_file == file)
                            op += 20;
                        else if (king_file == file - 1 || king_file == file + 1)
                            op += 10;
                    }
                }
                if (rank == 10 && seventh_rank_target(board, pawns, colour)) op += 20, eg += 40;
                break;
            case 3: // 4. Queen
                m = 10 - abs(file - (enemy_king & 15)) - abs((square >> 4) - (enemy_king >> 4));
                op += m;
                eg += m;
                if (rank == 10 && seventh_rank_target(board, pawns, colour)) op += 10, eg += 20;
                break;
            default: break;
            }
            // 5. Enemy half
            if (rank >= 8) {
                forward++;
                forward_weight += king_attack_weight[code];
            }
        }
        // 6. Pieces in the enemy half
        op += forward_weight * forward_piece_bonus[forward];
        sum_opening[colour] = op;
        sum_endgame[colour] = eg;
    }
    if (raw != nullptr) {
        for (int colour = 0; colour < 2; colour++) {
            raw->opening[colour] = sum_opening[colour];
            raw->endgame[colour] = sum_endgame[colour];
        }
    }
    const int weight = eval_params.piece_weight;
    opening += (sum_opening[WHITE] - sum_opening[BLACK]) * weight / 256;
    endgame += (sum_endgame[WHITE] - sum_endgame[BLACK]) * weight / 256;
}

void score_patterns(const board_t& board, int& opening, int& endgame) {
    const int* c = board.cells;
    auto both = [&](int value) {
        opening += value;
        endgame += value;
    };
    // Bishops trapped on the rim behind an enemy pawn
    if ((c[A7] == WHITE_BISHOP && c[B6] == BLACK_PAWN) ||
        (c[B8] == WHITE_BISHOP && c[C7] == BLACK_PAWN))
        both(-100);
    if ((c[H7] == WHITE_BISHOP && c[G6] == BLACK_PAWN) ||
        (c[G8] == WHITE_BISHOP && c[F7] == BLACK_PAWN))
        both(-100);
    if ((c[A2] == BLACK_BISHOP && c[B3] == WHITE_PAWN) ||
        (c[B1] == BLACK_BISHOP && c[C2] == WHITE_PAWN))
        both(100);
    if ((c[H2] == BLACK_BISHOP && c[G3] == WHITE_PAWN) ||
        (c[G1] == BLACK_BISHOP && c[F2] == WHITE_PAWN))
        both(100);
    if (c[A6] == WHITE_BISHOP && c[B5] == BLACK_PAWN) both(-50);
    if (c[H6] == WHITE_BISHOP && c[G5] == BLACK_PAWN) both(-50);
    if (c[A3] == BLACK_BISHOP && c[B4] == WHITE_PAWN) both(50);
    if (c[H3] == BLACK_BISHOP && c[G4] == WHITE_PAWN) both(50);
    // Bishops hemmed in behind a blocked centre pawn
    if (c[D2] == WHITE_PAWN && c[D3] != EMPTY && c[C1] == WHITE_BISHOP) opening -= 50;
    if (c[E2] == WHITE_PAWN && c[E3] != EMPTY && c[F1] == WHITE_BISHOP) opening -= 50;
    if (c[D7] == BLACK_PAWN && c[D6] != EMPTY && c[C8] == BLACK_BISHOP) opening += 50;
    if (c[E7] == BLACK_PAWN && c[E6] != EMPTY && c[F8] == BLACK_BISHOP) opening += 50;
    // Rooks shut in by their own uncastled king
    if ((c[C1] == WHITE_KING || c[B1] == WHITE_KING) &&
        (c[A1] == WHITE_ROOK || c[A2] == WHITE_ROOK || c[B1] == WHITE_ROOK))
        opening -= 50;
    if ((c[F1] == WHITE_KING || c[G1] == WHITE_KING) &&
        (c[H1] == WHITE_ROOK || c[H2] == WHITE_ROOK || c[G1] == WHITE_ROOK))
        opening -= 50;
    if ((c[C8] == BLACK_KING || c[B8] == BLACK_KING) &&
        (c[A8] == BLACK_ROOK || c[A7] == BLACK_ROOK || c[B8] == BLACK_ROOK))
        opening += 50;
    if ((c[F8] == BLACK_KING || c[G8] == BLACK_KING) &&
        (c[H8] == BLACK_ROOK || c[H7] == BLACK_ROOK || c[G8] == BLACK_ROOK))
        opening += 50;
}
