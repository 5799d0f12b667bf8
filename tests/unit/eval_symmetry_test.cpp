// Colour-flip symmetry: a position and its colour-flipped twin must score the same for the side
// to move, and be recognised as drawn alike. A difference points to a sign or mirroring fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/move.h"
#include "board/movegen.h"
#include "eval_support.h"

namespace {

// One object is shared by all the trees and games of a test, so both figures are totals for that
// test, not for a single starting position.
struct symmetry_stats_t {
    int positions = 0;
    int failures = 0;
};

// The twin is set up afresh from text, while the board itself may have been reached through
// apply_move and revert_move, so anything those leave wrong in it can show up as a mismatch too.
void check_flip(const board_t& board, symmetry_stats_t& stats) {
    const std::string flipped_fen = eval_test_flipped_fen(board);
    const board_t flipped = eval_test_board(flipped_fen.c_str());
    stats.positions++;
    const int score = eval_full(board);
    const int flipped_score = eval_full(flipped);
    const bool draw = is_recognized_draw(board, 0);
    const bool flipped_draw = is_recognized_draw(flipped, 0);
    // The counter rises only on a mismatch, because && stops before it otherwise. The first ten
    // are printed; later ones are still counted for the check at the end of the test.
    if ((score != flipped_score || draw != flipped_draw) && stats.failures++ < 10) {
        ADD_FAILURE() << "flip mismatch: " << score << " vs " << flipped_score << " (draw " << draw
                      << " vs " << flipped_draw << ") for " << flipped_fen;
    }
}

// Legal moves by making each pseudo-legal one and testing the mover's king.
std::vector<int> legal_moves(board_t& board) {
    move_list_t list;
    list_all_moves(list, board);
    std::vector<int> moves;
    for (int i = 0; i < list.size; i++) {
        undo_t undo;
        // Read before apply_move, which passes the turn: afterwards board.side is the opponent,
        // the side whose attacks on the mover's king matter.
        const int mover = board.side;
        apply_move(board, list.move[i], undo);
        if (!square_attacked_by(board, board.pieces[mover][0], board.side))
            moves.push_back(list.move[i]);
        // Runs for illegal moves as well, so the caller gets its board back unchanged.
        revert_move(board, list.move[i], undo);
    }
    return moves;
}

void walk_tree(board_t& board, int depth, symmetry_stats_t& stats) {
    // Comes before the depth test so that the leaves are compared too: depth 3 checks the root and
    // the positions after one, two and three plies.
    check_flip(board, stats);
    if (depth == 0) return;
    for (int move : legal_moves(board)) {
        undo_t undo;
        apply_move(board, move, undo);
        walk_tree(board, depth - 1, stats);
        revert_move(board, move, undo);
    }
}

// Random games that prefer captures, so that they run into the small endgames.
void random_game(board_t board, uint64_t seed, symmetry_stats_t& stats) {
    // The board is this function's own copy, so moves are never reverted. The bound ends games
    // that would otherwise shuffle on.
    for (int ply = 0; ply < 400; ply++) {
        check_flip(board, stats);
        std::vector<int> moves = legal_moves(board);
        if (moves.empty() || board.men_count <= 3) return;
        std::vector<int> captures;
        // An en passant capture lands on an empty square, so it is not listed here, though it can
        // still be drawn from moves.
        for (int move : moves)
            if (board.cells[move_to(move)] != EMPTY) captures.push_back(move);
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // The top four bits give 0 to 15, so a capture is forced in 10 of 16 cases when there is
        // one. The pool is never empty, which the remainder below relies on.
        const std::vector<int>& pool = !captures.empty() && (seed >> 60) < 10 ? captures : moves;
        const int move = pool[(seed >> 33) % pool.size()];
        undo_t undo;
        apply_move(board, move, undo);
    }
}

class EvalSymmetry : public ::testing::Test {
  protected:
    void SetUp() override { eval_test_init(); }
};

} // namespace

TEST_F(EvalSymmetry, RichPositionTrees) {
    // Castling both ways, en passant, promotions, trapped-bishop and shelter squares, passers.
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "2b1k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1",
        "B5k1/1p4pp/8/8/8/8/PP4PP/6K1 b - - 0 1",
    };
    symmetry_stats_t stats;
    for (const char* fen : fens) {
        board_t board = eval_test_board(fen);
        walk_tree(board, 3, stats);
    }
    EXPECT_GT(stats.positions, 0);
    EXPECT_EQ(stats.failures, 0) << "of " << stats.positions;
}

TEST_F(EvalSymmetry, SmallEndgameTrees) {
    // Every kind the recognisers and the draw scaling name, near their decisive squares.
    const char* fens[] = {
        "2k5/4r3/2P5/3K4/8/8/8/7R w - - 0 1",   "5b1k/8/8/7P/8/3K4/8/1B6 w - - 0 1",
        "7k/8/8/7P/8/8/8/1B2K3 w - - 0 1",      "2K5/2P5/8/8/8/8/8/q6k b - - 0 1",
        "K7/P7/8/8/8/2k5/8/q7 w - - 0 1",       "8/8/8/1PK5/8/8/7k/7r w - - 0 1",
        "7k/8/8/8/1p6/8/8/3B3K w - - 0 1",      "7k/8/8/8/1p6/8/8/N6K w - - 0 1",
        "k7/P7/8/8/8/8/8/1N2K3 w - - 0 1",      "4k3/4P3/3K4/8/8/8/8/8 w - - 0 1",
        "1k6/8/K7/P7/8/8/8/8 w - - 0 1",        "6k1/8/8/8/7P/8/8/1B2K3 w - - 0 1",
        "8/4k3/8/4P3/8/8/8/4KN1b w - - 0 1",    "8/4k3/8/4P3/8/8/8/4K2n w - - 0 1",
        "2b1k3/p7/8/8/8/8/PP6/2B1K3 w - - 0 1", "6k1/6P1/8/6K1/8/8/8/R7 b - - 0 1",
    };
    symmetry_stats_t stats;
    for (const char* fen : fens) {
        board_t board = eval_test_board(fen);
        // Four plies give each side two moves.
        walk_tree(board, 4, stats);
    }
    EXPECT_GT(stats.positions, 0);
    EXPECT_EQ(stats.failures, 0) << "of " << stats.positions;
}

TEST_F(EvalSymmetry, PerftFileAndRandomGames) {
    const std::vector<std::string> fens = eval_test_perft_fens();
    // An unreadable file yields an empty list, and the loop would then pass with zero failures.
    ASSERT_FALSE(fens.empty()) << "tests/data/perft.epd missing or empty";
    symmetry_stats_t stats;
    uint64_t seed = 12345;
    for (const std::string& fen : fens) {
        board_t board = eval_test_board(fen.c_str());
        walk_tree(board, 2, stats);
        // walk_tree has restored the board, so all four games start from the same root. Each gets
        // its own seed, the first 12345 + 7919 = 20264, and a rerun repeats the same games.
        for (int game = 0; game < 4; game++) random_game(board, seed += 7919, stats);
    }
    EXPECT_EQ(stats.failures, 0) << "of " << stats.positions;
}
