// Invariants over whole move trees of a few rich positions: make then unmake restores every
// meaningful field, the incremental state equals a recount after every make, the generators
// partition the move list, the check tests agree with making the move, and the legality
// shortcuts agree with making every move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"

#include "test_support.h"

namespace {

// The fields of board_t before the key history: everything but the history itself.
constexpr size_t BOARD_PREFIX = offsetof(board_t, key_history);

// Entries behind a list's terminator carry no meaning, so they are compared only up to it.
void expect_restored(const board_t& before, const board_t& after) {
    board_t a, b;
    std::memcpy(&a, &before, BOARD_PREFIX);
    std::memcpy(&b, &after, BOARD_PREFIX);
    for (int c = 0; c < 2; c++) {
        for (int i = a.piece_count[c] + 1; i < 32; i++) a.pieces[c][i] = b.pieces[c][i] = 0;
        for (int i = a.pawn_count[c] + 1; i < 16; i++) a.pawns[c][i] = b.pawns[c][i] = 0;
    }
    const unsigned char* pa = reinterpret_cast<const unsigned char*>(&a);
    const unsigned char* pb = reinterpret_cast<const unsigned char*>(&b);
    size_t first = 0;
    while (first < BOARD_PREFIX && pa[first] == pb[first]) first++;
    ASSERT_EQ(first, BOARD_PREFIX) << "first differing byte of board_t";
    for (int i = 0; i < before.history_size; i++)
        ASSERT_EQ(before.key_history[i], after.key_history[i]);
}

std::vector<int> sorted_moves(const move_list_t& list) {
    std::vector<int> moves(list.move, list.move + list.size);
    std::sort(moves.begin(), moves.end());
    return moves;
}

bool leaves_king_attacked(board_t& board, int move) {
    int me = board.side;
    undo_t undo;
    apply_move(board, move, undo);
    bool attacked = square_attacked_by(board, board.pieces[me][0], me ^ 1);
    revert_move(board, move, undo);
    return attacked;
}

bool gives_check_by_making(board_t& board, int move) {
    int me = board.side;
    undo_t undo;
    apply_move(board, move, undo);
    bool check = square_attacked_by(board, board.pieces[me ^ 1][0], me);
    revert_move(board, move, undo);
    return check;
}

// The checks of one node; returns its legal moves.
void check_node(board_t& board, move_list_t& legal) {
    checkers_t checkers;
    find_checkers(checkers, board);
    ASSERT_EQ(checkers.count > 0, side_in_check(board));

    move_list_t all;
    list_all_moves(all, board);
    if (checkers.count == 0) {
        // Generators: captures, quiet moves, en passant and castles are exactly all moves.
        move_list_t parts;
        parts.size = 0;
        list_captures(parts, board);
        list_quiet_moves(parts, board);
        if (board.en_passant != 0) append_en_passant(parts, board, board.en_passant);
        append_castles(parts, board);
        ASSERT_EQ(sorted_moves(parts), sorted_moves(all));
        // The capture generator reads the occupancy bits, the full one walks the squares: both
        // must give the captures and promotions in one order, the order the picker's ties keep.
        std::vector<int> walked;
        for (int i = 0; i < all.size; i++) {
            const int move = all.move[i];
            if (move_kind(move) == MOVE_PROMOTE ||
                (move_kind(move) == 0 && board.cells[move_to(move)] != EMPTY))
                walked.push_back(move);
        }
        move_list_t captures;
        captures.size = 0;
        list_captures(captures, board);
        ASSERT_EQ(std::vector<int>(captures.move, captures.move + captures.size), walked);

        // Quiet checks are the quiet moves that give check, each once. Both sides are compared
        // after the legality filter: an illegal king step next to the other king "checks" by
        // making, but is no check the generator has to find.
        move_list_t quiet, checks, expected;
        quiet.size = checks.size = expected.size = 0;
        list_quiet_moves(quiet, board);
        list_quiet_checks(checks, board);
        for (int i = 0; i < quiet.size; i++)
            if (gives_check_by_making(board, quiet.move[i]))
                expected.move[expected.size++] = quiet.move[i];
        filter_legal(checks, board);
        filter_legal(expected, board);
        ASSERT_EQ(sorted_moves(checks), sorted_moves(expected));

        legal = all;
        filter_legal(legal, board);
    } else {
        list_evasions(legal, board, checkers, true, false);
        move_list_t pseudo;
        list_evasions(pseudo, board, checkers, false, false);
        filter_legal(pseudo, board);
        ASSERT_EQ(sorted_moves(pseudo), sorted_moves(legal));
        move_list_t scratch;
        ASSERT_EQ(list_evasions(scratch, board, checkers, true, true), legal.size > 0);
        ASSERT_EQ(scratch.size, 0);
    }

    // Legality against making every pseudo-legal move (castling only out of check).
    move_list_t brute;
    brute.size = 0;
    for (int i = 0; i < all.size; i++) {
        int move = all.move[i];
        if (checkers.count > 0 && move_kind(move) == MOVE_CASTLE) continue;
        if (!leaves_king_attacked(board, move))
            brute.move[brute.size++] = static_cast<uint16_t>(move);
    }
    ASSERT_EQ(sorted_moves(legal), sorted_moves(brute));
    ASSERT_EQ(side_is_checkmated(board), checkers.count > 0 && legal.size == 0);

    for (int i = 0; i < legal.size; i++)
        ASSERT_EQ(move_gives_check(legal.move[i], board),
                  gives_check_by_making(board, legal.move[i]));
}

void walk(board_t& board, int depth, long& nodes) {
    move_list_t legal;
    check_node(board, legal);
    if (::testing::Test::HasFatalFailure()) return;
    nodes++;
    if (depth == 0) return;
    auto before = std::make_unique<board_t>();
    std::memcpy(before.get(), &board, sizeof(board_t));
    for (int i = 0; i < legal.size; i++) {
        int move = legal.move[i];
        undo_t undo;
        apply_move(board, move, undo);
        ASSERT_TRUE(board_is_ok(board));
        walk(board, depth - 1, nodes);
        if (::testing::Test::HasFatalFailure()) return;
        revert_move(board, move, undo);
        expect_restored(*before, board);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

class BoardTree : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
};

TEST_F(BoardTree, RichPositions) {
    struct tree_case_t {
        const char* fen;
        int depth;
    };
#if defined(ZORVAN_TEST_SANITIZED)
    constexpr int LIGHTER = 1; // one ply less
#else
    constexpr int LIGHTER = 0;
#endif
    const tree_case_t cases[] = {
        // Castling both ways, pins, en passant.
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 3},
        // Checks along ranks, en passant next to the king.
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", 4},
        // Promotions with and without capture, both colours.
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 3},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 3},
    };
    for (const tree_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        auto board = std::make_unique<board_t>();
        board_from_fen(*board, c.fen);
        long nodes = 0;
        walk(*board, c.depth - LIGHTER, nodes);
        if (HasFatalFailure()) return;
        EXPECT_GT(nodes, 0);
    }
}

// Chess960: castles of every kind along whole trees (positions from play with rights left, and
// kings and rooks where the castles trade or keep squares).
TEST_F(BoardTree, Chess960Positions) {
    chess960_mode_t mode;
#if defined(ZORVAN_TEST_SANITIZED)
    constexpr int DEPTH = 2;
#else
    constexpr int DEPTH = 3;
#endif
    const char* fens[] = {
        "brk1nrqb/6p1/2p1np1p/1p1pp3/p4P2/1P1PQ1PN/P1P1PN1P/BRK1R2B w Bfb - 0 11",
        "1r1k2r1/p6p/8/8/8/8/P6P/1R1K2R1 w GBgb - 0 1",
        "r4rk1/8/8/8/8/8/8/R4RK1 w AFaf - 0 1",
        "rk4r1/8/8/8/8/8/8/RK4R1 b AGag - 0 1",
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    };
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        auto board = std::make_unique<board_t>();
        board_from_fen(*board, fen);
        long nodes = 0;
        walk(*board, DEPTH, nodes);
        if (HasFatalFailure()) return;
        EXPECT_GT(nodes, 0);
    }
}

} // namespace
