// The figures the evaluation pins: whole scores, material and pawn entries, piece-square values,
// piece, king-safety and passed-pawn sums, recognisers and draw scaling. Every expected value
// was worked out by hand from the rules; the comments show the sums.
#include <gtest/gtest.h>

#include <string>

#include "eval/king.h"
#include "eval/passed.h"
#include "eval/recognize.h"
#include "eval_support.h"

namespace {

class EvalFigures : public ::testing::Test {
  protected:
    void SetUp() override { eval_test_init(); }
};

} // namespace

TEST_F(EvalFigures, WholeScores) {
    struct {
        const char* fen;
        int score;
    } cases[] = {
        // Everything cancels but the tempo (20 in the opening, phase 0), for either side.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 20},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1", 20},
        // Bare kings: piece-square 80/0 plus tempo 20/10, phase 256: 10, scale 2/16: 1.
        {"8/8/8/8/8/8/8/K6k w - - 0 1", 1},
        {"8/8/8/8/8/8/8/K6k b - - 0 1", 1},
        // KRKR and KQKQ without pawns: both scales 0.
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", 0},
        {"q3k3/8/8/8/8/8/8/Q3K3 w - - 0 1", 0},
        // KBPK with the wrong bishop for the h-pawn: White's scale 0, and White is ahead.
        {"7k/8/8/7P/8/8/8/1B2K3 w - - 0 1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(eval_full(eval_test_board(c.fen)), c.score) << c.fen;
}

TEST_F(EvalFigures, MaterialEntries) {
    struct {
        const char* fen;
        int kind, flags, scale_white, scale_black, phase, opening, endgame, side_white, side_black;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 16, 16, 0, 0, 0, 8, 8},
        {"8/8/8/8/8/8/8/K6k w - - 0 1", KIND_KK, 1, 2, 2, 256, 0, 0, 0, 0},
        // KRKR: (n = 20, phase 213) scales 0.
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", KIND_KRKR, 0, 0, 0, 213, 0, 0, 0, 0},
        // KNNK: White's scale 0; Black's bare king 2 (Fb - Fw <= 1).
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 0, 0, 0, 2, 235, 650, 630, 0, 0},
        // KNN against a king and a pawn: White's scale 1; Black's pawn 8 (Fb <= Fw); exchange
        // bonus to White (more piece value, fewer pawns): 650 - 70 + 20, 630 - 90 + 20.
        {"4k3/4p3/8/8/8/8/8/1NN1K3 w - - 0 1", 0, 0, 1, 8, 235, 600, 560, 0, 3},
        // KBBKN: White 8; Black's lone knight 0. Bishop pair +50/+70.
        {"4k3/8/8/8/8/8/8/1BB1K1n1 w - - 0 1", 0, 0, 8, 0, 224, 375, 385, 0, 0},
        // KBPK: candidate, White side flag bit 0 only, White's scale 16.
        {"4k3/8/8/8/8/8/P7/B3K3 w - - 0 1", KIND_KBPK, 1, 16, 2, 245, 395, 405, 1, 0},
        // R against B + 2 pawns: -140 - 325 + 500 + 20 = 55, -180 - 315 + 500 + 20 = 25.
        {"4k3/8/8/8/8/8/1pp5/R3K2b w - - 0 1", 0, 0, 2, 16, 224, 55, 25, 0, 3},
        // Nine queens a side: n below 0 counts as 0.
        {"qqqqkqqq/8/8/8/8/8/8/QQQQKQQQ w - - 0 1", 0, 0, 16, 16, 0, 0, 0, 8, 8},
    };
    for (const auto& c : cases) {
        material_entry_t e;
        material_compute(e, eval_test_board(c.fen));
        EXPECT_EQ(e.endgame_kind, c.kind) << c.fen;
        EXPECT_EQ(e.flags, c.flags) << c.fen;
        EXPECT_EQ(e.scale[WHITE], c.scale_white) << c.fen;
        EXPECT_EQ(e.scale[BLACK], c.scale_black) << c.fen;
        EXPECT_EQ(e.phase, c.phase) << c.fen;
        EXPECT_EQ(e.opening, c.opening) << c.fen;
        EXPECT_EQ(e.endgame, c.endgame) << c.fen;
        EXPECT_EQ(e.side_flags[WHITE], c.side_white) << c.fen;
        EXPECT_EQ(e.side_flags[BLACK], c.side_black) << c.fen;
    }
}

TEST_F(EvalFigures, PawnEntries) {
    struct {
        const char* fen;
        int white_opening, white_endgame; // pawn_side_score for White
        int opening, endgame, second_white, second_black, passed_white, passed_black, single_white,
            single_black;
    } cases[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 0, 0, 1, 1, 0, 0, 0, 0},
        // Isolated and open e4: -20/-20; passed; single square 16 x 7 + 8.
        {"4k3/8/8/8/4P3/8/8/4K3 w - - 0 1", -20, -20, -20, -20, 0, 0, 16, 0, 120, 0},
        // With a black pawn on e5 both are isolated and closed: -10/-20 each.
        {"4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1", -10, -20, 0, 0, 0, 0, 0, 0, 120, 120},
        // e2 and e3: one doubled pawn (-10/-20), e2 isolated closed (-10/-20), e3 isolated
        // open (-20/-20); only e3 passed; single square from e3: 16 x 6 + 8.
        {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", -40, -60, -40, -60, 1, 0, 16, 0, 104, 0},
        // a2 and b3: a2 not backward (b3 one rank ahead, no pawn in front, no enemy near).
        {"4k3/8/8/8/8/1P6/P7/4K3 w - - 0 1", 0, 0, 0, 0, 1, 0, 3, 0, 0, 0},
        // Lone black e6: isolated open for Black (+20/+20), single square 16 x 6 + 8.
        {"4k3/8/4p3/8/8/8/8/4K3 w - - 0 1", 0, 0, 20, 20, 0, 0, 0, 16, 0, 104},
        // Lone white h3: single square 16 x 6 + 11.
        {"4k3/8/8/8/8/7P/8/4K3 w - - 0 1", -20, -20, -20, -20, 0, 0, 128, 0, 107, 0},
        // e4 a candidate on its fourth rank (10/20), d3 passed; black f6 isolated open.
        {"4k3/8/5p2/8/4P3/3P4/8/4K3 w - - 0 1", 10, 20, 30, 40, 0, 0, 8, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const board_t board = eval_test_board(c.fen);
        int opening, endgame;
        pawn_side_score(board, WHITE, opening, endgame);
        EXPECT_EQ(opening, c.white_opening) << c.fen;
        EXPECT_EQ(endgame, c.white_endgame) << c.fen;
        pawn_entry_t e;
        pawn_compute(e, board);
        EXPECT_EQ(e.opening, c.opening) << c.fen;
        EXPECT_EQ(e.endgame, c.endgame) << c.fen;
        EXPECT_EQ(e.second_rank[WHITE], c.second_white) << c.fen;
        EXPECT_EQ(e.second_rank[BLACK], c.second_black) << c.fen;
        EXPECT_EQ(e.passed_files[WHITE], c.passed_white) << c.fen;
        EXPECT_EQ(e.passed_files[BLACK], c.passed_black) << c.fen;
        EXPECT_EQ(e.single_square[WHITE], c.single_white) << c.fen;
        EXPECT_EQ(e.single_square[BLACK], c.single_black) << c.fen;
    }
}

TEST_F(EvalFigures, PieceSquareValues) {
    enum { P = 0, p = 1, N = 2, B = 4, Q = 8, K = 10, k = 11 };
    struct {
        int index12, square, opening, endgame;
    } cases[] = {
        {P, 28, 25, 0},   {P, 8, -15, 0},   {Q, 3, -5, -8},     {Q, 27, 0, 8},
        {K, 0, 40, -72},  {K, 1, 50, -48},  {K, 2, 30, -36},    {K, 3, 10, -24},
        {K, 6, 50, -48},  {K, 7, 40, -72},  {K, 56, -40, -72},  {K, 59, -70, -24},
        {N, 0, -50, -40}, {N, 3, -25, -15}, {N, 56, -135, -40}, {N, 63, -135, -40},
        {B, 0, -18, -18}, {B, 27, 8, 6},    {k, 60, -10, 24},   {p, 36, -25, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(piece_square_table[c.index12][c.square][0], c.opening)
            << c.index12 << " " << c.square;
        EXPECT_EQ(piece_square_table[c.index12][c.square][1], c.endgame)
            << c.index12 << " " << c.square;
    }
    // The tables are antisymmetric: the start position sums to 0.
    const board_t start = eval_test_board(START_FEN);
    EXPECT_EQ(start.pst_opening, 0);
    EXPECT_EQ(start.pst_endgame, 0);
}

TEST_F(EvalFigures, PieceSums) {
    struct {
        const char* fen;
        int white_opening, white_endgame, black_opening, black_endgame;
    } cases[] = {
        // Knights -8/-8, bishops -30/-30, rooks -14/-28 and -10/-10 each, queen +2/+2.
        {START_FEN, -122, -150, -122, -150},
        // Rd1: mobility 4 (8/16), open file 10/10, beside the exposed king's file +10; Qa1
        // -1/-1. Rh8: mobility 2 (4/8), open 10/10, beside the king's file +10.
        {"4k2r/8/8/q7/8/8/8/Q2R2K1 w - - 0 1", 27, 25, 24, 18},
        // Ne5: mobility 4 (16/16), outpost 2 x 10, one piece in the enemy half 1 x 2.
        {"4k3/8/8/4N3/3P1P2/8/8/4K3 w - - 0 1", 38, 16, 0, 0},
        // Qh7 next to Kg8: 10 - 2, seventh rank +10/+20, enemy half 4 x 2.
        {"6k1/7Q/8/8/8/8/8/4K3 b - - 0 1", 26, 28, 0, 0},
    };
    for (const auto& c : cases) {
        const board_t board = eval_test_board(c.fen);
        material_entry_t material;
        pawn_entry_t pawns;
        material_compute(material, board);
        pawn_compute(pawns, board);
        side_sums_t raw;
        int opening = 0, endgame = 0;
        score_pieces(board, material, pawns, opening, endgame, &raw);
        EXPECT_EQ(raw.opening[WHITE], c.white_opening) << c.fen;
        EXPECT_EQ(raw.endgame[WHITE], c.white_endgame) << c.fen;
        EXPECT_EQ(raw.opening[BLACK], c.black_opening) << c.fen;
        EXPECT_EQ(raw.endgame[BLACK], c.black_endgame) << c.fen;
        EXPECT_EQ(opening, c.white_opening - c.black_opening) << c.fen; // weight 256
    }
}

TEST_F(EvalFigures, Patterns) {
    struct {
        const char* fen;
        int opening, endgame;
    } cases[] = {
        {START_FEN, 0, 0},
        {"4k3/B6B/1p4p1/8/8/8/8/4K3 w - - 0 1", -200, -200},
        {"4k3/8/B7/1p6/8/8/8/4K3 w - - 0 1", -50, -50},
        {"4k3/8/8/8/8/3N4/3P4/2B1K3 w - - 0 1", -50, 0},
        {"4k3/8/8/8/8/8/8/R1K5 w - - 0 1", -50, 0},
        {"6kr/8/8/8/8/8/8/4K3 w - - 0 1", 50, 0},
        {"4k3/8/8/8/6P1/7b/8/4K3 w - - 0 1", 50, 50},
    };
    for (const auto& c : cases) {
        int opening = 0, endgame = 0;
        score_patterns(eval_test_board(c.fen), opening, endgame);
        EXPECT_EQ(opening, c.opening) << c.fen;
        EXPECT_EQ(endgame, c.endgame) << c.fen;
    }
}

TEST_F(EvalFigures, KingSafetyPenalties) {
    // A white pawn on e2 .. e7, or none: shelter 0, 11, 20, 27, 32, 35, 36 from the first rank.
    const int shelter[] = {0, 11, 20, 27, 32, 35};
    for (int rank = 2; rank <= 7; rank++) {
        std::string fen = "4k3/";
        for (int r = 7; r >= 2; r--) fen += r == rank ? "4P3/" : "8/";
        fen += "K7 w - - 0 1";
        const board_t board = eval_test_board(fen.c_str());
        EXPECT_EQ(shelter_file_penalty(board, WHITE, 8, 4), shelter[rank - 2]) << fen;
    }
    const board_t empty = eval_test_board("4k3/8/8/8/8/8/8/K7 w - - 0 1");
    EXPECT_EQ(shelter_file_penalty(empty, WHITE, 8, 4), 36);
    // A black pawn on g5, g4, g3 storms with 10, 20, 30; on g6 and g2 not at all.
    const struct {
        const char* fen;
        int storm;
    } storms[] = {{"4k3/8/8/6p1/8/8/8/K7 w - - 0 1", 10},
                  {"4k3/8/8/8/6p1/8/8/K7 w - - 0 1", 20},
                  {"4k3/8/8/8/8/6p1/8/K7 w - - 0 1", 30},
                  {"4k3/8/6p1/8/8/8/8/K7 w - - 0 1", 0},
                  {"4k3/8/8/8/8/8/6p1/K7 w - - 0 1", 0}};
    for (const auto& s : storms)
        EXPECT_EQ(storm_file_penalty(eval_test_board(s.fen), WHITE, 10), s.storm) << s.fen;
}

TEST_F(EvalFigures, KingSafetySums) {
    struct {
        const char* fen;
        bool shelter_pattern;
        int white, black;
    } cases[] = {
        // King e1 behind d2 e2 f2: 0 becomes 11; g1 and b1 also 11; cover 11 each.
        {START_FEN, false, -11, -11},
        // Kg1 behind f2 g2 h2, no castling: the replaced zero, 11.
        {"r2qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", false, -11, 0},
        // The same with the shelter pattern on: cover 0.
        {"r2qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", true, 0, 0},
        // A black pawn on g4: storm 20 inside the square penalty (31) and again: 51.
        {"r2qk3/8/8/8/6p1/8/5PPP/6K1 w - - 0 1", false, -51, 0},
        // Two rooks near the king (the queen is blocked by its own pawn): 11 + 4 x 20 x 128 / 256.
        {"q5rk/1p6/8/8/8/8/4rPPP/6K1 w - - 0 1", false, -51, 0},
        // Kc1 behind b2 c2 d2 with a black pawn on b4 (storm 20, twice): cover 51; Qd1 and Rf2
        // both reach the king zone: 6 x 20 x 128 / 256 = 60. The colour-flipped twin scores the
        // same: the reach of Rf7 to c8 is not cut short by a list built near a1.
        {"r6k/6pp/p1N5/8/1p6/6BP/1PPP1r1P/1BKq4 w - - 0 1", false, -111, 0},
        {"1bkQ4/1ppp1R1p/6bp/1P6/8/P1n5/6PP/R6K b - - 0 1", false, 0, -111},
        // A lone enemy queen exposes nothing.
        {"3qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1", false, 0, 0},
    };
    for (const auto& c : cases) {
        eval_params.shelter_pattern = c.shelter_pattern;
        const board_t board = eval_test_board(c.fen);
        material_entry_t material;
        material_compute(material, board);
        side_sums_t raw;
        int opening = 0, endgame = 0;
        score_king_safety(board, material, opening, endgame, &raw);
        EXPECT_EQ(raw.opening[WHITE], c.white) << c.fen;
        EXPECT_EQ(raw.opening[BLACK], c.black) << c.fen;
        EXPECT_EQ(opening, c.white - c.black) << c.fen;
        EXPECT_EQ(endgame, 0) << c.fen;
    }
    eval_params.shelter_pattern = false;
}

TEST_F(EvalFigures, PassedPawnSums) {
    struct {
        const char* fen;
        int white_opening, white_endgame, black_opening, black_endgame;
    } cases[] = {
        // Kd7 Pe7 against Ka1 Rh1: base 180, t = 180 - 5 + 140 = 315: 20 + 315; 70.
        {"8/3KP3/8/8/8/8/8/k6r w - - 0 1", 70, 335, 0, 0},
        // A pawn on its second or third rank: 10 and exactly 20.
        {"8/8/8/8/8/7k/P7/K7 w - - 0 1", 10, 20, 0, 0},
        {"8/8/8/8/8/P6k/8/K7 w - - 0 1", 10, 20, 0, 0},
        // a5 against a far bare king: unstoppable, t = 920 - 25 + 140: 20 + 77 x 1035 / 256.
        {"8/8/8/P7/8/8/7k/K7 w - - 0 1", 28, 331, 0, 0},
        // Its own king in front on the a-file: no square rule, no escort: base 180, t = 315.
        {"8/K7/8/P7/8/8/7k/8 w - - 0 1", 28, 115, 0, 0},
        // Black's e2 mirrors the first row: Kd2 Pe2 against Ka8 Rh8.
        {"K6R/8/8/8/8/8/3kp3/8 b - - 0 1", 0, 0, 70, 335},
    };
    for (const auto& c : cases) {
        const board_t board = eval_test_board(c.fen);
        pawn_entry_t pawns;
        pawn_compute(pawns, board);
        const side_sums_t sums = score_passed_pawns(board, pawns);
        EXPECT_EQ(sums.opening[WHITE], c.white_opening) << c.fen;
        EXPECT_EQ(sums.endgame[WHITE], c.white_endgame) << c.fen;
        EXPECT_EQ(sums.opening[BLACK], c.black_opening) << c.fen;
        EXPECT_EQ(sums.endgame[BLACK], c.black_endgame) << c.fen;
    }
}

TEST_F(EvalFigures, Recognisers) {
    struct {
        const char* fen;
        bool draw;
    } cases[] = {
        {"8/8/8/8/8/8/8/K6k w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/1B2K3 w - - 0 1", true},
        {"4k3/8/8/8/8/8/8/1n2K3 b - - 0 1", true},
        // KPK: Kd6 Pe7 Ke8 stalemates or loses the pawn with White to move only.
        {"4k3/4P3/3K4/8/8/8/8/8 w - - 0 1", true},
        {"4k3/4P3/3K4/8/8/8/8/8 b - - 0 1", false},
        {"4k3/4P3/4K3/8/8/8/8/8 w - - 0 1", false},
        // Rook pawns: Ka6 Pa5 Kb8, and its mirror on the h-file.
        {"1k6/8/K7/P7/8/8/8/8 w - - 0 1", true},
        {"6k1/8/7K/7P/8/8/8/8 w - - 0 1", true},
        // KKP: Black's pawn, the board mirrored.
        {"8/8/8/8/p7/k7/8/1K6 b - - 0 1", true},
        // KBKB: same square colour drawn, different not.
        {"4k3/8/8/8/2B5/8/8/4K2b w - - 0 1", true},
        {"4k3/8/8/2B5/8/8/8/4K2b w - - 0 1", false},
        // KBPK with an h-pawn: light bishop and the king near h8 drawn, dark bishop not.
        {"6k1/8/8/8/7P/8/8/1B2K3 w - - 0 1", true},
        {"6k1/8/8/8/7P/8/8/2B1K3 w - - 0 1", false},
        // KNNK is not recognised (its scale factor does the work).
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", false},
        {START_FEN, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_recognized_draw(eval_test_board(c.fen), 0), c.draw) << c.fen;
}

TEST_F(EvalFigures, DrawScaling) {
    struct {
        const char* fen;
        int white, black; // scale factors apply_draw_scaling leaves
    } cases[] = {
        // KRPKR: defending king on the promotion square, rook on the long side: 1/1.
        {"2k5/4r3/2P5/3K4/8/8/8/7R w - - 0 1", 1, 1},
        {"2k5/r7/2P5/3K4/8/8/8/7R w - - 0 1", 16, 2},
        // KBPKB: the wrong bishop sets White's scale to 0, then the opposite bishop holds h6.
        {"5b1k/8/8/7P/8/3K4/8/1B6 w - - 0 1", 1, 1},
        // KBPK, wrong bishop for the h-pawn, king in the corner: 0.
        {"7k/8/8/7P/8/8/8/1B2K3 w - - 0 1", 0, 2},
        // A pawn with the enemy king in front and no bishop of its square colour: 1.
        {"8/4k3/8/4P3/8/8/8/4K2n w - - 0 1", 1, 0},
        // A knight and a pawn with the enemy king in front: 1.
        {"8/4k3/8/4P3/8/8/8/4KN1b w - - 0 1", 1, 0},
        // KPKQ with the pawn on c7 and its king on c8, the queen side to move, its king far.
        {"2K5/2P5/8/8/8/8/8/q6k b - - 0 1", 1, 1},
        {"2K5/2P5/8/8/8/1k6/8/q7 b - - 0 1", 16, 16},
        // KPKR: pawn and king on time against a far king.
        {"8/8/8/1PK5/8/8/7k/7r w - - 0 1", 1, 1},
        {"2k5/8/8/1PK5/8/8/8/7r w - - 0 1", 8, 16},
        // KBKP and KNKP: the piece controls the pawn's path, or not.
        {"7k/8/8/8/1p6/8/8/3B3K w - - 0 1", 1, 1},
        {"7k/8/8/8/1p6/8/8/4B2K w - - 0 1", 0, 8},
        {"7k/8/8/8/1p6/8/8/N6K w - - 0 1", 1, 1},
        // KNPK: pawn on a7, king in the corner.
        {"k7/P7/8/8/8/8/8/1N2K3 w - - 0 1", 1, 1},
    };
    for (const auto& c : cases) {
        const board_t board = eval_test_board(c.fen);
        material_entry_t material;
        pawn_entry_t pawns;
        material_compute(material, board);
        pawn_compute(pawns, board);
        int scale[2] = {material.scale[WHITE], material.scale[BLACK]};
        apply_draw_scaling(board, material, pawns, scale);
        EXPECT_EQ(scale[WHITE], c.white) << c.fen;
        EXPECT_EQ(scale[BLACK], c.black) << c.fen;
    }
}

TEST_F(EvalFigures, OppositeBishopsAndLazyCut) {
    eval_trace_t trace;
    // One extra pawn with bishops on different colours: 16 halves to 8 (Black's 4 stays).
    evaluate_position_traced(eval_test_board("2b1k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1"), WIDE_ALPHA,
                             WIDE_BETA, 0, trace);
    EXPECT_EQ(trace.scale[WHITE], 8);
    EXPECT_EQ(trace.scale[BLACK], 4);
    evaluate_position_traced(eval_test_board("4kb2/p7/8/8/8/8/PP6/2B1K3 w - - 0 1"), WIDE_ALPHA,
                             WIDE_BETA, 0, trace);
    EXPECT_EQ(trace.scale[WHITE], 16);

    // Three pieces a side (kings counted) never take the cut, whatever the window.
    const board_t few = eval_test_board("r1b1k3/8/8/8/8/8/8/R1B1K3 w - - 0 1");
    EXPECT_EQ(evaluate_position(few, 10000, 10001, 0), eval_full(few));
    EXPECT_EQ(evaluate_position(few, -10001, -10000, 0), eval_full(few));

    // Four a side: a far window returns the lazy score, unscaled and unclamped.
    const board_t many = eval_test_board("rnb1k3/8/8/8/8/8/QQQQQQQQ/QRBNKNBR b - - 0 1");
    const int lazy = evaluate_position_traced(many, -100, 100, 0, trace);
    EXPECT_TRUE(trace.lazy_return);
    EXPECT_EQ(lazy, trace.lazy);
    EXPECT_EQ(eval_full(many), -10260);
    eval_test_setoption("Material", "400");
    eval_caches_clear();
    EXPECT_LT(evaluate_position(many, -100, 100, 0), -29744); // lazy: no clamp
    EXPECT_EQ(eval_full(many), -29744);                       // full: clamped
    eval_test_setoption("Zorvan Lazy Eval", "false");
    EXPECT_EQ(evaluate_position(many, -100, 100, 0), -29744);
}
