// Material table: balance, bishop pair, exchange bonus, phase, endgame kind, flags and scale
// factors of one material configuration, computed on a miss and cached per thread.
#include "eval/material.h"

#include "eval/params.h"

// Turns the piece counts of a board into one entry that the evaluation reads before any other
// term. A probe looks the entry up by material hash in the calling thread's own table, and
// material_compute builds a missing one from the counts alone, so no square may influence it.
// Small counting helpers feed the endgame kind, the scale factors and the side flags, while
// balance, bonus and phase are worked out in material_compute itself. Balance figures are White's
// view; scale factors and side flags are kept per side.
material_table_t material_tables[NUM_THREADS];

namespace {

// The ten counts of one configuration: [colour][type] with pawn 0, knight 1, bishop 2, rook 3,
// queen 4.
struct material_counts_t {
    int n[2][5];
};

int minors(const material_counts_t& c, int colour) { return c.n[colour][1] + c.n[colour][2]; }
int majors(const material_counts_t& c, int colour) { return c.n[colour][3] + c.n[colour][4]; }
int pieces_of(const material_counts_t& c, int colour) {
    return minors(c, colour) + majors(c, colour);
}
// Minor 1, rook 2, queen 4: a full starting set weighs 4 + 4 + 4 = 12, so both sides make the 24
// that the phase counts down from.
int piece_weight(const material_counts_t& c, int colour) {
    return minors(c, colour) + 2 * c.n[colour][3] + 4 * c.n[colour][4];
}
int units(const material_counts_t& c, int colour) { return c.n[colour][0] + pieces_of(c, colour); }

// The one unit of a side with exactly one: 0 pawn .. 4 queen.
int single_unit(const material_counts_t& c, int colour) {
    for (int t = 0; t < 5; t++)
        if (c.n[colour][t] == 1) return t;
    // Not reached from material_kind, which asks only when the side has exactly one unit; -1 would
    // index outside its pairs table.
    return -1;
}

// 1. Endgame kind.
int material_kind(const material_counts_t& c) {
    const int wt = units(c, WHITE), bt = units(c, BLACK);
    const int* w = c.n[WHITE];
    const int* b = c.n[BLACK];
    if (wt == 0) {
        if (bt == 0) return KIND_KK;
        if (bt == 1) {
            if (b[0]) return KIND_KKP;
            if (b[1]) return KIND_KKN;
            if (b[2]) return KIND_KKB;
            return KIND_NONE;
        }
        if (bt == 2 && b[0] == 1 && b[2] == 1) return KIND_KKBP;
        if (bt == 2 && b[0] == 1 && b[1] == 1) return KIND_KKNP;
        return KIND_NONE;
    }
    // From here White has at least one unit. Kinds are not folded by colour: king and pawn against
    // king is KIND_KPK for White's pawn and KIND_KKP for Black's.
    if (wt == 1) {
        if (bt == 0) {
            if (w[0]) return KIND_KPK;
            if (w[1]) return KIND_KNK;
            if (w[2]) return KIND_KBK;
            return KIND_NONE;
        }
        if (bt == 1) {
            // [White's unit][Black's unit], pawn 0 .. queen 4.
            // clang-format off
            static constexpr uint8_t pairs[5][5] = {
                {KIND_NONE, KIND_KPKN, KIND_KPKB, KIND_KPKR, KIND_KPKQ},
                {KIND_KNKP, KIND_KNKN, KIND_NONE, KIND_NONE, KIND_NONE},
                {KIND_KBKP, KIND_NONE, KIND_KBKB, KIND_NONE, KIND_NONE},
                {KIND_KRKP, KIND_NONE, KIND_NONE, KIND_KRKR, KIND_NONE},
                {KIND_KQKP, KIND_NONE, KIND_NONE, KIND_NONE, KIND_KQKQ},
            };
            // clang-format on
            return pairs[single_unit(c, WHITE)][single_unit(c, BLACK)];
        }
        if (bt == 2 && b[0] == 1 && w[3] == 1 && b[3] == 1) return KIND_KRKRP;
        if (bt == 2 && b[0] == 1 && w[2] == 1 && b[2] == 1) return KIND_KBKBP;
        return KIND_NONE;
    }
    if (wt == 2) {
        if (bt == 0 && w[0] == 1 && w[2] == 1) return KIND_KBPK;
        if (bt == 0 && w[0] == 1 && w[1] == 1) return KIND_KNPK;
        if (bt == 1 && w[0] == 1 && w[3] == 1 && b[3] == 1) return KIND_KRPKR;
        if (bt == 1 && w[0] == 1 && w[2] == 1 && b[2] == 1) return KIND_KBPKB;
    }
    return KIND_NONE;
}

// 4. Scale factor of side `me` before the KRKR/KQKQ rule.
int material_scale(const material_counts_t& c, int me) {
    const int op = me ^ 1;
    const int* m = c.n[me];
    const int fm = piece_weight(c, me), fo = piece_weight(c, op);
    const bool two_knights = fm == 2 && m[1] == 2;
    // Rook 1, queen 2, so heavy <= 2 means at most two rooks or one queen.
    const int heavy = m[3] + 2 * m[4];
    if (m[0] >= 2) return 16;
    if (m[0] == 1) {
        if (minors(c, op) > 0) {
            if (fm == 1 || two_knights) return 4;
            if (fm <= fo && heavy <= 2) return 8;
            return 16;
        }
        // No minor and no rook against the pawn: the opponent has queens or nothing, and the score
        // stays whole.
        if (c.n[op][3] == 0) return 16;
        if (fm == 1 || two_knights) return 4;
        // Strict here, unlike the minor case above: rook and pawn against a lone rook is 2 against
        // 2 and keeps 16.
        if (fm < fo && heavy <= 2) return 8;
        return 16;
    }
    if (fm == 1) return 0;
    if (two_knights) return pieces_of(c, op) == 0 && c.n[op][0] > 0 ? 1 : 0;
    // Must come before the last line, where two bishops against a knight, 2 - 1 = 1, would get
    // only 2.
    if (fm == 2 && m[2] == 2 && fo == 1 && c.n[op][1] == 1) return 8;
    // Without pawns a lead of one weight unit hardly counts: rook against bishop gives 2, queen
    // against rook (4 - 2) gives 16.
    return fm - fo <= 1 && heavy <= 2 ? 2 : 16;
}

// 5. Side flags of side `me`.
int material_side_flags(const material_counts_t& c, int me) {
    const int op = me ^ 1;
    const int* m = c.n[me];
    const bool opponent_has_piece = pieces_of(c, op) > 0;
    int flags = 0;
    if (m[0] > 0 && m[1] == 0 && m[3] == 0 && m[4] == 0) flags |= SIDE_PAWNS_BISHOPS;
    if (m[0] > 0 && m[2] <= 1 && m[1] == 0 && m[3] == 0 && m[4] == 0 && opponent_has_piece)
        flags |= SIDE_PAWNS_BISHOP;
    if (m[1] == 1 && m[0] == 1 && m[2] == 0 && m[3] == 0 && m[4] == 0 && opponent_has_piece)
        flags |= SIDE_KNIGHT_PAWN;
    // The flag belongs to the side whose king is in danger. The count includes the queen itself,
    // so 2 means a queen and one more piece.
    if (c.n[op][4] > 0 && pieces_of(c, op) >= 2) flags |= SIDE_KING_EXPOSED;
    return flags;
}

} // namespace

void material_compute(material_entry_t& entry, const board_t& board) {
    material_counts_t c;
    // kind_count interleaves the colours: 2 * t + colour puts each type's White count just before
    // its Black one.
    for (int colour = 0; colour < 2; colour++)
        for (int t = 0; t < 5; t++) c.n[colour][t] = board.kind_count[2 * t + colour];
    const int* w = c.n[WHITE];
    const int* b = c.n[BLACK];

    // 1. Endgame kind
    const int kind = material_kind(c);
    entry.endgame_kind = (uint8_t)kind;

    // 2. Recognised-draw candidate
    int flags = 0;
    const bool hard_men = w[0] + w[3] + w[4] + b[0] + b[3] + b[4] > 0;
    if (hard_men) {
        if (kind == KIND_KPK || kind == KIND_KKP || kind == KIND_KBPK || kind == KIND_KKBP)
            flags |= MATERIAL_DRAW_CANDIDATE;
    } else if (minors(c, WHITE) + minors(c, BLACK) < 2 || kind == KIND_KBKB) {
        flags |= MATERIAL_DRAW_CANDIDATE;
    }

    // 3. One bishop each and nothing else, pawns within 2
    if (w[2] == 1 && b[2] == 1 && w[1] + w[3] + w[4] + b[1] + b[3] + b[4] == 0 &&
        w[0] - b[0] <= 2 && b[0] - w[0] <= 2)
        flags |= MATERIAL_OPPOSITE_BISHOPS;
    entry.flags = (uint8_t)flags;

    // 4. Scale factors
    for (int colour = 0; colour < 2; colour++)
        entry.scale[colour] = (uint8_t)material_scale(c, colour);
    // material_scale gives both sides 2 here; zeroing both makes evaluate return 0 before its
    // later terms.
    if (kind == KIND_KRKR || kind == KIND_KQKQ) entry.scale[WHITE] = entry.scale[BLACK] = 0;

    // 5. Side flags
    for (int colour = 0; colour < 2; colour++)
        entry.side_flags[colour] = (uint8_t)material_side_flags(c, colour);

    // 6. Phase
    int n = 24 - minors(c, WHITE) - minors(c, BLACK) - 2 * (w[3] + b[3]) - 4 * (w[4] + b[4]);
    // Promoted pieces can push the weight past 24.
    if (n < 0) n = 0;
    // 0 with all pieces on, 256 with none; the 12 rounds to nearest, so one minor gone gives 268 /
    // 24 = 11.
    entry.phase = (int16_t)((256 * n + 12) / 24);

    // 7. Balance
    const int dp = w[0] - b[0];
    const int dm = minors(c, WHITE) - minors(c, BLACK);
    const int heavy = 500 * (w[3] - b[3]) + 975 * (w[4] - b[4]);
    int opening = 70 * dp + 325 * dm + heavy;
    int endgame = 90 * dp + 315 * dm + heavy;

    // 8. Exchange bonus: more piece value for fewer pawns
    const int pw = 325 * minors(c, WHITE) + 500 * w[3] + 975 * w[4];
    const int pb = 325 * minors(c, BLACK) + 500 * b[3] + 975 * b[4];
    const int bonus = eval_params.exchange_bonus;
    // Rook against knight and pawn: 500 > 325 with a pawn fewer, so White gets the bonus.
    if (pw > pb && w[0] < b[0]) {
        opening += bonus;
        endgame += bonus;
    } else if (pb > pw && b[0] < w[0]) {
        opening -= bonus;
        endgame -= bonus;
    }

    // 9. Bishop pair
    if (w[2] >= 2) opening += 50, endgame += 70;
    if (b[2] >= 2) opening -= 50, endgame -= 70;

    // 10. Weight
    entry.opening = saturate16(opening * eval_params.material_weight / 256);
    entry.endgame = saturate16(endgame * eval_params.material_weight / 256);
}

void material_probe(material_entry_t& entry, const board_t& board, int thread) {
    eval_table_probe(material_tables[thread], board.material_hash, entry,
                     [&board](material_entry_t& fresh) { material_compute(fresh, board); });
}

void material_tables_init() {
    for (material_table_t& table : material_tables) eval_table_init(table);
}

void material_tables_clear() {
    for (material_table_t& table : material_tables) eval_table_clear(table);
}
