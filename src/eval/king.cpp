// King safety: cover, storm and attackers near the king, for each side whose king the opponent
// can attack with a queen and at least one more piece.
#include "eval/king.h"

#include "eval/eval.h"

#include <cstdint>

namespace {

// [attacking pieces]: one attacker alone is no threat; many approach the full weight.
constexpr int king_attack_scale[16] = {0,   0,   128, 192, 224, 240, 248, 252,
                                       254, 255, 256, 256, 256, 256, 256, 256};

bool file_on_board(int file) { return file >= 4 && file <= 11; }

// 1. The king castled behind an intact pawn shield (squares given for White, mirrored for Black).
bool shelter_pattern_holds(const board_t& board, int colour) {
    // Row r becomes 15 - r: XOR of the row nibble mirrors a square top to bottom.
    const int mirror = colour == WHITE ? 0 : 0xF0;
    auto at = [&](int square) { return board.cells[square ^ mirror] == pawn_code[colour]; };
    const int king = board.pieces[colour][0];
    const int k = king ^ mirror;
    if (k == G1 || k == H1) return (at(G2) && (at(H2) || at(H3))) || (at(F2) && at(G3) && at(H2));
    if (k == B1 || k == A1) return (at(B2) && (at(A2) || at(A3))) || (at(C2) && at(B3) && at(A2));
    return false;
}

// King-zone reach by the delta (king square - piece square) + 119, per 4-index: bit k set when
// the k-th step of the man's list (knight jumps for a knight, lines for the sliders) can bring
// it next to the king. The board's near-king lists keep at most two steps per delta, taken from
// the pairs nearest a1, so that a king on rank 8 saw fewer attackers than the same king on rank 1;
// keeping every step makes the term the same for both colours.
uint8_t king_zone_steps[4][239];

const int* const kind_steps[4] = {knight_steps, bishop_steps, rook_steps, queen_steps};

// Whether an enemy man of 4-index `kind` on `from` reaches the zone of the king on `king`.
bool piece_reaches_king(const board_t& board, int kind, int from, int king) {
    const int steps = king_zone_steps[kind][king - from + 119];
    const int* step_list = kind_steps[kind];
    if (kind == 0) {
        for (int k = 0; step_list[k] != 0; k++)
            if ((steps & (1 << k)) && square_on_board(from + step_list[k])) return true;
        return false;
    }
    for (int k = 0; step_list[k] != 0; k++) {
        if (!(steps & (1 << k))) continue;
        const int step = step_list[k];
        for (int t = from + step;; t += step) {
            if (square_on_board(t) && distance[king - t] <= 2) return true;
            if (board.cells[t] != EMPTY) break;
        }
    }
    return false;
}

} // namespace

void king_safety_init() {
    for (int kind = 0; kind < 4; kind++) {
        for (int dr = -7; dr <= 7; dr++)
            for (int df = -7; df <= 7; df++) {
                // Rows and files apart: a step sum on the 16-wide board would alias beyond 7.
                int steps = 0;
                const int* step_list = kind_steps[kind];
                for (int k = 0; step_list[k] != 0; k++) {
                    const int sf = ((step_list[k] + 8) & 15) - 8;
                    const int sr = (step_list[k] - sf) / 16;
                    const int reach = kind == 0 ? 1 : 7; // a knight jumps once, a slider slides
                    for (int n = 1; n <= reach; n++) {
                        const int rr = dr - n * sr, rf = df - n * sf;
                        if (rr >= -1 && rr <= 1 && rf >= -1 && rf <= 1 && (rr || rf))
                            steps |= 1 << k;
                    }
                }
                king_zone_steps[kind][dr * 16 + df + 119] = (uint8_t)steps;
            }
    }
}

int shelter_file_penalty(const board_t& board, int colour, int file, int rank) {
    const int lowest = lowest_row[board.pawn_ranks[colour][file] & bits_from[rank]];
    return 36 - (11 - lowest) * (11 - lowest);
}

int storm_file_penalty(const board_t& board, int colour, int file) {
    switch (highest_row[board.pawn_ranks[colour ^ 1][file]]) {
    case 7: return 10;
    case 8: return 20;
    case 9: return 30;
    default: return 0;
    }
}

int king_square_penalty(const board_t& board, int colour, int square) {
    const int f = square & 15;
    const int r = (square >> 4) ^ rank_flip[colour];
    int shelter = 2 * shelter_file_penalty(board, colour, f, r);
    int storm = storm_file_penalty(board, colour, f);
    for (int x = f - 1; x <= f + 1; x += 2) {
        if (!file_on_board(x)) continue;
        shelter += shelter_file_penalty(board, colour, x, r);
        storm += storm_file_penalty(board, colour, x);
    }
    if (shelter == 0) shelter = 11; // a full shield still leaves the king a little exposed
    return shelter + storm;
}

void score_king_safety(const board_t& board, const material_entry_t& material, int& opening,
                       int& endgame, side_sums_t* raw) {
    (void)endgame; // king safety is an opening term
    int sum[2] = {0, 0};
    for (int colour = 0; colour < 2; colour++) {
        if (!(material.side_flags[colour] & SIDE_KING_EXPOSED)) continue;
        const int king = board.pieces[colour][0];
        const int f = king & 15;

        // 2. Cover
        int cover = 0;
        if (!(eval_params.shelter_pattern && shelter_pattern_holds(board, colour))) {
            const int p1 = king_square_penalty(board, colour, king);
            int p2 = p1;
            const int king_side = colour == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
            const int queen_side = colour == WHITE ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
            const int g1 = colour == WHITE ? G1 : G8;
            const int b1 = colour == WHITE ? B1 : B8;
            if (board.castle_rights & king_side) {
                const int p = king_square_penalty(board, colour, g1);
                if (p < p2) p2 = p;
            }
            if (board.castle_rights & queen_side) {
                const int p = king_square_penalty(board, colour, b1);
                if (p < p2) p2 = p;
            }
            cover = (p1 + p2) / 2;
        }

        // 3. Storm on the king's own files, on top of the storm inside the square penalty
        for (int x = f - 1; x <= f + 1; x++)
            if (file_on_board(x)) cover += storm_file_penalty(board, colour, x);

        // 4. Cover and storm
        sum[colour] = -cover;

        // 5. Attackers near the king
        const int enemy = colour ^ 1;
        int attackers = 0, weight = 0;
        for (int i = 1; i < board.piece_count[enemy]; i++) {
            const int from = board.pieces[enemy][i];
            const int code = board.cells[from];
            if (piece_reaches_king(board, piece_index4[code], from, king)) {
                attackers++;
                weight += king_attack_weight[code];
            }
        }
        sum[colour] -= weight * 20 * king_attack_scale[attackers] / 256;
    }
    if (raw != nullptr) {
        for (int colour = 0; colour < 2; colour++) {
            raw->opening[colour] = sum[colour];
            raw->endgame[colour] = 0;
        }
    }
    // 6. Weight
    opening += (sum[WHITE] - sum[BLACK]) * eval_params.king_weight / 256;
}
