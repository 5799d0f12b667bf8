// King safety: cover, storm and attackers near the king, for each side whose king the opponent
// can attack with a queen and at least one more piece.
#include "eval/king.h"

#include "eval/params.h"

#include <cstdint>
#include <utility>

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

// King-zone reach by the delta (king square - piece square) + 119, per slider 4-index (1..3):
// bit k set when the k-th line of the man's list can bring it next to the king. The board's
// near-king lists keep at most two steps per delta, taken from the pairs nearest a1, so that a king
// on rank 8 saw fewer attackers than the same king on rank 1; keeping every step makes the term the
// same for both colours.
uint8_t king_zone_steps[4][239];

// For the sliders (4-index 1..3), per delta and step: how many steps along the line bring the
// man within two squares of the king, 0 when the line is not one the reach table keeps. Only the
// squares before that one need looking at, and only for emptiness: the walk stops at the first
// man, and a square past the edge holds a man code.
uint8_t king_zone_walk[4][239][8];

const int* const kind_steps[4] = {nullptr, bishop_steps, rook_steps, queen_steps};
constexpr int kind_step_count[4] = {8, 4, 4, 8};

// The line's n-th square is on the board and the squares before it are empty: its first man,
// read off the occupancy bits, is no nearer than the n-th square.
template <int step> bool line_reaches_zone(int from, int index, uint64_t occupied, int n) {
    constexpr int slot = line_slot(step);
    if (n > line_length[slot][index]) return false;
    const uint64_t men = line_bits[slot][index] & occupied;
    if (men == 0) return true;
    const int nearest = nearest_man<step>(men);
    return distance[square_of_index[nearest] - from] >= n;
}

// The lines of one slider kind, tried in their list order. The kind is a template argument so
// that each kind has its own copy with its steps as constants, whether or not the compiler
// inlines it, and the loop unrolls.
template <int kind, std::size_t... I>
bool slider_reaches_zone(const board_t& board, int from, const uint8_t* walk,
                         std::index_sequence<I...>) {
    constexpr const int* steps = kind == 1 ? bishop_steps : kind == 2 ? rook_steps : queen_steps;
    const int index = square_index_of[from];
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    return ((walk[I] != 0 && line_reaches_zone<steps[I]>(from, index, occupied, walk[I])) || ...);
}

// Whether an enemy man of 4-index `kind` on `from` reaches the zone of the king on `king`, the
// squares next to it (`zone`, as occupancy bits). A knight reaches it when one of its targets is
// in the zone.
template <int kind>
bool piece_reaches_king(const board_t& board, int from, int king, uint64_t zone) {
    if constexpr (kind == 0) {
        (void)board;
        (void)king;
        return (knight_bits[square_index_of[from]] & zone) != 0;
    } else {
        (void)zone;
        const int delta = king - from + 119;
        if (king_zone_steps[kind][delta] == 0) return false;
        constexpr std::size_t lines = kind_step_count[kind];
        return slider_reaches_zone<kind>(board, from, king_zone_walk[kind][delta],
                                         std::make_index_sequence<lines>());
    }
}

// The men of one type that reach the king's zone: count and king-attack weight added. The list
// run [begin, end) holds men of that type only.
template <int kind>
void count_attackers(const board_t& board, const int* list, int begin, int end, int king,
                     uint64_t zone, int weight_each, int& attackers, int& weight) {
    for (int i = begin; i < end; i++) {
        const bool reaches = piece_reaches_king<kind>(board, list[i], king, zone);
        attackers += reaches;
        weight += reaches * weight_each;
    }
}

// [own pawns on the file from the king's rank up]: the shelter penalty of the lowest of them,
// 36 - (11 - row)^2, so that the three files of a shelter cost three lookups.
int shelter_by_pawns[256];

// The storm penalty by the highest row of an enemy pawn on the file.
constexpr int storm_by_row[16] = {0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 0, 0, 0, 0, 0, 0};
// [enemy pawns on the file]: storm_by_row of the highest, in one lookup.
int storm_by_pawns[256];

// Storm on the file and its neighbours on the board. A column beside the board holds no pawn,
// and storm_by_pawns[0] is 0: its columns need no test.
int storm_around(const board_t& board, int colour, int file) {
    const int* enemy_pawns = board.pawn_ranks[colour ^ 1];
    return storm_by_pawns[enemy_pawns[file - 1]] + storm_by_pawns[enemy_pawns[file]] +
           storm_by_pawns[enemy_pawns[file + 1]];
}

// The shelter half of king_square_penalty.
int shelter_around(const board_t& board, int colour, int square) {
    const int f = square & 15;
    const int r = (square >> 4) ^ rank_flip[colour];
    int shelter = 2 * shelter_file_penalty(board, colour, f, r);
    if (file_on_board(f - 1)) shelter += shelter_file_penalty(board, colour, f - 1, r);
    if (file_on_board(f + 1)) shelter += shelter_file_penalty(board, colour, f + 1, r);
    return shelter == 0 ? 11 : shelter; // a full shield still leaves the king a little exposed
}

} // namespace

void king_safety_init() {
    for (int pawns = 0; pawns < 256; pawns++) {
        const int lowest = lowest_row[pawns];
        shelter_by_pawns[pawns] = 36 - (11 - lowest) * (11 - lowest);
        storm_by_pawns[pawns] = storm_by_row[highest_row[pawns]];
    }
    for (int kind = 1; kind < 4; kind++) {
        for (int dr = -7; dr <= 7; dr++)
            for (int df = -7; df <= 7; df++) {
                // Rows and files apart: a step sum on the 16-wide board would alias beyond 7.
                int steps = 0;
                const int* step_list = kind_steps[kind];
                for (int k = 0; step_list[k] != 0; k++) {
                    const int sf = ((step_list[k] + 8) & 15) - 8;
                    const int sr = (step_list[k] - sf) / 16;
                    for (int n = 1; n <= 7; n++) {
                        const int rr = dr - n * sr, rf = df - n * sf;
                        if (rr >= -1 && rr <= 1 && rf >= -1 && rf <= 1 && (rr || rf))
                            steps |= 1 << k;
                    }
                }
                king_zone_steps[kind][dr * 16 + df + 119] = (uint8_t)steps;
            }
    }
    for (int kind = 1; kind < 4; kind++)
        for (int delta = -119; delta <= 119; delta++)
            for (int k = 0; k < kind_step_count[kind]; k++) {
                uint8_t n0 = 0;
                if (king_zone_steps[kind][delta + 119] & (1 << k)) {
                    // A delta outside the table is no pair of board squares: the walk has
                    // left the board by then, which the on-board test at n0 sees.
                    for (int n = 1; n <= 8 && n0 == 0; n++) {
                        const int d = delta - n * kind_steps[kind][k];
                        if (d < -119 || d > 119 || distance[d] <= 2) n0 = (uint8_t)n;
                    }
                }
                king_zone_walk[kind][delta + 119][k] = n0;
            }
}

int shelter_file_penalty(const board_t& board, int colour, int file, int rank) {
    return shelter_by_pawns[board.pawn_ranks[colour][file] & bits_from[rank]];
}

int storm_file_penalty(const board_t& board, int colour, int file) {
    return storm_by_pawns[board.pawn_ranks[colour ^ 1][file]];
}

namespace {

// Always inlined: the castling squares' penalties in score_king_side then fold their constant
// squares and colour into the reads of the pawn sets, which a call would not.
[[gnu::always_inline]] inline int square_penalty(const board_t& board, int colour, int square) {
    return shelter_around(board, colour, square) + storm_around(board, colour, square & 15);
}

} // namespace

int king_square_penalty(const board_t& board, int colour, int square) {
    return square_penalty(board, colour, square);
}

namespace {

// One colour's cover, storm and attackers, for a king the opponent can attack. The colour is a
// template argument so that its castling squares and rights, rank flip and list offsets are
// constants in the code.
template <int colour> int score_king_side(const board_t& board) {
    constexpr int enemy = colour ^ 1;
    const int king = board.pieces[colour][0];
    const int f = king & 15;

    // The storm on the king's files counts in its square penalty and again on its own.
    const int king_storm = storm_around(board, colour, f);

    // 2. Cover
    int cover = 0;
    if (!(eval_params.shelter_pattern && shelter_pattern_holds(board, colour))) {
        const int p1 = shelter_around(board, colour, king) + king_storm;
        int p2 = p1;
        constexpr int king_side = colour == WHITE ? CASTLE_WHITE_KING : CASTLE_BLACK_KING;
        constexpr int queen_side = colour == WHITE ? CASTLE_WHITE_QUEEN : CASTLE_BLACK_QUEEN;
        constexpr int g1 = colour == WHITE ? G1 : G8;
        constexpr int b1 = colour == WHITE ? B1 : B8;
        if ((board.castle_rights & king_side) && king != g1) {
            const int p = square_penalty(board, colour, g1);
            if (p < p2) p2 = p;
        }
        if ((board.castle_rights & queen_side) && king != b1) {
            const int p = square_penalty(board, colour, b1);
            if (p < p2) p2 = p;
        }
        cover = (p1 + p2) / 2;
    }

    // 3. Storm on the king's own files, on top of the storm inside the square penalty
    cover += king_storm;

    // 4. Cover and storm
    int sum = -cover;

    // 5. Attackers near the king, type by type: the list holds the king, then the queens,
    // rooks, bishops and knights, each type in one run as long as its kind count.
    const int* list = board.pieces[enemy];
    const auto [queens_end, rooks_end, bishops_end, knights_end] = piece_runs(board, enemy);
    const uint64_t zone = king_bits[square_index_of[king]];
    int attackers = 0, weight = 0;
    count_attackers<3>(board, list, 1, queens_end, king, zone, QUEEN_ATTACK_WEIGHT, attackers,
                       weight);
    count_attackers<2>(board, list, queens_end, rooks_end, king, zone, ROOK_ATTACK_WEIGHT,
                       attackers, weight);
    count_attackers<1>(board, list, rooks_end, bishops_end, king, zone, BISHOP_ATTACK_WEIGHT,
                       attackers, weight);
    count_attackers<0>(board, list, bishops_end, knights_end, king, zone, KNIGHT_ATTACK_WEIGHT,
                       attackers, weight);
    sum -= weight * 20 * king_attack_scale[attackers] / 256;
    return sum;
}

} // namespace

void score_king_safety(const board_t& board, const material_entry_t& material, int& opening,
                       int& endgame, side_sums_t* raw) {
    (void)endgame; // king safety is an opening term
    int sum[2] = {0, 0};
    if (material.side_flags[WHITE] & SIDE_KING_EXPOSED) sum[WHITE] = score_king_side<WHITE>(board);
    if (material.side_flags[BLACK] & SIDE_KING_EXPOSED) sum[BLACK] = score_king_side<BLACK>(board);
    if (raw != nullptr) {
        for (int colour = 0; colour < 2; colour++) {
            raw->opening[colour] = sum[colour];
            raw->endgame[colour] = 0;
        }
    }
    // 6. Weight
    opening += (sum[WHITE] - sum[BLACK]) * eval_params.king_weight / 256;
}
