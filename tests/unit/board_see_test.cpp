// Exchange values of small exchanges that show each rule of the recapture sequence.
#include <gtest/gtest.h>

#include <memory>

#include "board/board.h"
#include "board/move.h"
#include "board/see.h"

namespace {

class BoardSee : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { tables_init(); }
    void SetUp() override { board = std::make_unique<board_t>(); }
    int move_of(const char* text) {
        int length = 0;
        return move_from_text(*board, text, &length);
    }
    std::unique_ptr<board_t> board;
};

TEST_F(BoardSee, ExchangeValues) {
    struct see_case_t {
        const char* fen;
        const char* move;
        int value;
    };
    const see_case_t cases[] = {
        // Pawn takes a pawn that a pawn defends.
        {"4k3/8/2p5/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", 0},
        // Queen takes a pawn that a pawn defends.
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", -900},
        // Rook takes an undefended knight.
        {"4k3/8/8/n7/8/8/8/R3K3 w - - 0 1", "a1a5", 325},
        // The second rook behind the mover joins the exchange: 100 - (500 - 100).
        {"4k3/8/2p5/3p4/8/8/3R4/3RK3 w - - 0 1", "d2d5", -300},
        // The queen behind the bishop counts only once the bishop has gone: 100 - (325 - 100).
        {"4k3/8/8/3p4/4p3/8/2B5/1Q2K3 w - - 0 1", "c2e4", -125},
        // A king walking into an attacked square.
        {"4r2k/8/8/8/8/8/8/4K3 w - - 0 1", "e1e2", -10000},
        // The black pawn's recapture on d1 promotes: 325 - (500 + 900).
        {"7k/8/8/8/8/8/4p3/R2n3K w - - 0 1", "a1d1", -1075},
        // Promotion onto a square a rook defends.
        {"r6k/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", -100},
        // En passant: the taken pawn counts 100.
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 100},
        // A quiet move onto a square a pawn covers.
        {"4k3/8/4p3/8/8/8/8/3RK3 w - - 0 1", "d1d5", -500},
    };
    for (const see_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        board_from_fen(*board, c.fen);
        EXPECT_EQ(exchange_value(move_of(c.move), *board), c.value) << c.move;
    }
}

TEST_F(BoardSee, CaptureIsSafe) {
    struct safe_case_t {
        const char* fen;
        const char* move;
        bool safe;
    };
    const safe_case_t cases[] = {
        {"4k3/8/2p5/3q4/8/8/8/3RK3 w - - 0 1", "d1d5", true},  // a queen, although defended
        {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", "d1d5", false}, // a cheaper, defended man
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", true},   // en passant
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", false},   // under-promotion
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", true},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", true}, // capturing queen promotion
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", "a1a7", true},
    };
    for (const safe_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        board_from_fen(*board, c.fen);
        EXPECT_EQ(capture_is_safe(move_of(c.move), *board), c.safe) << c.move;
    }
}

TEST_F(BoardSee, ListInsertionIsCapped) {
    board_from_fen(*board, "4k3/8/8/8/8/8/8/RNBQK3 w - - 0 1");
    exchange_lists_t lists;
    lists.count[0] = lists.count[1] = 0;
    const int squares[] = {A1, B1, C1, D1};
    for (int i = 0; i < 40; i++) exchange_insert(lists, *board, WHITE, squares[i % 4]);
    EXPECT_EQ(lists.count[WHITE], 15);
    // Still sorted by decreasing code: the last entry is the cheapest man.
    EXPECT_EQ(lists.square[WHITE][14], B1);
    EXPECT_EQ(lists.square[WHITE][0], D1);
}

} // namespace
