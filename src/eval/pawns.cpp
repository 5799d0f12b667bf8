// Pawn structure: doubled, isolated, backward and candidate pawns, the files of the passed pawns,
// the second-rank pawns and the single-file pawn square, computed on a miss and cached.
//
// Every test is a lookup on the board's 8-bit rank sets: bit (r - 4) for relative rank index r;
// the enemy's sets are reversed (bit_mirror) to read them on this side's ranks.
#include "eval/pawns.h"

#include <cstring>

#include "eval/params.h"
#include "shell/util.h"

// pawn_compute runs on a table miss only. Inlined, its code took registers from the evaluation's
// hot path, into which the probe is inlined; out of line the evaluation runs fewer instructions.
#if defined(__GNUC__) || defined(__clang__)
#define PAWN_COMPUTE_OUT_OF_LINE __attribute__((noinline))
#else
#define PAWN_COMPUTE_OUT_OF_LINE
#endif

eval_cache_t pawn_tables[NUM_THREADS];
int passed_rank_factor[16];

namespace {

int candidate_opening(int factor) { return 5 + (50 * factor + 128) / 256; }
int candidate_endgame(int factor) { return 10 + (100 * factor + 128) / 256; }

// Step 4: 16 x (relative rank of the foremost pawn) + file when every pawn of the side stands
// on one file and no enemy pawn on a neighbouring file stands ahead of the rearmost; else 0.
int single_pawn_square(const board_t& board, int colour) {
    if (board.pawn_count[colour] == 0) return 0;
    const int file = board.pawns[colour][0] & 15;
    const int own = board.pawn_ranks[colour][file];
    for (int i = 1; i < board.pawn_count[colour]; i++)
        if ((board.pawns[colour][i] & 15) != file) return 0;
    const int rearmost = lowest_row[own];
    const int enemy_beside = bit_mirror[board.pawn_ranks[colour ^ 1][file - 1]] |
                             bit_mirror[board.pawn_ranks[colour ^ 1][file + 1]];
    if (enemy_beside & bits_above[rearmost]) return 0;
    return 16 * highest_row[own] + file;
}

// One side's structure sums, and in the same pass over its pawns the files of its passed pawns
// and whether it still has a pawn on its second rank. The colour is a template argument, so that
// its rank flip and list offsets are constants in the loop.
template <int colour>
void pawn_side_scan(const board_t& board, int& opening, int& endgame, int& passed_files,
                    int& second_rank) {
    const int* own = board.pawn_ranks[colour];
    // The enemy's rank sets of the columns a..h and the two beside them, reversed once here
    // rather than three times for each pawn.
    int theirs[16];
    for (int f = 3; f <= 12; f++) theirs[f] = bit_mirror[board.pawn_ranks[colour ^ 1][f]];
    opening = endgame = 0;
    passed_files = second_rank = 0;
    for (int i = 0; i < board.pawn_count[colour]; i++) {
        const int square = board.pawns[colour][i];
        const int f = square & 15;
        const int r = (square >> 4) ^ rank_flip[colour];
        const int left = own[f - 1], right = own[f + 1];
        const int neighbours = left | right;
        const int enemy_left = theirs[f - 1];
        const int enemy_right = theirs[f + 1];
        const int enemy_beside = enemy_left | enemy_right;
        const int file_set = own[f] | theirs[f];

        // 2. Classification
        const bool doubled = (own[f] & bits_below[r]) != 0;
        const bool isolated = neighbours == 0;
        bool backward = false;
        if (!isolated && (neighbours & bits_upto[r]) == 0) {
            if (neighbours & next_one[r]) {
                backward = (file_set & next_one[r]) || (enemy_beside & next_two[r]);
            } else if (r == 5 && (neighbours & rank_bit[7])) {
                backward =
                    (file_set & (rank_bit[6] | rank_bit[7])) || (enemy_beside & next_three[5]);
            } else {
                backward = true;
            }
        }
        const bool open = (file_set & bits_above[r]) == 0;
        const bool passed = open && (enemy_beside & bits_above[r]) == 0;
        if (passed) passed_files |= 1 << (f - 4);
        if (r == 5) second_rank = 1;
        // Pawns are counted file by file: two neighbours on one rank are two supporters.
        bool candidate = false;
        if (open && !passed) {
            const int support = bit_count[left & bits_upto[r]] + bit_count[right & bits_upto[r]];
            const int ahead =
                bit_count[enemy_left & bits_above[r]] + bit_count[enemy_right & bits_above[r]];
            const int close_support =
                bit_count[left & rank_bit[r - 1]] + bit_count[right & rank_bit[r - 1]];
            const int close_ahead =
                bit_count[enemy_left & next_one[r]] + bit_count[enemy_right & next_one[r]];
            candidate = support >= ahead && close_support >= close_ahead;
        }

        // 3. Scores
        if (doubled) opening -= 10, endgame -= 20;
        if (isolated) {
            opening -= open ? 20 : 10;
            endgame -= 20;
        } else if (backward) {
            opening -= open ? 16 : 8;
            endgame -= 10;
        }
        if (candidate) {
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
    const eval_cache_t& cache = pawn_tables[thread];
    pawn_entry_t* slot =
        static_cast<pawn_entry_t*>(cache.entries) + ((uint32_t)board.pawn_hash & cache.mask);
    const uint32_t lock = (uint32_t)(board.pawn_hash >> 32);
    if (slot->lock == lock) {
        entry = *slot;
        return;
    }
    pawn_compute(entry, board);
    entry.lock = lock;
    *slot = entry;
}

void pawn_tables_init() {
    for (int r = 0; r < 16; r++) passed_rank_factor[r] = 0;
    passed_rank_factor[7] = 26;
    passed_rank_factor[8] = 77;
    passed_rank_factor[9] = 154;
    passed_rank_factor[10] = 256;
    for (int t = 0; t < NUM_THREADS; t++) {
        eval_cache_t& cache = pawn_tables[t];
        if (cache.entries != nullptr) continue;
        cache.size = PAWN_TABLE_SIZE;
        cache.mask = PAWN_TABLE_SIZE - 1;
        cache.entries = my_malloc(PAWN_TABLE_SIZE * sizeof(pawn_entry_t));
        memset(cache.entries, 0, PAWN_TABLE_SIZE * sizeof(pawn_entry_t));
    }
}

void pawn_tables_clear() {
    for (int t = 0; t < NUM_THREADS; t++)
        if (pawn_tables[t].entries != nullptr)
            memset(pawn_tables[t].entries, 0, pawn_tables[t].size * sizeof(pawn_entry_t));
}
