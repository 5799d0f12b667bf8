// Position keys against the published values of the book key table, and the incremental keys
// against their meaning.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "board/board.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/move.h"

namespace {

// Checks position keys in two ways: absolute values, for table entries and for positions reached
// by playing moves, and differences, where XORing two keys leaves just the terms a move or a FEN
// field changed. The tables are built once for the suite and each test gets a fresh board. The
// move-driven tests go through play, which restarts from the initial position on every call, so
// nothing carries over from one move sequence to the next.
class BoardKeys : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override { board = std::make_unique<board_t>(); }

    // Plays coordinate moves from the start position, each checked legal first.
    void play(const std::string& moves) {
        board_from_fen(*board, START_FEN);
        std::istringstream in(moves);
        std::string text;
        while (in >> text) {
            int length = 0;
            // The text is resolved against the current board, so each move has to be applied
            // before the next one is read.
            int move = move_from_text(*board, text.c_str(), &length);
            // A failed ASSERT leaves play only: the calling test goes on, with the board as it
            // stood before the refused move.
            ASSERT_TRUE(board_move_is_legal(*board, move)) << text;
            undo_t undo;
            apply_move(*board, move, undo);
        }
    }
    std::unique_ptr<board_t> board;
};

TEST_F(BoardKeys, TellingEntries) {
    EXPECT_EQ(random_keys[0], 0x9D39247E33776D41ull);
    EXPECT_EQ(random_keys[1], 0x2AF7398005AAA5C7ull);
    // Piece-square keys fill 12 * 64 = 768 entries. Castling keys start here, the eight en-passant
    // file keys run from 772 to 779, and 780 is the side-to-move key.
    EXPECT_EQ(random_keys[768], 0x31D71DCE64B2C310ull);
    EXPECT_EQ(random_keys[772], 0x70CC73D90BC26E24ull);
    EXPECT_EQ(random_keys[779], 0x67A34DAC4356550Bull);
    EXPECT_EQ(random_keys[780], 0xF8D626AAAF278509ull);
}

TEST_F(BoardKeys, CheckValues) {
    board_from_fen(*board, START_FEN);
    EXPECT_EQ(board->hash_key, 0x463B96181691FC9Cull);
    play("e2e4");
    EXPECT_EQ(board->hash_key, 0x823C9B50FD114196ull);
    EXPECT_EQ(board->en_passant, 0);
}

TEST_F(BoardKeys, PublishedVectors) {
    std::ifstream in(TEST_DATA_DIR "/key_vectors.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t semicolon = line.find(';');
        ASSERT_NE(semicolon, std::string::npos) << line;
        uint64_t expected = std::stoull(line.substr(semicolon + 1), nullptr, 16);
        play(line.substr(0, semicolon));
        EXPECT_EQ(board->hash_key, expected) << line;
        // Recomputing from the position separates a wrong update in apply_move, where only the
        // first check fails, from a wrong key definition, where both do.
        EXPECT_EQ(position_key_compute(*board), expected) << line;
        cases++;
    }
    EXPECT_EQ(cases, 9); // a truncated file cannot pass
}

TEST_F(BoardKeys, ImpossibleEnPassantTargetLeavesTheKey) {
    board_from_fen(*board, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    uint64_t with_target = board->hash_key;
    board_from_fen(*board, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(board->hash_key, with_target);
    // A possible capture keeps the target and its file key.
    board_from_fen(*board, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    uint64_t real_target = board->hash_key;
    board_from_fen(*board, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    // The positions differ only in the target, so XOR cancels everything else and leaves the
    // e-file key, 772 + 4 = 776.
    EXPECT_EQ(board->hash_key ^ real_target, random_keys[772 + 4]);
}

TEST_F(BoardKeys, DoubleStepBesideAnEnemyPawnAddsTheFileKey) {
    board_from_fen(*board, "4k3/8/8/8/3p4/8/4P3/4K3 w - - 0 1");
    uint64_t before = board->hash_key;
    undo_t undo;
    apply_move(*board, move_make(12, 28), undo); // e2e4
    EXPECT_EQ(board->en_passant, E3);
    // XOR both removes and adds: the pawn leaves e2 (12) and lands on e4 (28), and the turn
    // changes.
    uint64_t expected = before ^ random_keys[780] ^ piece_square_key(0, 12) ^
                        piece_square_key(0, 28) ^ random_keys[772 + 4];
    EXPECT_EQ(board->hash_key, expected);
    EXPECT_TRUE(board_is_ok(*board));
}

TEST_F(BoardKeys, MaterialKeyIgnoresSquares) {
    board_from_fen(*board, "4k3/8/8/3n4/8/8/1P6/4K1R1 w - - 0 1");
    // Saved now because the next set-up overwrites the board. Both positions hold a white rook and
    // pawn and a black knight.
    uint64_t material = board->material_hash, key = board->hash_key, pawns = board->pawn_hash;
    board_from_fen(*board, "4k3/8/8/8/5n2/8/6P1/R3K3 w - - 0 1");
    EXPECT_EQ(board->material_hash, material);
    EXPECT_NE(board->hash_key, key);
    EXPECT_NE(board->pawn_hash, pawns);
}

TEST_F(BoardKeys, KingMoveDropsBothRightsByOneLookup) {
    board_from_fen(*board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    uint64_t before = board->hash_key;
    undo_t undo;
    apply_move(*board, move_make(4, 12), undo); // e1e2
    // White's rights are bits 1 and 2, so 15 becomes 12 and Black's stay.
    EXPECT_EQ(board->castle_rights, 12);
    uint64_t expected = before ^ random_keys[780] ^ piece_square_key(10, 4) ^
                        piece_square_key(10, 12) ^ random_keys[768] ^ random_keys[769];
    EXPECT_EQ(board->hash_key, expected);
}

} // namespace
