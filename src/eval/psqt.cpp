// Piece-square tables, built from small per-file and per-rank rules and scaled by three of the
// percent options.
#include "eval/psqt.h"

#include "eval/params.h"

namespace {

// [file a..h] or [rank 1..8] as named.
constexpr int pawn_file[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int knight_line[8] = {-4, -2, 0, 1, 1, 0, -2, -4};
constexpr int knight_rank[8] = {-2, -1, 0, 1, 2, 3, 2, 1};
constexpr int bishop_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int rook_file[8] = {-2, -1, 0, 1, 1, 0, -1, -2};
constexpr int queen_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int king_line[8] = {-3, -1, 0, 1, 1, 0, -1, -3};
constexpr int king_file[8] = {3, 4, 2, 0, 0, 2, 4, 3};
constexpr int king_rank[8] = {1, 0, -2, -3, -4, -5, -6, -7};

enum { PAWN12 = 0, KNIGHT12 = 2, BISHOP12 = 4, ROOK12 = 6, QUEEN12 = 8, KING12 = 10 };

int scaled(int value, int weight) { return value * weight / 256; }

} // namespace

void build_piece_square_tables() {
    const int square_weight = option_get_weight("Piece Square Activity");
    const int king_weight = option_get_weight("King Safety");
    const int pawn_weight = option_get_weight("Pawn Structure");
    int table[12][64][2] = {}; // 1. Clear

    for (int s = 0; s < 64; s++) {
        const int f = s & 7, r = s >> 3;
        int* pawn = table[PAWN12][s];
        int* knight = table[KNIGHT12][s];
        int* bishop = table[BISHOP12][s];
        int* rook = table[ROOK12][s];
        int* queen = table[QUEEN12][s];
        int* king = table[KING12][s];

        // 2. Pawn: the centre files, more for the centre squares
        pawn[0] = 5 * pawn_file[f];
        if (r == 2 || r == 4) pawn[0] += (f == 3 || f == 4) ? 10 : 0;
        if (r == 3 && (f == 3 || f == 4)) pawn[0] += 20;

        // 3. Knight: centre and advance; the far corners are traps
        knight[0] = 5 * (knight_line[f] + knight_line[r]) + 5 * knight_rank[r];
        if (s == 56 || s == 63) knight[0] -= 100;
        knight[1] = 5 * (knight_line[f] + knight_line[r]);

        // 4. Bishop: centre, off the back rank, the long diagonals
        bishop[0] = 2 * (bishop_line[f] + bishop_line[r]);
        bishop[1] = 3 * (bishop_line[f] + bishop_line[r]);
        if (r == 0) bishop[0] -= 10;
        if (f == r || f + r == 7) bishop[0] += 4;

        // 5. Rook: the centre files
        rook[0] = 3 * rook_file[f];

        // 6. Queen: off the back rank early, central late
        if (r == 0) queen[0] = -5;
        queen[1] = 4 * (queen_line[f] + queen_line[r]);

        // 7. King: tucked away early, central late
        king[0] = 10 * king_file[f] + 10 * king_rank[r];
        king[1] = 12 * (king_line[f] + king_line[r]);
    }

    // 8. Weights, then 9. Black as White mirrored top to bottom, with the sign of White's view
    for (int t = 0; t < 12; t += 2) {
        for (int s = 0; s < 64; s++) {
            int* v = table[t][s];
            const int opening_weight = t == PAWN12   ? pawn_weight
                                       : t == KING12 ? king_weight
                                                     : square_weight;
            const int endgame_weight = t == PAWN12 ? pawn_weight : square_weight;
            piece_square_table[t][s][0] = saturate16(scaled(v[0], opening_weight));
            piece_square_table[t][s][1] = saturate16(scaled(v[1], endgame_weight));
        }
        for (int s = 0; s < 64; s++) {
            piece_square_table[t + 1][s][0] = (int16_t)-piece_square_table[t][s ^ 56][0];
            piece_square_table[t + 1][s][1] = (int16_t)-piece_square_table[t][s ^ 56][1];
        }
    }
}
