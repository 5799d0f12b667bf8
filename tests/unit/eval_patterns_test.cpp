// score_patterns tests the squares a pattern's bishop or king needs before the rest of the
// pattern; this compares it with every pattern tested in full, over random positions crowded
// onto the squares the patterns look at, where they match far more often than in games.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "eval/pieces.h"
#include "eval_support.h"

namespace {

// Every pattern tested in full, in the order of the rules.
void patterns_in_full(const board_t& board, int& opening, int& endgame) {
    const int* c = board.cells;
    auto both = [&](int value) {
        opening += value;
        endgame += value;
    };
    if ((c[A7] == WHITE_BISHOP && c[B6] == BLACK_PAWN) ||
        (c[B8] == WHITE_BISHOP && c[C7] == BLACK_PAWN))
        both(-100);
    if ((c[H7] == WHITE_BISHOP && c[G6] == BLACK_PAWN) ||
        (c[G8] == WHITE_BISHOP && c[F7] == BLACK_PAWN))
        both(-100);
    if ((c[A2] == BLACK_BISHOP && c[B3] == WHITE_PAWN) ||
        (c[B1] == BLACK_BISHOP && c[C2] == WHITE_PAWN))
        both(100);
    if ((c[H2] == BLACK_BISHOP && c[G3] == WHITE_PAWN) ||
        (c[G1] == BLACK_BISHOP && c[F2] == WHITE_PAWN))
        both(100);
    if (c[A6] == WHITE_BISHOP && c[B5] == BLACK_PAWN) both(-50);
    if (c[H6] == WHITE_BISHOP && c[G5] == BLACK_PAWN) both(-50);
    if (c[A3] == BLACK_BISHOP && c[B4] == WHITE_PAWN) both(50);
    if (c[H3] == BLACK_BISHOP && c[G4] == WHITE_PAWN) both(50);
    if (c[D2] == WHITE_PAWN && c[D3] != EMPTY && c[C1] == WHITE_BISHOP) opening -= 50;
    if (c[E2] == WHITE_PAWN && c[E3] != EMPTY && c[F1] == WHITE_BISHOP) opening -= 50;
    if (c[D7] == BLACK_PAWN && c[D6] != EMPTY && c[C8] == BLACK_BISHOP) opening += 50;
    if (c[E7] == BLACK_PAWN && c[E6] != EMPTY && c[F8] == BLACK_BISHOP) opening += 50;
    if ((c[C1] == WHITE_KING || c[B1] == WHITE_KING) &&
        (c[A1] == WHITE_ROOK || c[A2] == WHITE_ROOK || c[B1] == WHITE_ROOK))
        opening -= 50;
    if ((c[F1] == WHITE_KING || c[G1] == WHITE_KING) &&
        (c[H1] == WHITE_ROOK || c[H2] == WHITE_ROOK || c[G1] == WHITE_ROOK))
        opening -= 50;
    if ((c[C8] == BLACK_KING || c[B8] == BLACK_KING) &&
        (c[A8] == BLACK_ROOK || c[A7] == BLACK_ROOK || c[B8] == BLACK_ROOK))
        opening += 50;
    if ((c[F8] == BLACK_KING || c[G8] == BLACK_KING) &&
        (c[H8] == BLACK_ROOK || c[H7] == BLACK_ROOK || c[G8] == BLACK_ROOK))
        opening += 50;
}

using grid_t = char[8][8]; // [rank][file], 0 for an empty square

// Whether the king (K or k) on the grid stands attacked by a bishop, rook or pawn (the kings
// stay on opposite back ranks, so never next to each other).
bool king_attacked(const grid_t& grid, char king) {
    const bool white = king == 'K';
    int kr = 0, kf = 0;
    for (int r = 0; r < 8; r++)
        for (int f = 0; f < 8; f++)
            if (grid[r][f] == king) kr = r, kf = f;
    const char bishop = white ? 'b' : 'B', rook = white ? 'r' : 'R', pawn = white ? 'p' : 'P';
    const int pawn_row = kr + (white ? 1 : -1);
    for (int df = -1; df <= 1; df += 2)
        if (pawn_row >= 0 && pawn_row < 8 && kf + df >= 0 && kf + df < 8 &&
            grid[pawn_row][kf + df] == pawn)
            return true;
    for (int dr = -1; dr <= 1; dr++)
        for (int df = -1; df <= 1; df++) {
            if (dr == 0 && df == 0) continue;
            const char slider = dr != 0 && df != 0 ? bishop : rook;
            for (int r = kr + dr, f = kf + df; r >= 0 && r < 8 && f >= 0 && f < 8;
                 r += dr, f += df) {
                if (grid[r][f] == 0) continue;
                if (grid[r][f] == slider) return true;
                break;
            }
        }
    return false;
}

// A random legal position: kings on their back ranks, then men on ranks 1-3 and 6-8 and the b
// and g files of ranks 4-5, pawns kept off the first and last ranks, neither king in check.
std::string crowded_fen(std::mt19937& rng) {
    grid_t grid;
    auto pick = [&](int n) { return (int)(rng() % (unsigned)n); };
    do {
        for (auto& row : grid)
            for (char& square : row) square = 0;
        grid[0][pick(8)] = 'K';
        grid[7][pick(8)] = 'k';
        const char men[] = "BBbbRRrrPPPPpppp";
        int pawns[2] = {0, 0}, men_placed[2] = {0, 0}; // White, Black: at most 8 and 15
        for (int n = 10 + pick(12); n > 0; n--) {
            const char man = men[pick(16)];
            const int rank = pick(8);
            const int file = rank == 3 || rank == 4 ? (pick(2) ? 1 : 6) : pick(8);
            const bool black = man >= 'a';
            if (grid[rank][file] != 0 || men_placed[black] == 15) continue;
            if (man == 'P' || man == 'p') {
                if (rank == 0 || rank == 7 || pawns[black] == 8) continue;
                pawns[black]++;
            }
            men_placed[black]++;
            grid[rank][file] = man;
        }
    } while (king_attacked(grid, 'K') || king_attacked(grid, 'k'));
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            if (grid[rank][file] == 0) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty), empty = 0;
            fen += grid[rank][file];
        }
        if (empty) fen += char('0' + empty);
        if (rank > 0) fen += '/';
    }
    return fen + " w - - 0 1";
}

} // namespace

TEST(EvalPatterns, SameAsEveryPatternInFull) {
    eval_test_init();
    std::mt19937 rng(20261221);
    int matched = 0;
    for (int i = 0; i < 20000; i++) {
        const std::string fen = crowded_fen(rng);
        const board_t board = eval_test_board(fen.c_str());
        int opening = 0, endgame = 0, expected_opening = 0, expected_endgame = 0;
        score_patterns(board, opening, endgame);
        patterns_in_full(board, expected_opening, expected_endgame);
        ASSERT_EQ(opening, expected_opening) << fen;
        ASSERT_EQ(endgame, expected_endgame) << fen;
        if (expected_opening != 0 || expected_endgame != 0) matched++;
    }
    EXPECT_GT(matched, 1000); // about one position in eleven matches a pattern
}
