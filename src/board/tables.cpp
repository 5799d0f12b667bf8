// The static tables: filled once by board_tables_init before the first set-up, read-only
// afterwards and shared by every search thread without a lock.
#include "board/board.h"
#include "board/keys.h"

int square_of_index[64];
int square_index_of[256];
uint64_t square_bit[256];
uint64_t line_bits[8][64];
uint8_t line_length[8][64];
uint64_t knight_bits[64];
uint64_t king_bits[64];
uint64_t bishop_lines[64];
uint64_t rook_lines[64];
uint64_t piece_reach[64];
uint8_t square_is_promotion[256];
int piece_index12[256];
int piece_type6[256];
int piece_index4[256];
const int* piece_steps[256];
int piece_value[256];
uint64_t castle_key[16];
bool chess960 = false;
int rank_bit[16];
int bits_below[16];
int bits_upto[16];
int bits_above[16];
int bits_from[16];
int next_one[16];
int next_two[16];
int next_three[16];
int lowest_row[256];
int highest_row[256];
int bit_count[256];
int bit_mirror[256];

namespace {

// Man codes in the order of the letters "PpNnBbRrQqKk" (the 12-index).
constexpr int MAN_CODES[12] = {WHITE_PAWN,   BLACK_PAWN,   WHITE_KNIGHT, BLACK_KNIGHT,
                               WHITE_BISHOP, BLACK_BISHOP, WHITE_ROOK,   BLACK_ROOK,
                               WHITE_QUEEN,  BLACK_QUEEN,  WHITE_KING,   BLACK_KING};
constexpr int TYPE_VALUES[6] = {100, 325, 325, 500, 1000, 10000};

int abs_int(int x) { return x < 0 ? -x : x; }

// Order matters: the line walk needs square_of_index and square_bit complete for the whole board,
// and the last loop joins finished line_bits. Off-board squares keep index -1 and an empty bit.
void square_tables_init() {
    for (int s = 0; s < 256; s++) {
        square_index_of[s] = -1;
        square_is_promotion[s] = 0;
        square_bit[s] = 0;
    }
    for (int i = 0; i < 64; i++) {
        int sq = square_make(i & 7, i >> 3);
        square_of_index[i] = sq;
        square_index_of[sq] = i;
        square_bit[sq] = uint64_t{1} << i;
        if ((i >> 3) == 0 || (i >> 3) == 7) square_is_promotion[sq] = 1;
    }
    // Each line runs to the board's edge as if the board were empty and leaves out its own square,
    // so a length is 0 to 7. The zero that ends queen_steps stops the loop.
    for (int step : queen_steps) {
        if (step == 0) break;
        for (int i = 0; i < 64; i++) {
            uint64_t bits = 0;
            int length = 0;
            for (int t = square_of_index[i] + step; square_on_board(t); t += step, length++)
                bits |= square_bit[t];
            line_bits[line_slot(step)][i] = bits;
            line_length[line_slot(step)][i] = static_cast<uint8_t>(length);
        }
    }
    for (int i = 0; i < 64; i++) {
        const int sq = square_of_index[i];
        knight_bits[i] = king_bits[i] = 0;
        // No edge test is needed: a step that leaves the board lands on a square whose square_bit
        // is 0 and adds nothing.
        for (int k = 0; k < 8; k++) {
            knight_bits[i] |= square_bit[sq + knight_steps[k]];
            king_bits[i] |= square_bit[sq + king_steps[k]];
        }
        bishop_lines[i] = rook_lines[i] = 0;
        for (int step : bishop_steps)
            if (step != 0) bishop_lines[i] |= line_bits[line_slot(step)][i];
        for (int step : rook_steps)
            if (step != 0) rook_lines[i] |= line_bits[line_slot(step)][i];
        // A superset of where any man but a pawn can attack from: a queen uses the two line sets,
        // and a king's neighbours are the first squares of those lines. Blockers are not
        // considered, so users still have to test each man found.
        piece_reach[i] = bishop_lines[i] | rook_lines[i] | knight_bits[i];
    }
}

void piece_tables_init() {
    for (int p = 0; p < 256; p++) {
        piece_index12[p] = -1;
        piece_type6[p] = -1;
        piece_steps[p] = nullptr;
    }
    static const int* const type_steps[6] = {nullptr,    knight_steps, bishop_steps,
                                             rook_steps, queen_steps,  king_steps};
    // Halving the 12-index drops the colour: 6 and 7, the two rooks, both give type 3. Pawns get a
    // null step list, so code that walks piece_steps must handle them apart.
    for (int i = 0; i < 12; i++) {
        piece_index12[MAN_CODES[i]] = i;
        piece_type6[MAN_CODES[i]] = i / 2;
        piece_steps[MAN_CODES[i]] = type_steps[i / 2];
    }
}

// Rows are numbered 4 to 11 and map to bits 0 to 7. Row 6, for example, has rank_bit 4, bits_below
// 3, bits_upto 7, bits_above 248 and bits_from 252. Other indexes stay 0.
void pawn_bit_tables_init() {
    for (int i = 0; i < 16; i++) {
        rank_bit[i] = bits_below[i] = bits_upto[i] = bits_above[i] = bits_from[i] = 0;
        next_one[i] = next_two[i] = next_three[i] = 0;
    }
    for (int i = 4; i <= 11; i++) {
        int n = i - 4;
        rank_bit[i] = 1 << n;
        bits_below[i] = (1 << n) - 1;
        bits_upto[i] = (2 << n) - 1;
        bits_above[i] = 255 - bits_upto[i];
        bits_from[i] = 255 - bits_below[i];
    }
    // rank_bit is 0 for the indexes 12..14, which drops the bits past the last row.
    for (int i = 4; i <= 11; i++) {
        next_one[i] = rank_bit[i + 1];
        next_two[i] = rank_bit[i + 1] | rank_bit[i + 2];
        next_three[i] = next_two[i] | rank_bit[i + 3];
    }
    // For b = 18 (bits 1 and 4) the results are lowest row 5, highest row 8, count 2 and mirror
    // 72. An empty set gives lowest 11 and highest 4, so lowest > highest marks it.
    for (int b = 0; b < 256; b++) {
        int low = 11, high = 4, count = 0, mirror = 0;
        // Counting down makes the last hit the lowest bit; the loop after it counts up to end on
        // the highest.
        for (int k = 7; k >= 0; k--) {
            if (b & (1 << k)) {
                low = 4 + k;
                count++;
                mirror |= 1 << (7 - k);
            }
        }
        for (int k = 0; k < 8; k++)
            if (b & (1 << k)) high = 4 + k;
        lowest_row[b] = low;
        highest_row[b] = high;
        bit_count[b] = count;
        bit_mirror[b] = mirror;
    }
}

void piece_value_init() {
    // Codes that are no man get -1, but empty and off-board cells must be 0: the exchange code
    // adds the value of the target cell even when nothing stands there.
    for (int p = 0; p < 256; p++) piece_value[p] = -1;
    piece_value[EMPTY] = 0;
    piece_value[OFF_BOARD] = 0;
    for (int i = 0; i < 12; i++) piece_value[MAN_CODES[i]] = TYPE_VALUES[i / 2];
}

// Indexed by the difference of two squares, 16 per rank and 1 per file. File differences stay
// within 7, so no two pairs share an entry: 2 ranks up and 3 files down is 29, distance 3.
// Differences no two board squares can have, such as 8, keep -1.
void distance_init() {
    for (int d = -119; d <= 119; d++) distance[d] = -1;
    for (int r = -7; r <= 7; r++)
        for (int f = -7; f <= 7; f++)
            distance[r * 16 + f] = abs_int(r) > abs_int(f) ? abs_int(r) : abs_int(f);
}

// Indexes are target minus attacker, so a white pawn attacks at +15 and +17 and a black one at the
// negatives. Entries are cleared first because the masks are then built up by OR: +17 ends with
// the white pawn, diagonal and king bits, +34 with the diagonal bit alone.
void step_tables_init() {
    for (int d = -119; d <= 119; d++) line_step[d] = any_step[d] = attackers_mask[d] = 0;
    for (int d = -17; d <= 17; d++) step_sliders[d] = 0;
    attackers_mask[-17] |= BLACK_PAWN_BIT;
    attackers_mask[-15] |= BLACK_PAWN_BIT;
    attackers_mask[15] |= WHITE_PAWN_BIT;
    attackers_mask[17] |= WHITE_PAWN_BIT;
    for (int i = 0; knight_steps[i] != 0; i++) {
        // Knight jumps enter any_step but not line_step, where 0 means that no line joins the
        // squares.
        any_step[knight_steps[i]] = knight_steps[i];
        attackers_mask[knight_steps[i]] |= KNIGHT_BIT;
    }
    for (int pass = 0; pass < 2; pass++) {
        const int* steps = pass == 0 ? bishop_steps : rook_steps;
        int bit = pass == 0 ? DIAGONAL_BIT : ORTHOGONAL_BIT;
        for (int i = 0; steps[i] != 0; i++) {
            int d = steps[i];
            step_sliders[d] |= bit;
            // Seven steps are the longest line on the board; 7 * 17 = 119 is also the last index
            // these tables are cleared for.
            for (int k = 1; k <= 7; k++) {
                line_step[k * d] = d;
                any_step[k * d] = d;
                attackers_mask[k * d] |= bit;
            }
        }
    }
    for (int i = 0; king_steps[i] != 0; i++) attackers_mask[king_steps[i]] |= KING_BIT;
    // Has to follow the loops above, since it reads the finished line_step; -1 stands for no
    // common line.
    for (int d = -119; d <= 119; d++)
        delta_line_slot[d] = static_cast<int8_t>(line_step[d] == 0 ? -1 : line_slot(line_step[d]));

    for (int p = 0; p < 256; p++) piece_index4[p] = -1;
    // Relies on a black code being its white code plus one. Pawns and kings keep -1.
    for (int colour = 0; colour < 2; colour++) {
        piece_index4[WHITE_KNIGHT + colour] = 0;
        piece_index4[WHITE_BISHOP + colour] = 1;
        piece_index4[WHITE_ROOK + colour] = 2;
        piece_index4[WHITE_QUEEN + colour] = 3;
    }
}

void castle_tables_init() {
    for (int v = 0; v < 16; v++) {
        uint64_t key = 0;
        // Each right has its own key and a set of rights is the XOR of its members, so no rights
        // gives 0, and v = 5 combines the keys of bits 0 and 2.
        for (int bit = 0; bit < 4; bit++)
            if (v & (1 << bit)) key ^= random_keys[768 + bit];
        castle_key[v] = key;
    }
}

} // namespace

void castle_squares_set(board_t& board, const int king[2], const int rook[4]) {
    uint8_t* castle_mask = board.castle_mask;
    // 15 keeps all four rights. Refilling every square removes the marks of an earlier set-up with
    // other king or rook squares.
    for (int s = 0; s < 256; s++) castle_mask[s] = 15;
    // The king clears both rights of its colour, a rook its own; a right with no rook (0)
    // marks nothing.
    for (int right = 0; right < 4; right++) {
        board.castle_rook_square[right] = rook[right];
        if (rook[right] == 0) continue;
        const int colour_rights = right < 2 ? CASTLE_WHITE_KING | CASTLE_WHITE_QUEEN
                                            : CASTLE_BLACK_KING | CASTLE_BLACK_QUEEN;
        // ANDing makes a second pass for the same king harmless, and one remaining right is enough
        // to mark the king's square. With right = 1 the rook's square goes from 15 to 13.
        castle_mask[king[right / 2]] &= static_cast<uint8_t>(~colour_rights);
        castle_mask[rook[right]] &= static_cast<uint8_t>(~(1 << right));
    }
}

void board_static_tables_init() {
    square_tables_init();
    piece_tables_init();
    pawn_bit_tables_init();
    piece_value_init();
    distance_init();
    step_tables_init();
    castle_tables_init();
}

// Counts the side to move only. The count includes the king but not pawns, so true means at most
// two other pieces.
bool few_pieces_left(const board_t& board) { return board.piece_count[board.side] <= 3; }

char piece_letter(int code) {
    // Any other code (empty, off board) has no letter; a blank keeps printed text readable.
    int index = piece_index12[code & 255];
    return index < 0 ? ' ' : "PpNnBbRrQqKk"[index];
}
