// The evaluation driver: the terms in their fixed order, the lazy cut, the blend, the draw
// scaling and the clamp.
#include "eval/eval.h"

#include "base/util.h"
#include "eval/cache.h"
#include "eval/king.h"
#include "eval/passed.h"
#include "eval/psqt.h"

namespace {

constexpr int STATIC_VALUE_MAX = 29744; // a static score stays below every mate score

int blend(int opening, int endgame, int phase) {
    return (opening * (256 - phase) + endgame * phase) / 256;
}

// Piece activity and king safety, weighted, for an activity-cache miss. Kept out of line for
// the reason pawn_compute is: inlined, its loops took the registers of the steps before the lazy
// cut, which every evaluation runs.
#if defined(__GNUC__) || defined(__clang__)
__attribute__((noinline))
#endif
void activity_compute(const board_t& board, const material_entry_t& material,
                      const pawn_entry_t& pawns, int& opening, int& endgame) {
    opening = 0;
    endgame = 0;
    score_pieces(board, material, pawns, opening, endgame, nullptr);
    score_king_safety(board, material, opening, endgame, nullptr);
}

} // namespace

void eval_init() {
    pawn_params_read();
    pawn_tables_init();
    material_params_read();
    material_tables_init();
    piece_tables_init(); // before the options: the tables do not depend on them
    king_safety_init();
    build_piece_square_tables();
    eval_params_read();
}

void eval_caches_clear() {
    activity_cache_clear();
    material_tables_clear();
    pawn_tables_clear();
}

void eval_prefetch(const board_t& board, int thread) {
    // The activity entry misses the cache most often: a new leaf has a new key.
    prefetch_line(&activity_cache[thread][activity_key(board) & (ACTIVITY_CACHE_SIZE - 1)]);
    prefetch_line(eval_table_slot(pawn_tables[thread], board.pawn_hash));
    prefetch_line(eval_table_slot(material_tables[thread], board.material_hash));
}

namespace {

// The one evaluation, for the search (Traced false) and for the evaluate tool and the tests
// (Traced true): the same steps and the same caches. Each step notes its figures in a local
// record, which the traced instantiation hands to its caller at every return; the search's
// never reads it, and the compiler drops those stores. Only the traced instantiation computes
// anything more: the piece and king-safety sums before weighting, which the activity cache does
// not keep.
template <bool Traced>
int evaluate(const board_t& board, int alpha, int beta, int thread, eval_trace_t* trace) {
    eval_trace_t record{};

    // 1. Material
    material_entry_t material;
    material_probe(material, board, thread);
    int opening = material.opening + board.pst_opening;
    int endgame = material.endgame + board.pst_endgame;
    const int phase = material.phase;
    record.material = material;
    record.pst[0] = board.pst_opening;
    record.pst[1] = board.pst_endgame;

    // 2. Pawns
    pawn_entry_t pawns;
    pawn_probe(pawns, board, thread);
    opening += pawns.opening;
    endgame += pawns.endgame;
    record.pawns = pawns;

    // 3. Scale factors
    int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
    if (draw_scaling_applies(material)) {
        apply_draw_scaling(board, material, pawns, scale);
        for (int colour = 0; colour < 2; colour++)
            if (material.scale[colour] < scale[colour]) scale[colour] = material.scale[colour];
    }
    record.scale[WHITE] = scale[WHITE];
    record.scale[BLACK] = scale[BLACK];

    // 4. Recognised draw
    if (scale[WHITE] == 0 && scale[BLACK] == 0) {
        record.draw_return = true;
        if constexpr (Traced) *trace = record;
        return 0;
    }

    // 5. Tempo
    const int tempo_sign = 1 - 2 * board.side; // side is 0 or 1: no branch and no mask
    opening += 20 * tempo_sign;
    endgame += 10 * tempo_sign;
    record.tempo[0] = 20 * tempo_sign;
    record.tempo[1] = 10 * tempo_sign;

    // 6. Patterns
    int pattern_opening = 0, pattern_endgame = 0;
    score_patterns(board, pattern_opening, pattern_endgame);
    opening += pattern_opening;
    endgame += pattern_endgame;
    record.patterns[0] = pattern_opening;
    record.patterns[1] = pattern_endgame;

    // 7. Lazy score
    const int lazy = blend(opening, endgame, phase) * tempo_sign;
    record.lazy = lazy;

    // 8. Lazy cut, only with enough pieces left for the remaining terms to stay small
    if (eval_params.lazy_enabled && board.piece_count[WHITE] > 3 && board.piece_count[BLACK] > 3) {
        const int margin = eval_params.lazy_margin;
        if (lazy - margin >= beta || lazy + margin <= alpha) {
            record.lazy_return = true;
            record.final_score = lazy;
            if constexpr (Traced) *trace = record;
            return lazy;
        }
    }

    // 9. Pieces and 10. King safety, weighted, from the activity cache or computed into it. The
    // search asks for the entry's line through eval_prefetch; it is read only here, past the
    // lazy cut, since a read that misses the cache earlier would hold up everything after it,
    // lazy returns included. Its key is found here too: a lazy return never needs it.
    const uint64_t key = activity_key(board);
    activity_entry_t& entry = activity_cache[thread][key & (ACTIVITY_CACHE_SIZE - 1)];
    const uint32_t check = static_cast<uint32_t>(key >> 32);
    int activity_opening = entry.opening, activity_endgame = entry.endgame;
    if (entry.check != check) {
        activity_compute(board, material, pawns, activity_opening, activity_endgame);
        const auto opening16 = static_cast<int16_t>(activity_opening);
        const auto endgame16 = static_cast<int16_t>(activity_endgame);
        if (opening16 == activity_opening && endgame16 == activity_endgame)
            entry = activity_entry_t{check, opening16, endgame16};
    }
    opening += activity_opening;
    endgame += activity_endgame;
    record.activity[0] = activity_opening;
    record.activity[1] = activity_endgame;
    if constexpr (Traced) {
        // The entry holds the weighted total only: the trace's sums before weighting are
        // computed again, into sums the score does not read.
        int unused_opening = 0, unused_endgame = 0;
        score_pieces(board, material, pawns, unused_opening, unused_endgame, &record.pieces);
        score_king_safety(board, material, unused_opening, unused_endgame, &record.king_safety);
    }

    // 11. Passed pawns; most positions have none, and their sums are 0
    if (pawns.passed_files[WHITE] | pawns.passed_files[BLACK]) {
        const side_sums_t passed = score_passed_pawns(board, pawns);
        const int passed_weight = eval_params.passed_weight;
        opening += (passed.opening[WHITE] - passed.opening[BLACK]) * passed_weight / 256;
        endgame += (passed.endgame[WHITE] - passed.endgame[BLACK]) * passed_weight / 256;
        record.passed = passed;
    }
    record.opening = opening;
    record.endgame = endgame;

    // 12. Blend
    int score = blend(opening, endgame, phase);
    record.blended = score;

    // 13. Opposite-coloured bishops
    if ((material.flags & MATERIAL_OPPOSITE_BISHOPS) &&
        square_colour(board.pieces[WHITE][1]) != square_colour(board.pieces[BLACK][1])) {
        for (int colour = 0; colour < 2; colour++)
            if (scale[colour] == 16) scale[colour] = 8;
    }
    record.scale[WHITE] = scale[WHITE];
    record.scale[BLACK] = scale[BLACK];

    // 14. Scaling, by the scale of the side the score favours
    if (score > 0)
        score = score * scale[WHITE] / 16;
    else if (score < 0)
        score = score * scale[BLACK] / 16;

    // 15. Clamp
    if (score > STATIC_VALUE_MAX) score = STATIC_VALUE_MAX;
    if (score < -STATIC_VALUE_MAX) score = -STATIC_VALUE_MAX;

    // 16. Side to move
    score *= tempo_sign;
    record.final_score = score;
    if constexpr (Traced) *trace = record;
    return score;
}

} // namespace

int evaluate_position(const board_t& board, int alpha, int beta, int thread) {
    return evaluate<false>(board, alpha, beta, thread, nullptr);
}

int evaluate_position_traced(const board_t& board, int alpha, int beta, int thread,
                             eval_trace_t& trace) {
    return evaluate<true>(board, alpha, beta, thread, &trace);
}
