// Pawn structure: doubled, isolated, backward and candidate pawns, the files of the passed pawns,
// the second-rank pawns and the single-file pawn square, computed on a miss and cached.
//
// The classes are sets over the pawns' occupancy bits (a1 = bit 0). The candidates' counts, and
// the single-file square, read the board's 8-bit rank sets: bit (r - 4) for relative rank index
// r; the enemy's sets are reversed (bit_mirror) to read them on this side's ranks.
#include "eval/pawns.h"

#include <bit>

#include "eval/params.h"

// pawn_compute runs on a table miss only. Inlined, its code took registers from the evaluation's
// hot path, into which the probe is inlined; out of line the evaluation runs fewer instructions.
#if defined(__GNUC__) || defined(__clang__)
#define PAWN_COMPUTE_OUT_OF_LINE __attribute__((noinline))
#else
#define PAWN_COMPUTE_OUT_OF_LINE
#endif

pawn_table_t pawn_tables[NUM_THREADS];
int passed_rank_factor[16];

namespace {

int candidate_opening(int factor) { return 5 + (50 * factor + 128) / 256; }
int candidate_endgame(int factor) { return 10 + (100 * factor + 128) / 256; }

constexpr uint64_t FILE_A_BITS = 0x0101010101010101ull;
constexpr uint64_t FILE_H_BITS = FILE_A_BITS << 7;

// The squares of the files beside each square of the set.
uint64_t beside(uint64_t bits) {
    return ((bits << 1) & ~FILE_A_BITS) | ((bits >> 1) & ~FILE_H_BITS);
}

// The files of a set, bit = file (a = 0).
int files_of(uint64_t bits) {
    bits |= bits >> 32;
    bits |= bits >> 16;
    bits |= bits >> 8;
    return (int)(bits & 0xFF);
}

// Step 4: 16 x (relative rank of the foremost pawn) + file when every pawn of the side stands
// on one file and no enemy pawn on a neighbouring file stands ahead of the rearmost; else 0.
int single_pawn_square(const board_t& board, int colour) {
    const int files = files_of(board.pawn_bits[colour]);
    if (files == 0 || (files & (files - 1)) != 0) return 0;
    const int file = std::countr_zero((unsigned)files) + 4;
    const int own = board.pawn_ranks[colour][file];
    const int rearmost = lowest_row[own];
    const int enemy_beside = bit_mirror[board.pawn_ranks[colour ^ 1][file - 1]] |
                             bit_mirror[board.pawn_ranks[colour ^ 1][file + 1]];
    if (enemy_beside & bits_above[rearmost]) return 0;
    return 16 * highest_row[own] + file;
}

// One side's structure sums, the files of its passed pawns and whether it still has a pawn on
// its second rank, from the pawns' occupancy bits: each class of pawn is one set, computed for
// all the pawns at once, and only the pawns in a class that scores are then looked at one by
// one. The colour is a template argument, so that the direction of "ahead" is a constant shift.
template <int colour>
void pawn_side_scan(const board_t& board, int& opening, int& endgame, int& passed_files,
                    int& second_rank) {
    // The squares n rows ahead of (or behind) the set, and those any number of rows ahead.
    auto ahead = [](uint64_t bits, int n) {
        return colour == WHITE ? bits << (8 * n) : bits >> (8 * n);
    };
    auto behind = [](uint64_t bits, int n) {
        return colour == WHITE ? bits >> (8 * n) : bits << (8 * n);
    };
    auto fill_ahead = [&](uint64_t bits) {
        bits |= ahead(bits, 1);
        bits |= ahead(bits, 2);
        return bits | ahead(bits, 4);
    };
    auto fill_behind = [&](uint64_t bits) {
        bits |= behind(bits, 1);
        bits |= behind(bits, 2);
        return bits | behind(bits, 4);
    };
    constexpr uint64_t second_rank_bits = colour == WHITE ? 0xFF00ull : 0xFF00ull << 40;
    const uint64_t own = board.pawn_bits[colour];
    const uint64_t enemy = board.pawn_bits[colour ^ 1];
    const uint64_t pawns = own | enemy;

    // 2. Classification. Doubled: an own pawn behind on the file. Isolated: no own pawn on the
    // files beside. Open: no pawn ahead on the file; passed: nor an enemy pawn ahead beside.
    const uint64_t own_ahead = fill_ahead(own), own_behind = fill_behind(own);
    const uint64_t enemy_behind = fill_behind(enemy);
    const uint64_t doubled = own & ahead(own_ahead, 1);
    const uint64_t isolated = own & ~beside(own_ahead | own_behind);
    const uint64_t open = own & ~behind(own_behind | enemy_behind, 1);
    const uint64_t passed = open & ~beside(behind(enemy_behind, 1));
    // Backward: not isolated, with no own pawn beside on its rank or behind it, and then
    // a. with an own pawn beside one rank ahead: backward when a man stands right in front or an
    //    enemy pawn beside one or two ranks ahead;
    // b. else on its second rank with an own pawn beside two ranks ahead: backward when a man
    //    stands one or two ranks ahead or an enemy pawn beside one to three ranks ahead;
    // c. else backward.
    const uint64_t unsupported = own & ~isolated & ~beside(own_ahead);
    const uint64_t enemy_near = behind(enemy, 1) | behind(enemy, 2);
    const uint64_t case_a = unsupported & beside(behind(own, 1));
    const uint64_t case_b = unsupported & ~case_a & second_rank_bits & beside(behind(own, 2));
    const uint64_t backward =
        (case_a & (behind(pawns, 1) | beside(enemy_near))) |
        (case_b & (behind(pawns, 1) | behind(pawns, 2) | beside(enemy_near | behind(enemy, 3)))) |
        (unsupported & ~case_a & ~case_b);
    passed_files = files_of(passed);
    second_rank = (own & second_rank_bits) != 0;

    // 3. Scores: doubled -10/-20, isolated -20 open or -10/-20, backward -16 open or -8/-10.
    // Most pawns are none of these: only those that are are looked at.
    opening = endgame = 0;
    for (uint64_t rest = doubled | isolated | backward; rest != 0; rest &= rest - 1) {
        const uint64_t bit = rest & (0 - rest);
        const int more = (open & bit) != 0;
        if (doubled & bit) opening -= 10, endgame -= 20;
        if (isolated & bit) {
            opening -= 10 + 10 * more;
            endgame -= 20;
        } else if (backward & bit) {
            opening -= 8 + 8 * more;
            endgame -= 10;
        }
    }

    // Candidates, counted on the rank sets file by file: two neighbours on one rank are two
    // supporters.
    for (uint64_t rest = open & ~passed; rest != 0; rest &= rest - 1) {
        const int bit = std::countr_zero(rest);
        const int f = (bit & 7) + 4;
        const int r = ((bit >> 3) + 4) ^ rank_flip[colour];
        const int left = board.pawn_ranks[colour][f - 1], right = board.pawn_ranks[colour][f + 1];
        const int enemy_left = bit_mirror[board.pawn_ranks[colour ^ 1][f - 1]];
        const int enemy_right = bit_mirror[board.pawn_ranks[colour ^ 1][f + 1]];
        const int support = bit_count[left & bits_upto[r]] + bit_count[right & bits_upto[r]];
        const int ahead_count =
            bit_count[enemy_left & bits_above[r]] + bit_count[enemy_right & bits_above[r]];
        const int close_support =
            bit_count[left & rank_bit[r - 1]] + bit_count[right & rank_bit[r - 1]];
        const int close_ahead =
            bit_count[enemy_left & next_one[r]] + bit_count[enemy_right & next_one[r]];
        if (support >= ahead_count && close_support >= close_ahead) {
            opening += candidate_opening(passed_rank_factor[r]);
            endgame += candidate_endgame(passed_rank_factor[r]);
        }
    }
}

} // namespace

void pawn_side_score(const board_t& board, int colour, int& opening, int& endgame) {
    int passed_files, second_rank;
    if (colour == WHITE)
        pawn_side_scan<WHITE>(board, opening, endgame, passed_files, second_rank);
    else
        pawn_side_scan<BLACK>(board, opening, endgame, passed_files, second_rank);
}

PAWN_COMPUTE_OUT_OF_LINE void pawn_compute(pawn_entry_t& entry, const board_t& board) {
    int opening[2], endgame[2], passed_files[2], second_rank[2];
    // 1. Second rank, and the passed files
    pawn_side_scan<WHITE>(board, opening[WHITE], endgame[WHITE], passed_files[WHITE],
                          second_rank[WHITE]);
    pawn_side_scan<BLACK>(board, opening[BLACK], endgame[BLACK], passed_files[BLACK],
                          second_rank[BLACK]);
    for (int colour = 0; colour < 2; colour++) {
        entry.second_rank[colour] = (uint8_t)second_rank[colour];
        entry.passed_files[colour] = (uint8_t)passed_files[colour];
        // 4. Single-pawn square
        entry.single_square[colour] = (uint8_t)single_pawn_square(board, colour);
    }
    // 5. Weight
    const int weight = eval_params.pawn_weight;
    entry.opening = saturate16((opening[WHITE] - opening[BLACK]) * weight / 256);
    entry.endgame = saturate16((endgame[WHITE] - endgame[BLACK]) * weight / 256);
}

void pawn_probe(pawn_entry_t& entry, const board_t& board, int thread) {
    eval_table_probe(pawn_tables[thread], board.pawn_hash, entry,
                     [&board](pawn_entry_t& fresh) { pawn_compute(fresh, board); });
}

void pawn_tables_init() {
    for (int r = 0; r < 16; r++) passed_rank_factor[r] = 0;
    passed_rank_factor[7] = 26;
    passed_rank_factor[8] = 77;
    passed_rank_factor[9] = 154;
    passed_rank_factor[10] = 256;
    for (pawn_table_t& table : pawn_tables) eval_table_init(table);
}

void pawn_tables_clear() {
    for (pawn_table_t& table : pawn_tables) eval_table_clear(table);
}
