// Generation order and the generators' edge cases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"

namespace {

class BoardMovegen : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override {
        board = std::make_unique<board_t>();
        list.size = 0;
    }
    board_t& set(const char* fen) {
        board_from_fen(*board, fen);
        list.size = 0;
        return *board;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (int i = 0; i < list.size; i++) {
            char text[8];
            move_to_text(list.move[i], text, sizeof(text));
            out.push_back(text);
        }
        return out;
    }
    std::unique_ptr<board_t> board;
    move_list_t list;
};

using texts_t = std::vector<std::string>;

TEST_F(BoardMovegen, StartPositionOrder) {
    list_all_moves(list, set(START_FEN));
    const texts_t expected = {"b1a3", "b1c3", "g1f3", "g1h3", "a2a3", "a2a4", "b2b3",
                              "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
                              "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4"};
    EXPECT_EQ(texts(), expected);
}

TEST_F(BoardMovegen, SliderRaysNearestFirstAndCaptureAtTheEnd) {
    list_all_moves(list, set("4k3/8/8/8/1p6/8/8/R3K3 w - - 0 1"));
    // King steps first (list order), then the rook: -16 none, -1 none, +1 b1 c1 d1, +16 a2..a8.
    texts_t t = texts();
    texts_t rook(t.begin() + 5, t.end());
    const texts_t expected = {"a1b1", "a1c1", "a1d1", "a1a2", "a1a3",
                              "a1a4", "a1a5", "a1a6", "a1a7", "a1a8"};
    EXPECT_EQ(rook, expected);
    list.size = 0;
    list_captures(list, *board);
    EXPECT_TRUE(list.size == 0);
}

TEST_F(BoardMovegen, PromotionOrder) {
    list_captures(list, set("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1"));
    const texts_t expected = {"b7a8q", "b7a8n", "b7a8r", "b7a8b",
                              "b7b8q", "b7b8n", "b7b8r", "b7b8b"};
    EXPECT_EQ(texts(), expected);
    list.size = 0;
    list_quiet_moves(list, *board);
    for (const std::string& t : texts()) EXPECT_NE(t.substr(0, 2), "b7") << t;
}

TEST_F(BoardMovegen, PawnCapturesTowardsTheLowerFileFirst) {
    list_captures(list, set("4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1"));
    EXPECT_EQ(texts(), (texts_t{"d4c5", "d4e5"}));
    list_captures(list, set("4k3/8/8/3p4/2P1P3/8/8/4K3 b - - 0 1"));
    EXPECT_EQ(texts(), (texts_t{"d5c4", "d5e4"}));
}

TEST_F(BoardMovegen, EnPassantOrder) {
    // After 1. e4 d5 2. e5 f5 the target is f6.
    board_t& b = set("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    append_en_passant(list, b, b.en_passant);
    ASSERT_EQ(list.size, 1);
    EXPECT_EQ(list.move[0], MOVE_EN_PASSANT | 36 << 6 | 45);
    board_t& c = set("rnbqkbnr/ppp1p1pp/8/3pPpP1/8/8/PPPP1P1P/RNBQKBNR w KQkq f6 0 3");
    append_en_passant(list, c, c.en_passant);
    EXPECT_EQ(texts(), (texts_t{"g5f6", "e5f6"}));
}

TEST_F(BoardMovegen, Castles) {
    struct castle_case_t {
        const char* fen;
        texts_t castles;
    };
    const castle_case_t cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", {"e1g1", "e1c1"}},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", {"e8g8", "e8c8"}},
        // A bishop attacking g1 but not f1: generated, then refused by the legality test.
        {"4k3/8/8/8/8/8/7b/4K2R w K - 0 1", {"e1g1"}},
        // A knight attacking f1: not generated.
        {"4k3/8/8/8/8/6n1/8/4K2R w K - 0 1", {}},
        // b1 occupied blocks the long castle, an attacked b1 does not.
        {"4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1", {}},
        {"1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1", {"e1c1"}},
        // A black pawn on e2 covers d1 and f1.
        {"4k3/8/8/8/8/8/4p3/R3K2R w KQ - 0 1", {}},
    };
    for (const castle_case_t& c : cases) {
        SCOPED_TRACE(c.fen);
        append_castles(list, set(c.fen));
        EXPECT_EQ(texts(), c.castles);
    }
    move_list_t legal;
    list_legal_moves(legal, set("4k3/8/8/8/8/8/7b/4K2R w K - 0 1"));
    for (int i = 0; i < legal.size; i++) EXPECT_NE(move_kind(legal.move[i]), MOVE_CASTLE);
}

TEST_F(BoardMovegen, QuietChecksDiscoveredOnceOnly) {
    list_quiet_checks(list, set("4k3/8/8/8/4N3/8/8/4R1K1 w - - 0 1"));
    const texts_t knight = {"e4d2", "e4f2", "e4c3", "e4g3", "e4c5", "e4g5", "e4d6", "e4f6"};
    texts_t t = texts();
    texts_t first(t.begin(), t.begin() + 8);
    EXPECT_EQ(first, knight);
    for (size_t i = 8; i < t.size(); i++) EXPECT_NE(t[i].substr(0, 2), "e4") << t[i];
}

TEST_F(BoardMovegen, QuietChecksByPawns) {
    // Pushes onto the two squares from which a pawn attacks the king, the higher file first.
    list_quiet_checks(list, set("8/8/8/4k3/8/8/3P1P2/4K3 w - - 0 1"));
    EXPECT_EQ(texts(), (texts_t{"f2f4", "d2d4"}));
}

TEST_F(BoardMovegen, AppendingStopsAtTheListCapacity) {
    // A caller's list that is almost full (as a set-up position with many queens could make
    // it): the generators fill it to the capacity and write nothing beyond.
    set(START_FEN);
    list.size = MOVE_LIST_SIZE - 6;
    list_quiet_moves(list, *board);
    EXPECT_EQ(list.size, MOVE_LIST_SIZE);
    set("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    list.size = MOVE_LIST_SIZE - 2; // room for two of the eight promotions
    list_captures(list, *board);
    EXPECT_EQ(list.size, MOVE_LIST_SIZE);
}

} // namespace
