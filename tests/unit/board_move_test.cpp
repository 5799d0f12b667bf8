// Move encoding and text, the text-to-move conversion, and the make cases that change lists,
// rights and targets in ways a plain move does not.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"

namespace {

// Exercises the move encoding and the making of moves on a real board: positions are loaded from
// FEN, moves written as text are played, and the board fields are read afterwards. Text is
// converted against the current position, so it has to be parsed after the moves before it were
// made. The shared tables are built once, before a position is loaded.
class BoardMove : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { board_tables_init(); }
    void SetUp() override { board = std::make_unique<board_t>(); }

    int text_move(const char* text) {
        int length = 0;
        return move_from_text(*board, text, &length);
    }
    // Makes a move given as text after checking it is legal.
    void play(const char* text) {
        // An ASSERT leaves only this helper, so an illegal text is reported here and never reaches
        // apply_move, while the calling test goes on.
        int move = text_move(text);
        ASSERT_TRUE(board_move_is_legal(*board, move)) << text;
        undo_t undo;
        apply_move(*board, move, undo);
        ASSERT_TRUE(board_is_ok(*board)) << text;
    }
    std::unique_ptr<board_t> board;
};

// The target square sits in bits 0 to 5 and the source in bits 6 to 11, counted from a1 = 0: 796 =
// 12 * 64 + 28 is e2 to e4. Bits 12 and 13 choose the promotion piece, so 0x8000 gives a knight,
// 0x9000 a bishop and 0xB000 a queen.
TEST_F(BoardMove, EncodingAndText) {
    struct text_case_t {
        int move;
        const char* text;
    };
    const text_case_t cases[] = {{796, "e2e4"},         {48444, "e7e8q"},
                                 {16646, "e1g1"},       {0x8000 | 52 << 6 | 60, "e7e8n"},
                                 {0x9000 | 9, "a1b2b"}, {MOVE_NULL, "null"},
                                 {MOVE_NONE, "a1a1"}};
    for (const text_case_t& c : cases) {
        char buffer[6];
        ASSERT_TRUE(move_to_text(c.move, buffer, 6));
        EXPECT_STREQ(buffer, c.text);
    }
    char small[5] = "xxxx";
    // Five bytes would hold e2e4 and its terminator, yet the call wants room for the longest text,
    // five letters and a terminator, and leaves a smaller buffer untouched.
    EXPECT_FALSE(move_to_text(796, small, 5));
    EXPECT_STREQ(small, "xxxx");
    EXPECT_EQ(promotion_piece_of(48444), WHITE_QUEEN);
    // The code stores no colour; it follows from the squares: 52 to 60 ends on the eighth rank, 12
    // to 4 on the first.
    EXPECT_EQ(promotion_piece_of(0x8000 | 12 << 6 | 4), BLACK_KNIGHT);
}

TEST_F(BoardMove, TextToMove) {
    board_from_fen(*board, "r3k2r/1P6/8/3pP3/8/8/8/R3K2R w KQkq d6 0 1");
    struct from_text_case_t {
        const char* text;
        int move, length;
    };
    // The board decides the kind of move: e1g1 castles because the king is on e1, and e5d6 is en
    // passant because d6 is the target. The length counts the characters used, so trailing text is
    // ignored.
    const from_text_case_t cases[] = {
        {"e1g1", MOVE_CASTLE | 4 << 6 | 6, 4},
        {"e1c1 e8g8", MOVE_CASTLE | 4 << 6 | 2, 4},
        {"e5d6", MOVE_EN_PASSANT | 36 << 6 | 43, 4},
        {"b7a8q", 0xB000 | 49 << 6 | 56, 5},
        {"b7b8n x", 0x8000 | 49 << 6 | 57, 5},
        {"a1a7", 0 << 6 | 48, 4},
        {"e1f1", 4 << 6 | 5, 4},
        {"b7b8Q", MOVE_NONE, 0}, // upper case is not a promotion letter
        {"b7b8k", MOVE_NONE, 0},
        {"e1g", MOVE_NONE, 0},
        {"i1a1", MOVE_NONE, 0},
        {"a9a1", MOVE_NONE, 0},
        {"", MOVE_NONE, 0},
        {"E1G1", MOVE_NONE, 0},
    };
    for (const from_text_case_t& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts at -1 so that a refused text is seen to write 0 rather than leave the length
        // alone.
        int length = -1;
        EXPECT_EQ(move_from_text(*board, c.text, &length), c.move);
        EXPECT_EQ(length, c.length);
    }
}

TEST_F(BoardMove, IllegalTextsAreNotLegalMoves) {
    board_from_fen(*board, START_FEN);
    const char* const texts[] = {"e2e5", "e1e2", "e7e5", "a1a1", "e2e4q", "e1g1", "b1d2"};
    for (const char* text : texts)
        EXPECT_FALSE(board_move_is_legal(*board, text_move(text))) << text;
    EXPECT_TRUE(board_move_is_legal(*board, text_move("g1f3")));
    // A king capture can never be legal, whatever the text says.
    board_from_fen(*board, "4k3/8/8/8/8/8/8/4K2R w K - 0 1");
    EXPECT_FALSE(board_move_is_legal(*board, text_move("e1g1q")));
    EXPECT_TRUE(board_move_is_legal(*board, text_move("e1g1")));
}

TEST_F(BoardMove, EnPassantSurvivalAndCapture) {
    board_from_fen(*board, START_FEN);
    play("e2e4");
    EXPECT_EQ(board->en_passant, 0); // no black pawn beside e4
    play("d7d5");
    EXPECT_EQ(board->en_passant, 0);
    play("e4e5");
    play("f7f5");
    // The white pawn on e5 now stands beside f5 and can capture, so this double step, unlike the
    // earlier two, leaves a target.
    EXPECT_EQ(board->en_passant, F6);
    play("e5f6");
    EXPECT_EQ(board->last_target, F6); // the landing square, not the taken pawn's
    EXPECT_EQ(board->cells[F5], EMPTY);
    EXPECT_EQ(board->pawn_ranks[BLACK][square_file(F5)], 0);
    EXPECT_EQ(board->halfmove_clock, 0);
}

TEST_F(BoardMove, CastlingRightChanges) {
    struct rights_case_t {
        const char* fen;
        const char* move;
        int rights;
    };
    // Rights are 1 and 2 for White's king and queen side, 4 and 8 for Black's. A rook taking a
    // rook on its home square costs both sides a right: a1a8 clears 2 and 8, so 15 becomes 5.
    const rights_case_t cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1g1", 12},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "a1a8", 1 | 4},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "h1h8", 2 | 8}, // the capture on h8
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8c8", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "a8b8", 1 | 2 | 4},
    };
    for (const rights_case_t& c : cases) {
        SCOPED_TRACE(std::string(c.fen) + " " + c.move);
        board_from_fen(*board, c.fen);
        play(c.move);
        EXPECT_EQ(board->castle_rights, c.rights);
    }
    board_from_fen(*board, "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    play("e1g1");
    EXPECT_EQ(board->cells[F1], WHITE_ROOK);
    EXPECT_EQ(board->cells[H1], EMPTY);
    EXPECT_EQ(board->cells[G1], WHITE_KING);
}

TEST_F(BoardMove, PromotedPieceEndsItsTypeGroup) {
    board_from_fen(*board, "4k3/1P6/8/8/8/8/8/1N2K1N1 w - - 0 1");
    play("b7b8n");
    // The list keeps the king first and men of one type together, with 0 behind the last entry.
    // The new knight therefore follows b1 and g1.
    const int expected[] = {E1, B1, G1, B8, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(board->pieces[WHITE][i], expected[i]) << i;
    // A queen goes straight behind the king.
    board_from_fen(*board, "r3k3/1P6/8/8/8/8/8/R3K1N1 w - - 0 1");
    play("b7a8q");
    const int queen_first[] = {E1, A8, A1, G1, 0};
    for (int i = 0; i < 5; i++) EXPECT_EQ(board->pieces[WHITE][i], queen_first[i]) << i;
    EXPECT_EQ(board->pieces[BLACK][1], 0); // the rook was taken before the promotion
    EXPECT_EQ(board->castle_rights, 0);
    EXPECT_EQ(board->last_target, A8);
}

TEST_F(BoardMove, NullMove) {
    // Black's pawn on d4 stands beside e4, so the e3 target is kept and the null move has
    // something to clear and restore.
    board_from_fen(*board, "rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 7 1");
    board_t before = *board;
    null_undo_t saved;
    apply_null_move(*board, saved);
    EXPECT_EQ(board->side, WHITE);
    EXPECT_EQ(board->en_passant, 0);
    EXPECT_EQ(board->halfmove_clock, 0);
    EXPECT_EQ(board->history_size, before.history_size + 1);
    EXPECT_EQ(board->key_history[before.history_size], before.hash_key);
    EXPECT_TRUE(board_is_ok(*board));
    revert_null_move(*board, saved);
    EXPECT_EQ(board->hash_key, before.hash_key);
    EXPECT_EQ(board->en_passant, E3);
    EXPECT_EQ(board->halfmove_clock, 7);
    EXPECT_EQ(board->history_size, before.history_size);
}

TEST_F(BoardMove, ConsistencyCheckSeesEachKindOfDamage) {
    // board_is_ok guards the tree tests, so it must not pass a damaged board.
    void (*const damage[])(board_t&) = {
        [](board_t& b) { b.hash_key ^= 1; },
        [](board_t& b) { b.pawn_hash ^= 1; },
        [](board_t& b) { b.material_hash ^= 1; },
        [](board_t& b) { b.cells[E4] = WHITE_PAWN; },
        [](board_t& b) { b.list_slot[B1] = 3; },
        [](board_t& b) { b.pieces[WHITE][2] = A2; },
        [](board_t& b) { b.kind_count[3]++; },
        [](board_t& b) { b.men_count--; },
        [](board_t& b) { b.material_sum[BLACK] += 100; },
        [](board_t& b) { b.occupied[WHITE] ^= square_bit[E4]; },
        [](board_t& b) { b.pawn_bits[BLACK] ^= square_bit[E7]; },
        [](board_t& b) { b.pawn_ranks[WHITE][square_file(E2)] = 4; },
        [](board_t& b) { b.pst_endgame++; },
        [](board_t& b) { b.en_passant = E3; },
        [](board_t& b) { b.cells[0] = EMPTY; },
    };
    for (size_t i = 0; i < sizeof(damage) / sizeof(damage[0]); i++) {
        // Reloading the position keeps damages from adding up, and the check that it passes first
        // shows that the failure below comes from this one change.
        board_from_fen(*board, START_FEN);
        ASSERT_TRUE(board_is_ok(*board));
        damage[i](*board);
        EXPECT_FALSE(board_is_ok(*board)) << "damage " << i;
    }
}

#ifdef ZORVAN_CHECK_BOARD
TEST_F(BoardMove, CheckedBuildsStopAtAnInconsistentBoard) {
    // Sanitizer builds recount the board after every make and unmake; a damaged sum survives
    // the make (it is carried incrementally), so the check must stop the program there.
    board_from_fen(*board, START_FEN);
    board->pst_opening++;
    undo_t undo;
    // A death test runs the statement in a child process, so the abort does not end the suite. The
    // pattern is a regular expression, hence the escaped parentheses.
    EXPECT_DEATH(apply_move(*board, text_move("e2e4"), undo),
                 "apply_move\\(e2e4\\): the board is inconsistent");
}
#endif

TEST_F(BoardMove, LongGamesStayWithinTheHistory) {
    // Knights shuffling for thousands of plies: the clock runs on, the history stays bounded
    // and the last repetition remains visible four plies back.
    board_from_fen(*board, "4k3/8/8/8/8/8/8/1N2K3 w - - 0 1");
    const char* const cycle[] = {"b1c3", "e8d8", "c3b1", "d8e8"};
    for (int ply = 0; ply < 3 * KEY_HISTORY_SIZE; ply++) {
        play(cycle[ply % 4]);
        board_compact_history(*board);
        ASSERT_LE(board->history_size, KEY_HISTORY_KEPT);
    }
    EXPECT_EQ(board->halfmove_clock, 3 * KEY_HISTORY_SIZE);
    // Entries hold the key from before each move, so four entries from the end is the position one
    // whole cycle ago.
    EXPECT_EQ(board->key_history[board->history_size - 4], board->hash_key);
}

} // namespace
