// FEN set-up: accepted fields, the board copy, the fatal messages with their character positions,
// the structural checks of board_init_list and the key-history bound.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "board/board.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/move.h"

namespace {

class BoardFen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override { board = std::make_unique<board_t>(); }
    std::unique_ptr<board_t> board;
};

TEST_F(BoardFen, StartPositionLists) {
    board_from_fen(*board, START_FEN);
    const board_t& b = *board;
    EXPECT_TRUE(board_is_ok(b));
    // King first, then decreasing type, equal types in scan order a1..h8.
    const int white[] = {E1, D1, A1, H1, C1, F1, B1, G1, 0};
    for (int i = 0; i < 9; i++) EXPECT_EQ(b.pieces[WHITE][i], white[i]) << i;
    const int black[] = {E8, D8, A8, H8, C8, F8, B8, G8, 0};
    for (int i = 0; i < 9; i++) EXPECT_EQ(b.pieces[BLACK][i], black[i]) << i;
    EXPECT_EQ(b.pawns[WHITE][0], A2);
    EXPECT_EQ(b.pawns[BLACK][7], H7);
    EXPECT_EQ(b.men_count, 32);
    EXPECT_EQ(b.material_sum[WHITE], 8 * 100 + 2 * 325 + 2 * 325 + 2 * 500 + 1000);
    EXPECT_EQ(b.pawn_ranks[WHITE][square_file(E2)], 2);
    EXPECT_EQ(b.pawn_ranks[BLACK][square_file(E7)], 2);
    EXPECT_EQ(b.castle_rights, 15);
    EXPECT_EQ(b.side, WHITE);
    EXPECT_EQ(b.history_size, 0);
}

// board_copy leaves the key history above history_size as it was: along random games, the
// copy into a board of stale bytes must equal the original in every other field and in the
// history below history_size, and both must give the same keys after the next move.
TEST_F(BoardFen, CopyEqualsTheWholeCopyBelowTheHistorySize) {
    auto copy = std::make_unique<board_t>();
    std::mt19937 random(7);
    for (int game = 0; game < 20; game++) {
        board_from_fen(*board, START_FEN);
        for (int ply = 0; ply < 80; ply++) {
            std::memset(static_cast<void*>(copy.get()), 0xA5, sizeof(board_t));
            board_copy(*copy, *board);
            ASSERT_EQ(std::memcmp(copy.get(), board.get(), offsetof(board_t, key_history)), 0);
            for (int i = 0; i < board->history_size; i++)
                ASSERT_EQ(copy->key_history[i], board->key_history[i]) << i;
            ASSERT_TRUE(board_is_ok(*copy));
            move_list_t list;
            list_legal_moves(list, *board);
            if (list.size == 0) break;
            int move = list.move[random() % list.size];
            undo_t undo, copy_undo;
            apply_move(*board, move, undo);
            apply_move(*copy, move, copy_undo);
            ASSERT_EQ(copy->hash_key, board->hash_key);
            ASSERT_EQ(copy->key_history[copy->history_size - 1],
                      board->key_history[board->history_size - 1]);
        }
    }
}

TEST_F(BoardFen, AcceptedFields) {
    struct fen_case_t {
        const char* fen;
        int castle_rights, en_passant, halfmove_clock;
    };
    const fen_case_t cases[] = {
        {"8/8/8/8/8/8/8/K6k w - -", 0, 0, 0},
        {"8/8/8/8/8/8/8/K6k w  - 3 9", 0, 0, 3}, // an empty castling field
        // A right whose king is not at home is dropped.
        {"r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1", 12, 0, 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", 5, 0, 0},
        // After 1. e4 the target survives only with a black pawn beside e4.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, 0, 0},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 15, E3, 0},
        {"4k3/8/8/8/8/8/8/4K3 w - - 17 40", 0, 0, 17},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12x", 0, 0, 12},
    };
    for (const fen_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        board_from_fen(*board, c.fen);
        EXPECT_EQ(board->castle_rights, c.castle_rights);
        EXPECT_EQ(board->en_passant, c.en_passant);
        EXPECT_EQ(board->halfmove_clock, c.halfmove_clock);
        EXPECT_EQ(board->history_size, c.halfmove_clock);
        for (int i = 0; i < c.halfmove_clock; i++) EXPECT_EQ(board->key_history[i], 0u);
        EXPECT_TRUE(board_is_ok(*board));
    }
}

TEST_F(BoardFen, HugeHalfmoveClockIsClamped) {
    board->key_history[KEY_HISTORY_KEPT] = 0x1234;
    board_from_fen(*board, "4k3/8/8/8/8/8/8/4K3 w - - 99999999999999 1");
    EXPECT_EQ(board->halfmove_clock, 100000000);
    EXPECT_EQ(board->history_size, KEY_HISTORY_KEPT);
    EXPECT_EQ(board->key_history[KEY_HISTORY_KEPT], 0x1234u); // nothing written past the bound
    board_from_fen(*board, "4k3/8/8/8/8/8/8/4K3 w - - 5000 1");
    EXPECT_EQ(board->halfmove_clock, 5000);
    EXPECT_EQ(board->history_size, KEY_HISTORY_KEPT);
}

using BoardFenDeathTest = BoardFen;

TEST_F(BoardFenDeathTest, SyntaxErrorsReportTheirPosition) {
    struct bad_case_t {
        const char* fen;
        int pos;
    };
    const bad_case_t cases[] = {
        {"8/8/8/8/8/8/8/K6k w", 19},                                      // string end, no space
        {"rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 18}, // the 9
        {"rnbqkbnr/pppppppp/0/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 18},
        {"rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 16},   // "/" too early
        {"rnbqkbnr/pppppppp/63/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 19}, // runs past h
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNRR w KQkq - 0 1", 43},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1", 44},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w qkQK - 0 1", 47}, // out of order
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w -K - 0 1", 47},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq e3 0 1", 52}, // wrong digit
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq i6 0 1", 51},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq", 50},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq ", 51}, // no en-passant field
        {"", 0},
    };
    for (const bad_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        std::string message =
            "^board_from_fen\\(\\): bad FEN \\(pos=" + std::to_string(c.pos) + "\\)\n$";
        EXPECT_EXIT(board_from_fen(*board, c.fen), ::testing::ExitedWithCode(1), message);
    }
}

TEST_F(BoardFenDeathTest, IllegalPositions) {
    const char* const cases[] = {
        "8/8/8/8/8/8/8/K7 w - - 0 1",                 // no black king
        "k7/8/8/8/8/8/8/KK6 w - - 0 1",               // two white kings
        "k7/8/8/8/8/8/8/K6P w - - 0 1",               // pawn on the first rank
        "k6P/8/8/8/8/8/8/K7 w - - 0 1",               // pawn on the last rank
        "k7/8/8/8/8/P7/PPPPPPPP/K7 w - - 0 1",        // nine pawns
        "k7/8/8/8/8/NNNNNNNN/NNNNNNNN/K7 w - - 0 1",  // 17 pieces with the king
        "k7/8/8/8/8/PPPPPPPP/NNNNNNNN/KN6 w - - 0 1", // 18 men
        "k6R/8/8/8/8/8/8/K7 w - - 0 1",               // the side not to move is in check
        "k7/1K6/8/8/8/8/8/8 w - - 0 1",               // kings side by side
        "4r2k/8/8/8/1b6/3n4/8/4K3 w - - 0 1",         // three checkers
    };
    for (const char* fen : cases) {
        SCOPED_TRACE(fen);
        EXPECT_EXIT(board_from_fen(*board, fen), ::testing::ExitedWithCode(1),
                    "^board_init_list\\(\\): illegal position\n$");
    }
}

TEST_F(BoardFen, SideToMoveInCheckIsAccepted) {
    board_from_fen(*board, "k7/8/8/8/8/8/8/K6r w - - 0 1");
    EXPECT_TRUE(board_is_ok(*board));
    board_from_fen(*board, "4k3/8/8/8/8/3n4/8/4K2r w - - 0 1"); // double check
    EXPECT_TRUE(board_is_ok(*board));
}

TEST_F(BoardFen, TenWhiteBishopsWarnTwice) {
    ::testing::internal::CaptureStdout();
    board_from_fen(*board, "k7/1p6/8/8/8/8/BBBBBBBB/KBB5 w - - 0 1");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "illegal position!\nillegal position!\n");
    EXPECT_EQ(board->kind_count[4], 10);
}

TEST_F(BoardFen, CompactHistoryKeepsWhatTheRepetitionTestSees) {
    board_from_fen(*board, "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    board_t& b = *board;
    for (int i = 0; i < KEY_HISTORY_KEPT + 100; i++) b.key_history[i] = 1000 + i;
    b.history_size = KEY_HISTORY_KEPT + 100;
    b.halfmove_clock = 40;
    board_compact_history(b);
    EXPECT_EQ(b.history_size, 40);
    for (int i = 1; i <= 40; i++)
        EXPECT_EQ(b.key_history[b.history_size - i], uint64_t(1000 + KEY_HISTORY_KEPT + 100 - i));
    // Below the bound nothing moves.
    b.halfmove_clock = 10;
    board_compact_history(b);
    EXPECT_EQ(b.history_size, 40);
    // A clock beyond the bound keeps the most recent KEY_HISTORY_KEPT keys.
    for (int i = 0; i < KEY_HISTORY_SIZE - 1; i++) b.key_history[i] = i;
    b.history_size = KEY_HISTORY_SIZE - 1;
    b.halfmove_clock = 5000;
    board_compact_history(b);
    EXPECT_EQ(b.history_size, KEY_HISTORY_KEPT);
    EXPECT_EQ(b.key_history[KEY_HISTORY_KEPT - 1], uint64_t(KEY_HISTORY_SIZE - 2));
}

} // namespace
