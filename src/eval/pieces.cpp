// Piece activity and the fixed-square patterns.
#include "eval/pieces.h"

#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "eval/params.h"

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

// [colour][square]: knight_outpost_table by square number, sparing the index lookup.
int8_t knight_outpost_by_square[2][256];

// [enemy king square - queen square + 119]: 10 less the files and rows between them, the queen's
// closeness bonus in one lookup.
int8_t queen_closeness[239];

// [pieces in the enemy half]
constexpr int forward_piece_bonus[16] = {0,  2,  5,  8,  12, 15, 20, 20,
                                         20, 20, 20, 20, 20, 20, 20, 20};

// Slider mobility counts the squares of each line up to the first man, that man included when
// it is the other side's: the squares the slider reaches, less the own men among them. Both
// directions of a line are read at once from the line's eight squares gathered into a byte.
//
// [position on the line][the line's men, bit = position]: the squares a slider at the position
// reaches along the line, in both directions up to and including the first man.
uint8_t line_reach[8][256];

// [square index]: the lines through the square as occupancy masks: its column, and its two
// diagonals (rising to the right, falling to the right) with, as bits by file, the files each
// diagonal does not reach. Those positions of a gathered byte hold no square: they are read as
// own men, which stop the reach and do not count. Also the column's gathering multiplier. (A
// row needs no mask: its men are one byte of the bits.)
struct slider_lines_t {
    uint64_t column;
    uint64_t column_gather;
    uint64_t rising;
    uint64_t falling;
    uint8_t rising_outside;
    uint8_t falling_outside;
};
slider_lines_t slider_lines[64];

// [square index]: a knight's targets one and two rows up, and one and two rows down. Each half
// has at most one target per file, so that by_file gathers it into a byte without a carry.
uint64_t knight_targets_up[64];
uint64_t knight_targets_down[64];

// The men of a row or a diagonal, at most one per file, as a byte by file: the product adds
// each row's byte into the top one, and no two partial products share a bit, so none carries.
int by_file(uint64_t bits) { return (int)((bits * 0x0101010101010101ull) >> 56); }
// The men on the row of a square index, as a byte by file.
int row_men(uint64_t bits, int index) { return (int)((bits >> (index & 56)) & 0xFF); }
// The men of a column as a byte by row, with the column's multiplier: row r's bit lands on bit
// 56 + r, and again no two partial products share a bit.
int by_row(uint64_t bits, uint64_t gather) { return (int)((bits * gather) >> 56); }

int line_pair_mobility(int position, int men, int own) {
    return bit_count[line_reach[position][men] & ~own];
}

// The squares of a bishop group, as occupancy bits (a1 = bit 0).
constexpr uint64_t index_bit(int square) {
    return uint64_t{1} << ((square_rank(square) - 4) * 8 + square_file(square) - 4);
}
constexpr uint64_t WHITE_RIM_SQUARES =
    index_bit(A7) | index_bit(B8) | index_bit(H7) | index_bit(G8) | index_bit(A6) | index_bit(H6);
constexpr uint64_t BLACK_RIM_SQUARES =
    index_bit(A2) | index_bit(B1) | index_bit(H2) | index_bit(G1) | index_bit(A3) | index_bit(H3);
constexpr uint64_t WHITE_HOME_SQUARES = index_bit(C1) | index_bit(F1);
constexpr uint64_t BLACK_HOME_SQUARES = index_bit(C8) | index_bit(F8);

// The rook and queen bonus on the relative seventh rank.
bool seventh_rank_target(const board_t& board, const pawn_entry_t& pawns, int colour) {
    const int enemy_king = board.pieces[colour ^ 1][0];
    return (pawns.second_rank[colour ^ 1] & 1) || ((enemy_king >> 4) ^ rank_flip[colour]) == 11;
}

} // namespace

void piece_tables_init() {
    for (int colour = 0; colour < 2; colour++)
        for (int square = 0; square < 256; square++)
            knight_outpost_by_square[colour][square] =
                square_on_board(square)
                    ? (int8_t)knight_outpost_table[colour][square_index_of[square]]
                    : 0;
    for (int position = 0; position < 8; position++)
        for (int men = 0; men < 256; men++) {
            int reach = 0;
            for (int direction : {-1, 1})
                for (int p = position + direction; p >= 0 && p < 8; p += direction) {
                    reach |= 1 << p;
                    if (men & (1 << p)) break;
                }
            line_reach[position][men] = (uint8_t)reach;
        }
    for (int index = 0; index < 64; index++) {
        const int file = index & 7, rank = index >> 3;
        slider_lines_t d = {
            0x0101010101010101ull << file, 0x0102040810204080ull >> file, 0, 0, 0xFF, 0xFF};
        for (int f = 0; f < 8; f++) {
            const int rising_rank = rank + f - file, falling_rank = rank - f + file;
            if (rising_rank >= 0 && rising_rank < 8) {
                d.rising |= uint64_t{1} << (rising_rank * 8 + f);
                d.rising_outside &= (uint8_t) ~(1 << f);
            }
            if (falling_rank >= 0 && falling_rank < 8) {
                d.falling |= uint64_t{1} << (falling_rank * 8 + f);
                d.falling_outside &= (uint8_t) ~(1 << f);
            }
        }
        slider_lines[index] = d;
    }
    for (int index = 0; index < 64; index++) {
        const int row = index >> 3;
        const uint64_t rows_above = row == 7 ? 0 : ~uint64_t{0} << (8 * (row + 1));
        knight_targets_up[index] = knight_bits[index] & rows_above;
        knight_targets_down[index] = knight_bits[index] & ~rows_above;
    }
    for (int dr = -7; dr <= 7; dr++)
        for (int df = -7; df <= 7; df++)
            queen_closeness[dr * 16 + df + 119] = (int8_t)(10 - abs(df) - abs(dr));
    for (int code = 0; code < 256; code++) {
        const int index4 = piece_index4[code];
        constexpr int by_index4[4] = {KNIGHT_ATTACK_WEIGHT, BISHOP_ATTACK_WEIGHT,
                                      ROOK_ATTACK_WEIGHT, QUEEN_ATTACK_WEIGHT};
        king_attack_weight[code] = index4 < 0 ? 0 : by_index4[index4];
    }
}

namespace {

// One colour's activity sums. The colour is a template argument: its rank flip, pawn step, pawn
// code and the offsets of its lists and tables are then constants in the code, which spares a
// register or a load for each of them in the loops over the men.
template <int colour>
void score_side_pieces(const board_t& board, const material_entry_t& material,
                       const pawn_entry_t& pawns, int& sum_opening, int& sum_endgame) {
    constexpr int enemy = colour ^ 1;
    constexpr int own_pawn = pawn_code[colour];
    constexpr int behind_step = -pawn_step[colour];
    const int* own_pawns = board.pawn_ranks[colour];
    const int* enemy_pawns = board.pawn_ranks[enemy];
    const int enemy_king = board.pieces[enemy][0];
    const bool enemy_exposed = material.side_flags[enemy] & SIDE_KING_EXPOSED;
    int op = 0, eg = 0, forward = 0, forward_weight = 0;

    // The list holds the king, then the queens, rooks, bishops and knights, each type in one
    // run whose length is its kind count: walking the runs needs no branch on the type. The
    // sums do not depend on the order of the men, so the steps run in list order, 4 to 1.
    const int* list = board.pieces[colour];
    const auto [queens_end, rooks_end, bishops_end, knights_end] = piece_runs(board, colour);
    const uint64_t own = board.occupied[colour];
    const uint64_t occupied = own | board.occupied[enemy];
    // 5. Enemy half, with the piece's king-attack weight. The rows of the enemy half are the
    // squares from 128 up for White and below 128 for Black, and the relative seventh rank is
    // one row of squares: both are read from the square without the relative rank.
    auto count_forward = [&](int square, int weight) {
        if (colour == WHITE ? square >= 128 : square < 128) {
            forward++;
            forward_weight += weight;
        }
    };
    constexpr int seventh_row = (10 ^ rank_flip[colour]) << 4;

    for (int i = 1; i < queens_end; i++) { // 4. Queen
        const int square = list[i];
        const int m = queen_closeness[enemy_king - square + 119];
        op += m;
        eg += m;
        if ((square & 0xF0) == seventh_row && seventh_rank_target(board, pawns, colour))
            op += 10, eg += 20;
        count_forward(square, QUEEN_ATTACK_WEIGHT);
    }
    for (int i = queens_end; i < rooks_end; i++) { // 3. Rook
        const int square = list[i];
        const int file = square & 15;
        const int index = square_index_of[square];
        const slider_lines_t& d = slider_lines[index];
        const int m = -7 +
                      line_pair_mobility(index & 7, row_men(occupied, index), row_men(own, index)) +
                      line_pair_mobility(index >> 3, by_row(occupied & d.column, d.column_gather),
                                         by_row(own & d.column, d.column_gather));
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
        if ((square & 0xF0) == seventh_row && seventh_rank_target(board, pawns, colour))
            op += 20, eg += 40;
        count_forward(square, ROOK_ATTACK_WEIGHT);
    }
    for (int i = rooks_end; i < bishops_end; i++) { // 2. Bishop
        const int square = list[i];
        const int index = square_index_of[square];
        const slider_lines_t& d = slider_lines[index];
        const int m =
            -6 +
            line_pair_mobility(index & 7, by_file(occupied & d.rising) | d.rising_outside,
                               by_file(own & d.rising) | d.rising_outside) +
            line_pair_mobility(index & 7, by_file(occupied & d.falling) | d.falling_outside,
                               by_file(own & d.falling) | d.falling_outside);
        op += 5 * m;
        eg += 5 * m;
        count_forward(square, BISHOP_ATTACK_WEIGHT);
    }
    for (int i = bishops_end; i < knights_end; i++) { // 1. Knight
        const int square = list[i];
        // The targets that hold no own man, the squares of the mobility count.
        const int index = square_index_of[square];
        const int m = -4 + bit_count[by_file(knight_targets_up[index] & ~own)] +
                      bit_count[by_file(knight_targets_down[index] & ~own)];
        op += 4 * m;
        eg += 4 * m;
        // Most squares carry no outpost bonus, and their guards need no look.
        const int outpost = knight_outpost_by_square[colour][square];
        if (outpost != 0) {
            const int behind = square + behind_step;
            if (board.cells[behind - 1] == own_pawn) op += outpost;
            if (board.cells[behind + 1] == own_pawn) op += outpost;
        }
        count_forward(square, KNIGHT_ATTACK_WEIGHT);
    }
    // 6. Pieces in the enemy half
    op += forward_weight * forward_piece_bonus[forward];
    sum_opening = op;
    sum_endgame = eg;
}

} // namespace

void score_pieces(const board_t& board, const material_entry_t& material, const pawn_entry_t& pawns,
                  int& opening, int& endgame, side_sums_t* raw) {
    int sum_opening[2], sum_endgame[2];
    score_side_pieces<WHITE>(board, material, pawns, sum_opening[WHITE], sum_endgame[WHITE]);
    score_side_pieces<BLACK>(board, material, pawns, sum_opening[BLACK], sum_endgame[BLACK]);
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
    // Nearly every position matches no pattern. A bishop group looks at its squares only when a
    // man of its colour, bishop or not, stands on one of its bishop squares (each pattern tests
    // its bishop itself), a rook group only when the king stands on one of its two squares.
    const uint64_t white = board.occupied[WHITE], black = board.occupied[BLACK];
    const int* c = board.cells;
    auto both = [&](int value) {
        opening += value;
        endgame += value;
    };
    // Bishops trapped on the rim behind an enemy pawn
    if (white & WHITE_RIM_SQUARES) {
        if ((c[A7] == WHITE_BISHOP && c[B6] == BLACK_PAWN) ||
            (c[B8] == WHITE_BISHOP && c[C7] == BLACK_PAWN))
            both(-100);
        if ((c[H7] == WHITE_BISHOP && c[G6] == BLACK_PAWN) ||
            (c[G8] == WHITE_BISHOP && c[F7] == BLACK_PAWN))
            both(-100);
        if (c[A6] == WHITE_BISHOP && c[B5] == BLACK_PAWN) both(-50);
        if (c[H6] == WHITE_BISHOP && c[G5] == BLACK_PAWN) both(-50);
    }
    if (black & BLACK_RIM_SQUARES) {
        if ((c[A2] == BLACK_BISHOP && c[B3] == WHITE_PAWN) ||
            (c[B1] == BLACK_BISHOP && c[C2] == WHITE_PAWN))
            both(100);
        if ((c[H2] == BLACK_BISHOP && c[G3] == WHITE_PAWN) ||
            (c[G1] == BLACK_BISHOP && c[F2] == WHITE_PAWN))
            both(100);
        if (c[A3] == BLACK_BISHOP && c[B4] == WHITE_PAWN) both(50);
        if (c[H3] == BLACK_BISHOP && c[G4] == WHITE_PAWN) both(50);
    }
    // Bishops hemmed in behind a blocked centre pawn
    if (white & WHITE_HOME_SQUARES) {
        // The bishop first: a castled rook on f1 lets the group through as often as not.
        if (c[C1] == WHITE_BISHOP && c[D2] == WHITE_PAWN && c[D3] != EMPTY) opening -= 50;
        if (c[F1] == WHITE_BISHOP && c[E2] == WHITE_PAWN && c[E3] != EMPTY) opening -= 50;
    }
    if (black & BLACK_HOME_SQUARES) {
        if (c[C8] == BLACK_BISHOP && c[D7] == BLACK_PAWN && c[D6] != EMPTY) opening += 50;
        if (c[F8] == BLACK_BISHOP && c[E7] == BLACK_PAWN && c[E6] != EMPTY) opening += 50;
    }
    // Rooks shut in by their own uncastled king; each side has one king, on pieces[colour][0]
    const int white_king = board.pieces[WHITE][0];
    if ((white_king == C1 || white_king == B1) &&
        (c[A1] == WHITE_ROOK || c[A2] == WHITE_ROOK || c[B1] == WHITE_ROOK))
        opening -= 50;
    if ((white_king == F1 || white_king == G1) &&
        (c[H1] == WHITE_ROOK || c[H2] == WHITE_ROOK || c[G1] == WHITE_ROOK))
        opening -= 50;
    const int black_king = board.pieces[BLACK][0];
    if ((black_king == C8 || black_king == B8) &&
        (c[A8] == BLACK_ROOK || c[A7] == BLACK_ROOK || c[B8] == BLACK_ROOK))
        opening += 50;
    if ((black_king == F8 || black_king == G8) &&
        (c[H8] == BLACK_ROOK || c[H7] == BLACK_ROOK || c[G8] == BLACK_ROOK))
        opening += 50;
}
