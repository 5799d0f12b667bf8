// Chess960 castling: the FEN's castling field in both forms GUIs send, the castles of every
// unusual geometry, and their make and unmake.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "test_support.h"

namespace {

// Chess960 for the test's length, standard again after it, whatever the test does.
class BoardChess960 : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override {
        mode = std::make_unique<chess960_mode_t>();
        board = std::make_unique<board_t>();
    }
    void TearDown() override { mode.reset(); }

    // The legal move of that text, or MOVE_NONE.
    int legal_move(const char* text) {
        const int move = move_from_text(*board, text, nullptr);
        return move != MOVE_NONE && board_move_is_legal(*board, move) ? move : MOVE_NONE;
    }
    std::unique_ptr<chess960_mode_t> mode;
    std::unique_ptr<board_t> board;
};

int square_named(const char* name) { return square_make(name[0] - 'a', name[1] - '1'); }

TEST_F(BoardChess960, CastlingFieldsInBothForms) {
    struct field_case_t {
        const char* fen;
        int rights;
        const char* rooks[4]; // each right's rook, "" for none
    };
    const field_case_t cases[] = {
        // The standard position: file letters and X-FEN read the same.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 15, {"h1", "a1", "h8", "a8"}},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 15, {"h1", "a1", "h8", "a8"}},
        // Any order of the letters.
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w ahAH - 0 1", 15, {"h1", "a1", "h8", "a8"}},
        // Rooks on b and g, kings on d: "GBgb" and "KQkq" alike.
        {"1r1k2r1/8/8/8/8/8/8/1R1K2R1 w GBgb - 0 1", 15, {"g1", "b1", "g8", "b8"}},
        {"1r1k2r1/8/8/8/8/8/8/1R1K2R1 w KQkq - 0 1", 15, {"g1", "b1", "g8", "b8"}},
        // Two rooks on one side: K is the outer one, a file letter names the inner one.
        {"4k3/8/8/8/8/8/8/4K1RR w K - 0 1", 1, {"h1", "", "", ""}},
        {"4k3/8/8/8/8/8/8/4K1RR w G - 0 1", 1, {"g1", "", "", ""}},
        // Letters whose men are not in place are dropped: no rook on f1, the king off its
        // first rank, a file on the king itself.
        {"4k3/8/8/8/8/8/8/4K2R w FH - 0 1", 1, {"h1", "", "", ""}},
        {"8/4k3/8/8/8/8/8/R3K2R w HAha - 0 1", 3, {"h1", "a1", "", ""}},
        {"4k3/8/8/8/8/8/8/R3K2R w E - 0 1", 0, {"", "", "", ""}},
        {"4k3/8/8/8/8/8/8/R3K2R w - - 0 1", 0, {"", "", "", ""}},
    };
    for (const field_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        board_from_fen(*board, c.fen);
        ASSERT_EQ(board->castle_rights, c.rights);
        for (int right = 0; right < 4; right++) {
            if (c.rooks[right][0] != '\0') {
                EXPECT_EQ(board->castle_rook_square[right], square_named(c.rooks[right])) << right;
            }
        }
    }
}

// A standard position keeps its key in Chess960: the rights are the same bits with the same
// keys, wherever the rooks were found.
TEST_F(BoardChess960, AStandardPositionHasOneKeyInBothModes) {
    const char* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    board_from_fen(*board, fen);
    const uint64_t key = board->hash_key;
    chess960 = false;
    board_from_fen(*board, fen);
    EXPECT_EQ(board->hash_key, key);
}

TEST_F(BoardChess960, CastlesOfEveryGeometry) {
    struct castle_case_t {
        const char* what;
        const char* fen;
        const char* move; // the king taking its rook
        bool legal;
        const char* king_to;
        const char* rook_to;
        int rights_after;
    };
    const castle_case_t cases[] = {
        {"king and rook side by side, trading squares", "4k3/8/8/8/8/8/8/5KR1 w G - 0 1", "f1g1",
         true, "g1", "f1", 0},
        {"the king on its destination already", "4k3/8/8/8/8/8/8/6KR w H - 0 1", "g1h1", true, "g1",
         "f1", 0},
        {"the rook on its destination already", "4k3/8/8/8/8/8/8/4KR2 w F - 0 1", "e1f1", true,
         "g1", "f1", 0},
        {"the rook on the king's destination", "4k3/8/8/8/8/8/8/4K1R1 w G - 0 1", "e1g1", true,
         "g1", "f1", 0},
        {"queen-side from b1", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1", true, "c1", "d1", 0},
        {"Black's, White's right kept", "1r2k1r1/8/8/8/8/8/8/R3K3 b Agb - 0 1", "e8g8", true, "g8",
         "f8", 2},
        {"a way blocked by the other rook", "4k3/8/8/8/8/8/8/RKR5 w A - 0 1", "b1a1", false, "", "",
         0},
        {"a way blocked by another man", "4k3/8/8/8/8/8/8/R1NK4 w A - 0 1", "d1a1", false, "", "",
         0},
        {"the rook's own way blocked", "3k4/8/8/8/8/8/8/1K1NR3 w E - 0 1", "b1e1", false, "", "",
         0},
        // The rook on c1 shields the king from the rook on a1 until it castles.
        {"attacked only once the rook has gone", "3k4/8/8/8/8/8/8/r1RK4 w C - 0 1", "d1c1", false,
         "", "", 0},
        {"the king standing still, its rook the shield", "4k3/8/8/8/8/8/8/rRK5 w B - 0 1", "c1b1",
         false, "", "", 0},
        {"a square the king passes attacked", "4k3/8/8/8/8/8/5r2/4K2R w H - 0 1", "e1h1", false, "",
         "", 0},
        {"the king in check", "4k3/8/8/8/8/8/4r3/4K2R w H - 0 1", "e1h1", false, "", "", 0},
        // What attacks only the rook's way does not matter.
        {"only the rook's way attacked", "1r2k3/8/8/8/8/8/8/R3K3 w A - 0 1", "e1a1", true, "c1",
         "d1", 0},
    };
    for (const castle_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.fen + " " + c.move);
        board_from_fen(*board, c.fen);
        // Another position set up meanwhile, by the standard rules and with its men elsewhere,
        // changes nothing of this one's castling: each position holds its own.
        chess960 = false;
        auto other = std::make_unique<board_t>();
        board_from_fen(*other, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
        chess960 = true;
        const int move = legal_move(c.move);
        ASSERT_EQ(move != MOVE_NONE, c.legal);
        if (!c.legal) continue;
        ASSERT_EQ(move_kind(move), MOVE_CASTLE);
        char text[8];
        ASSERT_TRUE(move_to_text(move, text, sizeof text));
        EXPECT_STREQ(text, c.move);
        auto before = std::make_unique<board_t>();
        std::memcpy(before.get(), board.get(), sizeof(board_t));
        undo_t undo;
        apply_move(*board, move, undo);
        ASSERT_TRUE(board_is_ok(*board));
        const int me = before->side;
        EXPECT_EQ(board->cells[square_named(c.king_to)], me == WHITE ? WHITE_KING : BLACK_KING);
        EXPECT_EQ(board->cells[square_named(c.rook_to)], me == WHITE ? WHITE_ROOK : BLACK_ROOK);
        EXPECT_EQ(board->castle_rights, c.rights_after);
        revert_move(*board, move, undo);
        EXPECT_EQ(std::memcmp(before.get(), board.get(), offsetof(board_t, key_history)), 0);
    }
}

// A right goes with its rook, taken or moved, and with its king; the other side's stay.
TEST_F(BoardChess960, RightsGoWithTheirMen) {
    struct rights_case_t {
        const char* fen;
        const char* move;
        int rights;
    };
    const rights_case_t cases[] = {
        {"1r2k1r1/8/8/8/8/8/8/rR2K1R1 b GBgb - 0 1", "a1b1", 1 | 4 | 8}, // the b1 rook taken
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "g1g2", 2 | 4 | 8},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1", "e1d1", 4 | 8},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1R1 b GBgb - 0 1", "b8b1", 1 | 4}, // takes and moves
    };
    for (const rights_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        board_from_fen(*board, c.fen);
        const int move = legal_move(c.move);
        ASSERT_NE(move, MOVE_NONE);
        undo_t undo;
        apply_move(*board, move, undo);
        ASSERT_TRUE(board_is_ok(*board));
        EXPECT_EQ(board->castle_rights, c.rights);
    }
}

// The standard position castles as the king taking its rook in Chess960, and a king's
// two-square step is no castle there.
TEST_F(BoardChess960, StandardCastlesAreWrittenAsTheKingTakingItsRook) {
    board_from_fen(*board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_NE(legal_move("e1h1"), MOVE_NONE);
    EXPECT_NE(legal_move("e1a1"), MOVE_NONE);
    EXPECT_EQ(legal_move("e1g1"), MOVE_NONE);
    EXPECT_EQ(legal_move("e1c1"), MOVE_NONE);
}

} // namespace
