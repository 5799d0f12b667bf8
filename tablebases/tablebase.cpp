#include "tablebase.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// [transform][square]: bit 2 swaps file and rank, then bit 0 mirrors the file, bit 1 the rank.
int square_transform[8][64];
// [pawns][white king][black king]: the symmetry that brings the kings to their canonical pair,
// and that pair's number (-1 for squares that are no canonical pair).
int king_transform[2][64][64];
int king_pair[2][64][64];
int king_pair_squares[2][TB_KING_PAIRS_PAWNS][2];
int king_pair_count[2];

// Ending and colour swap by the men present: key_of() numbers every set of up to three men, its
// codes sorted, each code + 1 a digit in base 11 (0 for no man).
constexpr int KEY_COUNT = 11 * 11 * 11;
// -1 marks a key with no ending: the empty set, and numbers key_of() never gives because it sorts
// its codes.
int ending_of_key[KEY_COUNT];
// Means something only where ending_of_key holds an ending.
bool swap_of_key[KEY_COUNT];

// Indexed by type, so the letters must stay in the order of the TB_ constants.
const char MAN_LETTERS[] = "QRBNP";

int file_of(int square) { return square & 7; }
int rank_of(int square) { return square >> 3; }
// White's men get 0 to 4 and Black's 5 to 9, so sorting by code puts White's men first and, within
// a colour, the more valuable man first.
int man_code(int colour, int type) { return colour * TB_TYPES + type; }
int slot_span(int type) { return type == TB_PAWN ? 48 : 64; }
int slot_of(int type, int square) { return type == TB_PAWN ? square - 8 : square; }

// Sorts a few values with their companions: the men of a position are at most three.
void sort_by(int count, int keys[], int companions[]) {
    for (int i = 1; i < count; i++)
        for (int j = i; j > 0 && keys[j] < keys[j - 1]; j--) {
            std::swap(keys[j], keys[j - 1]);
            std::swap(companions[j], companions[j - 1]);
        }
}

// Sorts up to three values without branches: the generator places every child of every
// position, and branches on random men mispredict.
void sort_small(int count, int v[]) {
    auto order = [&](int a, int b) {
        const int low = std::min(v[a], v[b]), high = std::max(v[a], v[b]);
        v[a] = low;
        v[b] = high;
    };
    if (count < 2) return;
    order(0, 1);
    if (count < 3) return;
    order(1, 2);
    order(0, 1);
}

int key_of(int count, const int codes[]) {
    int sorted[TB_MEN_MAX];
    for (int i = 0; i < count; i++) sorted[i] = codes[i];
    sort_small(count, sorted);
    int key = 0;
    for (int i = 0; i < count; i++) key = key * 11 + sorted[i] + 1;
    return key;
}

bool in_triangle(int square) { return file_of(square) <= 3 && rank_of(square) <= file_of(square); }
bool on_diagonal(int square) { return file_of(square) == rank_of(square); }
bool below_diagonal(int square) { return rank_of(square) <= file_of(square); }
// Also false for two kings on one square, where both distances are 0.
bool kings_apart(int white_king, int black_king) {
    int df = std::abs(file_of(white_king) - file_of(black_king));
    int dr = std::abs(rank_of(white_king) - rank_of(black_king));
    return df > 1 || dr > 1;
}

void symmetry_init() {
    for (int t = 0; t < 8; t++)
        for (int square = 0; square < 64; square++) {
            int file = file_of(square), rank = rank_of(square);
            if (t & 4) {
                int swap = file;
                file = rank;
                rank = swap;
            }
            if (t & 1) file = 7 - file;
            if (t & 2) rank = 7 - rank;
            square_transform[t][square] = rank * 8 + file;
        }
    for (int pawns = 0; pawns < 2; pawns++) {
        king_pair_count[pawns] = 0;
        for (int wk = 0; wk < 64; wk++)
            for (int bk = 0; bk < 64; bk++) {
                king_pair[pawns][wk][bk] = -1;
                king_transform[pawns][wk][bk] = 0;
            }
        for (int wk = 0; wk < 64; wk++)
            for (int bk = 0; bk < 64; bk++) {
                if (wk == bk || !kings_apart(wk, bk)) continue;
                bool canonical = pawns
                                     ? file_of(wk) <= 3
                                     : in_triangle(wk) && (!on_diagonal(wk) || below_diagonal(bk));
                if (canonical) {
                    int n = king_pair_count[pawns]++;
                    king_pair[pawns][wk][bk] = n;
                    king_pair_squares[pawns][n][0] = wk;
                    king_pair_squares[pawns][n][1] = bk;
                }
                // The first symmetry that lands on a canonical pair (with pawns only the file
                // mirror is one: the pawns' direction must stay).
                for (int t = 0; t < (pawns ? 2 : 8); t++) {
                    int twk = square_transform[t][wk], tbk = square_transform[t][bk];
                    bool lands =
                        pawns ? file_of(twk) <= 3
                              : in_triangle(twk) && (!on_diagonal(twk) || below_diagonal(tbk));
                    if (lands) {
                        king_transform[pawns][wk][bk] = t;
                        break;
                    }
                }
            }
        if (king_pair_count[pawns] != (pawns ? TB_KING_PAIRS_PAWNS : TB_KING_PAIRS_NO_PAWNS)) {
            std::fprintf(stderr, "tb_init(): %d king pairs, not the count the tables name\n",
                         king_pair_count[pawns]);
            std::abort();
        }
    }
}

// Every set of up to three men, with White the stronger side, is one ending; the other colouring
// of it is found through the swap flag.
bool white_stronger_or_equal(int count, const int colour[], const int type[]) {
    int white[TB_MEN_MAX], black[TB_MEN_MAX], nw = 0, nb = 0;
    for (int i = 0; i < count; i++) {
        if (colour[i] == 0)
            white[nw++] = type[i];
        else
            black[nb++] = type[i];
    }
    if (nw != nb) return nw > nb;
    // As many men each: the most valuable first, then the next.
    sort_small(nw, white);
    sort_small(nb, black);
    for (int i = 0; i < nw; i++)
        if (white[i] != black[i]) return white[i] < black[i];
    return true;
}

void ending_add(int count, const int colour[], const int type[]) {
    int codes[TB_MEN_MAX];
    for (int i = 0; i < count; i++) codes[i] = man_code(colour[i], type[i]);
    int key = key_of(count, codes);
    if (!white_stronger_or_equal(count, colour, type)) return;
    if (ending_of_key[key] >= 0) return;
    if (tb_ending_count == TB_ENDINGS_MAX) {
        std::fprintf(stderr, "tb_init(): more endings than TB_ENDINGS_MAX\n");
        std::abort();
    }
    tb_ending_t& e = tb_endings[tb_ending_count];
    // Index order: by colour, then by value, which is the order of the men's codes.
    int order[TB_MEN_MAX];
    for (int i = 0; i < count; i++) order[i] = i;
    int sorted[TB_MEN_MAX];
    for (int i = 0; i < count; i++) sorted[i] = codes[i];
    sort_by(count, sorted, order);
    e.count = count;
    e.pawns = false;
    e.size = 1;
    int n = 0;
    std::memset(e.name, 0, sizeof e.name);
    e.name[n++] = 'K';
    for (int i = 0; i < count; i++) {
        e.colour[i] = colour[order[i]];
        e.type[i] = type[order[i]];
        if (e.type[i] == TB_PAWN) e.pawns = true;
    }
    for (int i = 0; i < count; i++)
        if (e.colour[i] == 0) e.name[n++] = MAN_LETTERS[e.type[i]];
    e.name[n++] = 'K';
    for (int i = 0; i < count; i++)
        if (e.colour[i] == 1) e.name[n++] = MAN_LETTERS[e.type[i]];
    e.size = uint64_t(king_pair_count[e.pawns]);
    for (int i = 0; i < count; i++) e.size *= uint64_t(slot_span(e.type[i]));
    ending_of_key[key] = tb_ending_count++;
    swap_of_key[key] = false;
    // The colour-swapped set maps onto this ending too.
    int swapped[TB_MEN_MAX];
    for (int i = 0; i < count; i++) swapped[i] = man_code(1 - colour[i], type[i]);
    int swapped_key = key_of(count, swapped);
    if (ending_of_key[swapped_key] < 0) {
        ending_of_key[swapped_key] = ending_of_key[key];
        swap_of_key[swapped_key] = true;
    }
}

} // namespace

tb_ending_t tb_endings[TB_ENDINGS_MAX];
int tb_ending_count = 0;

void tb_init() {
    symmetry_init();
    for (int key = 0; key < KEY_COUNT; key++) ending_of_key[key] = -1;
    tb_ending_count = 0;
    // Three men first, then four, then five: a table's captures and promotions lead only to
    // tables before it in the order of (men, pawns), which the generator relies on. The four-men
    // endings keep the places they had before the five-men ones came.
    for (int type = 0; type < TB_TYPES; type++) {
        int colour[1] = {0}, types[1] = {type};
        ending_add(1, colour, types);
    }
    for (int first = 0; first < TB_TYPES; first++)
        for (int second = first; second < TB_TYPES; second++) {
            int same[2] = {0, 0}, opposed[2] = {0, 1}, types[2] = {first, second};
            ending_add(2, same, types);
            ending_add(2, opposed, types);
        }
    // Three men: all White's, or two of White's against one (the stronger side takes two).
    for (int first = 0; first < TB_TYPES; first++)
        for (int second = first; second < TB_TYPES; second++)
            for (int third = 0; third < TB_TYPES; third++) {
                int all[3] = {0, 0, 0}, two[3] = {0, 0, 1}, types[3] = {first, second, third};
                if (third >= second) ending_add(3, all, types);
                ending_add(3, two, types);
            }
}

int tb_ending_of(int count, const int colour[], const int type[], bool* swapped) {
    if (count == 0) return -1;
    int codes[TB_MEN_MAX];
    for (int i = 0; i < count; i++) codes[i] = man_code(colour[i], type[i]);
    const int key = key_of(count, codes);
    if (swapped != nullptr) *swapped = swap_of_key[key];
    return ending_of_key[key];
}

int tb_ending_find(const char* name) {
    for (int e = 0; e < tb_ending_count; e++) {
        size_t i = 0;
        while (tb_endings[e].name[i] != 0 && name[i] != 0 &&
               std::toupper(static_cast<unsigned char>(name[i])) == tb_endings[e].name[i])
            i++;
        // Both names must end together, so "KQK" does not match KQKR. Only the stored order is
        // found: "KRKQ" gives -1.
        if (tb_endings[e].name[i] == 0 && name[i] == 0) return e;
    }
    return -1;
}

bool tb_locate(const tb_position_t& position, tb_place_t& place) {
    // 1. Positions that cannot be: overlaps, touching kings, pawns on the edge ranks.
    const int count = position.count;
    if (count < 0 || count > TB_MEN_MAX) return false;
    int white_king = position.king[0], black_king = position.king[1];
    if (white_king == black_king || !kings_apart(white_king, black_king)) return false;
    int codes[TB_MEN_MAX];
    for (int i = 0; i < count; i++) {
        int square = position.square[i];
        if (square == white_king || square == black_king) return false;
        for (int j = 0; j < i; j++)
            if (square == position.square[j]) return false;
        if (position.type[i] == TB_PAWN && (square < 8 || square >= 56)) return false;
        codes[i] = man_code(position.colour[i], position.type[i]);
    }
    if (count == 0) {
        place = {-1, position.side, 0};
        return true;
    }
    // 2. The ending, seen with the colours swapped when Black is the stronger side.
    int key = key_of(count, codes);
    int ending = ending_of_key[key];
    const tb_ending_t& e = tb_endings[ending];
    bool swap = swap_of_key[key];
    int side = swap ? 1 - position.side : position.side;
    int flip = swap ? 56 : 0;
    int kings[2] = {(swap ? black_king : white_king) ^ flip,
                    (swap ? white_king : black_king) ^ flip};
    int squares[TB_MEN_MAX];
    int men_codes[TB_MEN_MAX];
    for (int i = 0; i < count; i++) {
        squares[i] = position.square[i] ^ flip;
        men_codes[i] = swap ? man_code(1 - position.colour[i], position.type[i]) : codes[i];
    }
    // 3. The kings' symmetry, and for pawnless kings both on the long diagonal the smaller index
    // of the position and its mirror image.
    const int pawns = e.pawns ? 1 : 0;
    const int t = king_transform[pawns][kings[0]][kings[1]];
    const int wk = square_transform[t][kings[0]], bk = square_transform[t][kings[1]];
    const int pair = king_pair[pawns][wk][bk];
    if (pair < 0) return false;
    const bool twin = !pawns && on_diagonal(wk) && on_diagonal(bk);
    uint64_t best = 0;
    for (int mirror = 0; mirror < (twin ? 2 : 1); mirror++) {
        // The men in index order, like men in the order of their slots: sorted by code and
        // slot at once.
        int men[TB_MEN_MAX];
        for (int i = 0; i < count; i++) {
            int square = square_transform[t][squares[i]];
            if (mirror) square = square_transform[4][square];
            men[i] = men_codes[i] << 6 | slot_of(men_codes[i] % TB_TYPES, square);
        }
        sort_small(count, men);
        uint64_t index = uint64_t(pair);
        for (int i = 0; i < count; i++)
            index = index * uint64_t(slot_span(e.type[i])) + uint64_t(men[i] & 63);
        if (mirror == 0 || index < best) best = index;
    }
    place = {ending, side, best};
    return true;
}

// The index must be below the ending's size. An index that tb_locate never gives still decodes, so
// locating the result again may return another index or fail.
tb_position_t tb_decode(int ending, int side, uint64_t index) {
    const tb_ending_t& e = tb_endings[ending];
    tb_position_t p{};
    p.side = side;
    p.count = e.count;
    // The last man is the lowest digit, so he comes off first and the king pair is what remains.
    // In KPK, index 100 gives slot 100 % 48 = 4, a pawn on e2, and king pair 2.
    for (int i = e.count - 1; i >= 0; i--) {
        int span = slot_span(e.type[i]);
        int slot = int(index % uint64_t(span));
        index /= uint64_t(span);
        p.colour[i] = e.colour[i];
        p.type[i] = e.type[i];
        p.square[i] = e.type[i] == TB_PAWN ? slot + 8 : slot;
    }
    const int pawns = e.pawns ? 1 : 0;
    p.king[0] = king_pair_squares[pawns][index][0];
    p.king[1] = king_pair_squares[pawns][index][1];
    return p;
}

// Occupancy matters only to queen, rook and bishop, and colour only to pawns, whose capture
// squares count here and not their pushes.
bool tb_attacks(int colour, int type, int from, int to, uint64_t occupied) {
    int df = file_of(to) - file_of(from), dr = rank_of(to) - rank_of(from);
    int adf = std::abs(df), adr = std::abs(dr);
    switch (type) {
    case TB_KING: return (adf | adr) != 0 && adf <= 1 && adr <= 1;
    case TB_KNIGHT: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
    case TB_PAWN: return adf == 1 && dr == (colour == 0 ? 1 : -1);
    default: break;
    }
    bool straight = df == 0 || dr == 0;
    bool diagonal = adf == adr;
    // A square is both straight and diagonal to itself, so without this test a slider would attack
    // its own square.
    if (from == to) return false;
    if (type == TB_ROOK && !straight) return false;
    if (type == TB_BISHOP && !diagonal) return false;
    if (!straight && !diagonal) return false;
    int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
    // Only squares strictly between are tested, so a man standing on the target does not shield
    // it. From a1 to d4 the step is 9 and squares 9 and 18 must be empty.
    for (int square = from + step; square != to; square += step)
        if (occupied >> square & 1) return false;
    return true;
}

bool tb_index_is_position(int ending, int side, uint64_t index) {
    tb_position_t p = tb_decode(ending, side, index);
    tb_place_t place;
    return tb_locate(p, place) && place.index == index && place.side == side &&
           !tb_opponent_in_check(p);
}

void tb_mark_no_positions(int ending, int side, tb_entry_t* entries, uint64_t count,
                          uint64_t from) {
    for (uint64_t i = 0; i < count; i++)
        if (!tb_index_is_position(ending, side, from + i)) entries[i] = TB_ENTRY_NONE;
}

uint64_t tb_occupied(const tb_position_t& p) {
    uint64_t occupied = (uint64_t(1) << p.king[0]) | (uint64_t(1) << p.king[1]);
    for (int i = 0; i < p.count; i++) occupied |= uint64_t(1) << p.square[i];
    return occupied;
}

// The side to move must not already be able to take the king. Only its own king and men are tried
// as attackers.
bool tb_opponent_in_check(const tb_position_t& p) {
    const int target = p.king[1 - p.side];
    const uint64_t occupied = tb_occupied(p);
    if (tb_attacks(p.side, TB_KING, p.king[p.side], target, occupied)) return true;
    for (int i = 0; i < p.count; i++)
        if (p.colour[i] == p.side && tb_attacks(p.side, p.type[i], p.square[i], target, occupied))
            return true;
    return false;
}

int tb_score(uint16_t entry) {
    if (entry == TB_ENTRY_DRAW) return 0;
    int distance = entry - 1;
    return distance % 2 == 1 ? 30000 - distance : -(30000 - distance);
}
