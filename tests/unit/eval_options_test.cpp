// "setoption" of the evaluation weights: each changes what its rule says, the piece-square
// tables are rebuilt at once, and the material and pawn caches deliberately keep old entries.
#include <gtest/gtest.h>

#include <cstdlib>

#include "eval/king.h"
#include "eval_support.h"

namespace {

class EvalOptions : public ::testing::Test {
  protected:
    void SetUp() override { eval_test_init(); }
    void TearDown() override { eval_test_init(); }
};

const char* const LONE_E4 = "4k3/8/8/8/4P3/8/8/4K3 w - - 0 1";
const char* const LONE_D4 = "4k3/8/8/8/3P4/8/8/4K3 w - - 0 1";
const char* const BISHOP_PAIR = "4k3/8/8/8/8/8/8/1BB1K1n1 w - - 0 1";
const char* const ROOK_FOR_PAWNS = "4k3/8/8/8/8/8/1pp5/R3K2b w - - 0 1";
const char* const MIDDLEGAME =
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";

} // namespace

TEST_F(EvalOptions, PawnStructureWeightsEntriesAndTablesButNotTheCache) {
    const board_t before = eval_test_board(LONE_E4);
    pawn_entry_t entry;
    pawn_probe(entry, before, 0); // cached at 100 %
    EXPECT_EQ(entry.opening, -20);

    eval_test_setoption("Pawn Structure", "200");
    pawn_compute(entry, before);
    EXPECT_EQ(entry.opening, -40);
    EXPECT_EQ(entry.endgame, -40);
    EXPECT_EQ(piece_square_table[0][28][0], 50); // pawn on e4: 25 doubled

    // The old entry stays until its slot is overwritten by another pawn structure.
    pawn_probe(entry, before, 0);
    EXPECT_EQ(entry.opening, -20);
    pawn_probe(entry, eval_test_board(LONE_D4), 0);
    EXPECT_EQ(entry.opening, -40);

    // The board keeps the sums it was set up with; a new set-up reads the rebuilt table.
    EXPECT_EQ(eval_test_board(LONE_E4).pst_opening - before.pst_opening, 25);

    eval_test_setoption("Pawn Structure", "0");
    pawn_compute(entry, before);
    EXPECT_EQ(entry.opening, 0);
    EXPECT_EQ(entry.endgame, 0);
    EXPECT_EQ(entry.passed_files[WHITE], 16); // the other fields are still filled
    EXPECT_EQ(entry.single_square[WHITE], 120);
}

TEST_F(EvalOptions, MaterialAndExchangeBonus) {
    material_entry_t entry;
    material_probe(entry, eval_test_board(BISHOP_PAIR), 0);
    EXPECT_EQ(entry.opening, 375);

    eval_test_setoption("Material", "0");
    for (const char* fen : {BISHOP_PAIR, ROOK_FOR_PAWNS, START_FEN}) {
        material_compute(entry, eval_test_board(fen));
        EXPECT_EQ(entry.opening, 0) << fen;
        EXPECT_EQ(entry.endgame, 0) << fen;
    }
    material_probe(entry, eval_test_board(BISHOP_PAIR), 0); // not flushed
    EXPECT_EQ(entry.opening, 375);

    eval_test_setoption("Material", "100");
    eval_test_setoption("Zorvan Exchange Bonus", "50");
    material_compute(entry, eval_test_board(ROOK_FOR_PAWNS));
    EXPECT_EQ(entry.opening, 85); // -140 - 325 + 500 + 50
    EXPECT_EQ(entry.endgame, 55);
}

TEST_F(EvalOptions, PieceSquareAndKingSafetyWeights) {
    eval_test_setoption("King Safety", "200");
    EXPECT_EQ(piece_square_table[10][6][0], 100);   // white king g1
    EXPECT_EQ(piece_square_table[10][60][0], -140); // white king e8
    EXPECT_EQ(piece_square_table[10][6][1], -48);   // endgame unchanged
    const board_t board = eval_test_board("q5rk/1p6/8/8/8/8/4rPPP/6K1 w - - 0 1");
    material_entry_t material;
    material_compute(material, board);
    int opening = 0, endgame = 0;
    score_king_safety(board, material, opening, endgame);
    EXPECT_EQ(opening, -102); // -51 doubled

    eval_test_setoption("King Safety", "100");
    eval_test_setoption("Piece Square Activity", "0");
    for (int s = 0; s < 64; s++) {
        for (int index12 = 2; index12 < 10; index12++) {
            EXPECT_EQ(piece_square_table[index12][s][0], 0);
            EXPECT_EQ(piece_square_table[index12][s][1], 0);
        }
        EXPECT_EQ(piece_square_table[10][s][1], 0);
    }
    EXPECT_EQ(piece_square_table[0][28][0], 25); // pawns and the king's opening remain
    EXPECT_EQ(piece_square_table[10][6][0], 50);
}

TEST_F(EvalOptions, ActivityAndPassedPawnWeights) {
    // Kd7 Pe7 against Ka1 Rh1, and a trapped bishop (a pattern) on a7.
    const board_t board = eval_test_board("8/B2KP3/1p6/8/8/8/8/k6r w - - 0 1");
    eval_trace_t full, without;
    evaluate_position_traced(board, WIDE_ALPHA, WIDE_BETA, 0, full);

    eval_test_setoption("Passed Pawns", "0");
    evaluate_position_traced(board, WIDE_ALPHA, WIDE_BETA, 0, without);
    EXPECT_EQ(without.passed.opening[WHITE], 70); // still computed, no longer added
    EXPECT_EQ(without.pawns.passed_files[WHITE], 16);
    EXPECT_EQ(full.opening - without.opening,
              full.passed.opening[WHITE] - full.passed.opening[BLACK]);
    EXPECT_EQ(full.endgame - without.endgame,
              full.passed.endgame[WHITE] - full.passed.endgame[BLACK]);

    eval_test_setoption("Passed Pawns", "100");
    eval_test_setoption("Piece Activity", "0");
    evaluate_position_traced(board, WIDE_ALPHA, WIDE_BETA, 0, without);
    EXPECT_EQ(without.patterns[0], -100); // patterns are not weighted
    EXPECT_EQ(full.opening - without.opening,
              full.pieces.opening[WHITE] - full.pieces.opening[BLACK]);
    EXPECT_EQ(full.endgame - without.endgame,
              full.pieces.endgame[WHITE] - full.pieces.endgame[BLACK]);
}

TEST_F(EvalOptions, KingSafetyMarginChangesNothing) {
    const char* const fens[] = {START_FEN, MIDDLEGAME, "q5rk/1p6/8/8/8/8/4rPPP/6K1 w - - 0 1"};
    int before[3];
    for (int i = 0; i < 3; i++) before[i] = eval_full(eval_test_board(fens[i]));
    eval_test_setoption("Zorvan King Safety Margin", "500");
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(eval_full(eval_test_board(fens[i])), before[i]) << fens[i];
}

TEST_F(EvalOptions, ShelterPatternSwitch) {
    const board_t board = eval_test_board("r2qk3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    eval_trace_t off, on;
    evaluate_position_traced(board, WIDE_ALPHA, WIDE_BETA, 0, off);
    eval_test_setoption("Zorvan King Safety", "true");
    evaluate_position_traced(board, WIDE_ALPHA, WIDE_BETA, 0, on);
    EXPECT_EQ(off.king_safety.opening[WHITE], -11);
    EXPECT_EQ(on.king_safety.opening[WHITE], 0);
    EXPECT_EQ(on.opening - off.opening, 11);
    EXPECT_EQ(on.endgame, off.endgame);
}

TEST_F(EvalOptions, ExtremeValuesStayWithinTheArithmetic) {
    // Values are stored unchecked; the readers bound them far outside the declared ranges, so
    // no weighted sum overflows (the sanitizer build turns an overflow into a failure).
    const char* const options[] = {"Material",
                                   "Piece Activity",
                                   "King Safety",
                                   "Pawn Structure",
                                   "Piece Square Activity",
                                   "Passed Pawns",
                                   "Zorvan Exchange Bonus",
                                   "Zorvan Lazy Eval Margin"};
    for (const char* value : {"2147483647", "-2147483648", "8388608"}) {
        for (const char* option : options) eval_test_setoption(option, value);
        for (const char* fen : {START_FEN, MIDDLEGAME, ROOK_FOR_PAWNS, BISHOP_PAIR}) {
            const board_t board = eval_test_board(fen);
            const int score = evaluate_position(board, -30000, 30000, 0);
            EXPECT_LT(std::abs(score), 1000000) << fen << " " << value;
        }
        eval_caches_clear();
    }
    EXPECT_EQ(option_get_weight("Material"), percent_to_weight(4000)); // from 8388608
}
