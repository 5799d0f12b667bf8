// Exchange values of small exchanges that show each rule of the recapture sequence.
#include <gtest/gtest.h>

#include <memory>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"

namespace {

class BoardSee : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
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

// The threshold form may stop early; over every pseudo-legal move of a few trees it must answer
// as the full value compared with the threshold, around each margin the callers use.
void compare_threshold_form(board_t& board, int depth, long& checked) {
    move_list_t list;
    list_all_moves(list, board);
    const int thresholds[] = {-1100, -326, -325, -101, -100, -1, 0, 1, 100, 325, 900};
    for (int i = 0; i < list.size; i++) {
        int move = list.move[i];
        int value = exchange_value(move, board);
        for (int t : thresholds) {
            ASSERT_EQ(exchange_at_least(move, board, t), value >= t)
                << "move " << move << " value " << value << " threshold " << t;
            checked++;
        }
        // Where capture_is_safe has no shortcut of its own, it is the sign test.
        int kind = move_kind(move);
        int victim = board.cells[move_to(move)];
        bool plain = kind == 0 && (victim == EMPTY ||
                                   piece_value[victim] < piece_value[board.cells[move_from(move)]]);
        bool queening = kind == MOVE_PROMOTE && move_promotion_code(move) == 3 && victim == EMPTY;
        if (plain || queening) {
            ASSERT_EQ(capture_is_safe(move, board), value >= 0) << "move " << move;
        }
    }
    if (depth == 0) return;
    move_list_t legal;
    list_legal_moves(legal, board);
    for (int i = 0; i < legal.size; i++) {
        undo_t undo;
        apply_move(board, legal.move[i], undo);
        compare_threshold_form(board, depth - 1, checked);
        revert_move(board, legal.move[i], undo);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST_F(BoardSee, ThresholdFormAgreesWithValue) {
    const char* fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8",
        "2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PBQ2PPP/R4RK1 w - - 0 12",
    };
    long checked = 0;
    for (const char* fen : fens) {
        SCOPED_TRACE(fen);
        board_from_fen(*board, fen);
        compare_threshold_form(*board, 2, checked);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(checked, 100000);
}

} // namespace
