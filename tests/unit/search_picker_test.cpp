#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/attack.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/movegen.h"
#include "board/see.h"
#include "search/picker.h"
#include "search/thread.h"

namespace {

// White Ke1 Qd1 Nc3 against Ke8 Rd5 Pg4 Ph5: two winning captures of the rook (knight first,
// by victim/attacker), one losing capture (Qxg4, the pawn is covered by h5) and quiet moves.
constexpr const char* PICKER_FEN = "4k3/8/8/3r3p/6p1/2N5/8/3QK3 w - - 0 1";

class SearchPicker : public ::testing::Test {
  protected:
    void SetUp() override {
        board_tables_init();
        ordering_tables_reset(0);
        board_from_fen(board, PICKER_FEN);
    }

    int move(const char* text) { return move_from_text(board, text, nullptr); }

    std::string text(int m) {
        char buffer[8];
        move_to_text(m, buffer, sizeof(buffer));
        return buffer;
    }

    // Every move the picker hands out, as text.
    std::vector<std::string> pick_all(int hash_move, int height = 3) {
        checkers_t checkers;
        find_checkers(checkers, board);
        move_picker_t picker;
        picker_init(picker, board, checkers, height, hash_move, 0);
        std::vector<std::string> moves;
        for (int m; (m = picker_next(picker, 0)) != MOVE_NONE;) moves.push_back(text(m));
        EXPECT_EQ(picker_next(picker, 0), MOVE_NONE); // stays exhausted
        return moves;
    }

    std::vector<std::string> legal_moves() {
        move_list_t list;
        list_legal_moves(list, board);
        std::vector<std::string> moves;
        for (int i = 0; i < list.size; i++) moves.push_back(text(list.move[i]));
        return moves;
    }

    // Each legal move exactly once.
    void expect_permutation_of_legal(std::vector<std::string> picked) {
        std::vector<std::string> legal = legal_moves();
        std::sort(picked.begin(), picked.end());
        std::sort(legal.begin(), legal.end());
        EXPECT_EQ(picked, legal);
    }

    board_t board;
};

TEST_F(SearchPicker, StageOrder) {
    search_thread_t& t = search_threads[0];
    t.frames[3].killers[0] = static_cast<uint16_t>(move("e1f2"));
    t.frames[3].killers[1] = static_cast<uint16_t>(move("c3e4"));
    t.history_score[history_slot(move("c3b5"), board)] = 500;
    t.history_score[history_slot(move("d1d2"), board)] = 300;

    std::vector<std::string> picked = pick_all(move("d1a4"));
    std::vector<std::string> head(picked.begin(), picked.begin() + 7);
    std::vector<std::string> expected = {"d1a4", "c3d5", "d1d5", "e1f2", "c3e4", "c3b5", "d1d2"};
    EXPECT_EQ(head, expected);
    EXPECT_EQ(picked.back(), "d1g4"); // the losing capture comes after every quiet move
    expect_permutation_of_legal(picked);
}

TEST_F(SearchPicker, QuietMovesKeepGenerationOrderOnTies) {
    std::vector<std::string> picked = pick_all(MOVE_NONE);
    // No history: the quiet moves come in generation order (king steps -1, +1, +15, +16, +17).
    std::vector<std::string> expected = {"c3d5", "d1d5", "e1f1", "e1e2", "e1f2"};
    EXPECT_EQ(std::vector<std::string>(picked.begin(), picked.begin() + 5), expected);
    expect_permutation_of_legal(picked);
}

TEST_F(SearchPicker, PickerValueIsTheHistoryRatioInTheQuietStage) {
    search_thread_t& t = search_threads[0];
    int slot = history_slot(move("c3b5"), board);
    t.history_success[slot] = 1;
    t.history_tries[slot] = 4;
    t.frames[3].killers[0] = static_cast<uint16_t>(move("e1f2"));
    checkers_t checkers;
    find_checkers(checkers, board);
    move_picker_t picker;
    picker_init(picker, board, checkers, 3, MOVE_NONE, 0);
    for (int m; (m = picker_next(picker, 0)) != MOVE_NONE;) {
        // Untouched counters (1 / 1) and every move outside the quiet stage give 16384.
        std::string s = text(m);
        EXPECT_EQ(picker_history_ratio(picker, 0), s == "c3b5" ? 4096 : 16384) << s;
    }
}

TEST_F(SearchPicker, StaleHashMovesAreSkipped) {
    // No man on c1; a knight cannot reach c5; a king step into the rook's file; a pawn push
    // for a queen; a castling move without the right.
    const char* stale[] = {"c1e3", "c3c5", "e1d2", "d1d3x", "e1g1"};
    for (const char* s : stale) {
        int m = std::string(s) == "d1d3x" ? (move("d1d3") | MOVE_PROMOTE | 0x3000) : move(s);
        std::vector<std::string> picked = pick_all(m);
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(picked.front(), "c3d5") << s;
        expect_permutation_of_legal(picked);
    }
}

TEST_F(SearchPicker, HashMoveNeverTwice) {
    search_thread_t& t = search_threads[0];
    const char* hashes[] = {"d1g4", "c3d5", "e1f2", "c3e4"};
    for (const char* h : hashes) {
        // The hash move is also a killer, so the killer stage must skip it too.
        t.frames[3].killers[0] = static_cast<uint16_t>(move(h));
        t.frames[3].killers[1] = static_cast<uint16_t>(move("c3d5")); // a capture: not a killer
        std::vector<std::string> picked = pick_all(move(h));
        EXPECT_EQ(picked.front(), h);
        expect_permutation_of_legal(picked);
    }
}

TEST_F(SearchPicker, CaptureKillerOnlyInTheCaptureStage) {
    search_thread_t& t = search_threads[0];
    t.frames[3].killers[0] = static_cast<uint16_t>(move("d1g4"));
    std::vector<std::string> picked = pick_all(MOVE_NONE);
    EXPECT_EQ(picked.back(), "d1g4");
    expect_permutation_of_legal(picked);
}

TEST_F(SearchPicker, EvasionsAndSingleReply) {
    board_from_fen(board, "4k3/8/8/8/8/8/3R1PPP/r5K1 w - - 0 1");
    checkers_t checkers;
    find_checkers(checkers, board);
    move_picker_t picker;
    picker_init(picker, board, checkers, 1, MOVE_NONE, 0);
    EXPECT_EQ(picker.list.size, 1);
    EXPECT_EQ(text(picker_next(picker, 0)), "d2d1");
    EXPECT_EQ(picker_next(picker, 0), MOVE_NONE);

    // Checkmated and stalemated: nothing at all.
    const char* none[] = {"4k3/8/8/8/8/8/5PPP/r5K1 w - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"};
    for (const char* fen : none) {
        board_from_fen(board, fen);
        EXPECT_TRUE(pick_all(MOVE_NONE).empty()) << fen;
    }
}

TEST_F(SearchPicker, QuiescenceCapturesThenChecks) {
    checkers_t checkers;
    find_checkers(checkers, board);
    move_picker_t picker;
    picker_init_qs(picker, board, checkers, true);
    std::vector<std::string> picked;
    for (int m; (m = picker_next(picker, 0)) != MOVE_NONE;) {
        // Only winning captures, then quiet checks that do not lose the checking man.
        if (picked.size() >= 2) {
            EXPECT_TRUE(move_is_quiet(m, board)) << text(m);
            EXPECT_TRUE(move_gives_check(m, board)) << text(m);
        }
        picked.push_back(text(m));
    }
    ASSERT_GE(picked.size(), 3u);
    EXPECT_EQ(picked[0], "c3d5");
    EXPECT_EQ(picked[1], "d1d5");
    EXPECT_EQ(std::count(picked.begin(), picked.end(), "d1g4"), 0);
    EXPECT_EQ(std::count(picked.begin(), picked.end(), "d1a4"), 1);
    EXPECT_EQ(std::count(picked.begin(), picked.end(), "d1e2"), 1);

    picker_init_qs(picker, board, checkers, false);
    EXPECT_EQ(text(picker_next(picker, 0)), "c3d5");
    EXPECT_EQ(text(picker_next(picker, 0)), "d1d5");
    EXPECT_EQ(picker_next(picker, 0), MOVE_NONE);
}

TEST_F(SearchPicker, QuiescenceEvasionsCapturesFirst) {
    // The knight on f3 checks; g2xf3 and Qd1xf3 take it, the king may step aside.
    board_from_fen(board, "4k3/8/8/8/8/5n2/6P1/3Q2K1 w - - 0 1");
    checkers_t checkers;
    find_checkers(checkers, board);
    move_picker_t picker;
    picker_init_qs(picker, board, checkers, false);
    std::vector<std::string> picked;
    for (int m; (m = picker_next(picker, 0)) != MOVE_NONE;) picked.push_back(text(m));
    ASSERT_GE(picked.size(), 3u);
    EXPECT_EQ(picked[0], "g2f3"); // pawn takes knight: 1 * 6 - 0 + 5
    EXPECT_EQ(picked[1], "d1f3"); // queen takes knight: 1 * 6 - 4 + 5
    expect_permutation_of_legal(picked);
}

TEST_F(SearchPicker, CaptureOrderValues) {
    struct {
        const char* fen;
        const char* move;
        int value;
    } cases[] = {
        {PICKER_FEN, "c3d5", 22 + 4000},
        {PICKER_FEN, "d1d5", 19 + 4000},
        {PICKER_FEN, "d1g4", 1 - 28000},
        // Promotions: the queen is winning when it survives, the others always lose.
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8q", -1 + 4000},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8n", -4 - 28000},
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7b8r", -2 - 28000},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q", 3 * 6 + 5 + 4000},
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8b", 3 * 6 + 5 - 28000},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 4005},
    };
    for (const auto& c : cases) {
        board_from_fen(board, c.fen);
        EXPECT_EQ(capture_order_value(move(c.move), board), c.value) << c.fen << " " << c.move;
    }
}

TEST(SearchPickerSort, StableDescending) {
    move_list_t list;
    const int values[] = {5, -3, 5, 7, -3, 5, 32766, -32767};
    list.size = 8;
    for (int i = 0; i < 8; i++) {
        list.move[i] = static_cast<uint16_t>(i + 1);
        list.value[i] = static_cast<int16_t>(values[i]);
    }
    move_list_sort(list);
    const int expected[] = {7, 4, 1, 3, 6, 2, 5, 8};
    for (int i = 0; i < 8; i++) EXPECT_EQ(list.move[i], expected[i]) << i;
}

TEST_F(SearchPicker, CutoffBookkeeping) {
    search_thread_t& t = search_threads[0];
    int a = move("c3b5"), b = move("d1d2");
    record_cutoff_move(a, board, 3, 7, 0);
    record_cutoff_move(a, board, 3, 7, 0); // already killer 1: killer 2 stays empty
    EXPECT_EQ(t.frames[7].killers[0], a);
    EXPECT_EQ(t.frames[7].killers[1], 0);
    record_cutoff_move(b, board, 2, 7, 0);
    EXPECT_EQ(t.frames[7].killers[0], b);
    EXPECT_EQ(t.frames[7].killers[1], a);
    EXPECT_EQ(t.history_score[history_slot(a, board)], 18);
    EXPECT_EQ(t.history_score[history_slot(b, board)], 4);

    // Reaching 16384 halves the whole table, rounding up.
    t.history_score[history_slot(a, board)] = 16380;
    record_cutoff_move(a, board, 2, 7, 0);
    EXPECT_EQ(t.history_score[history_slot(a, board)], 8192);
    EXPECT_EQ(t.history_score[history_slot(b, board)], 2);

    int slot = history_slot(a, board);
    t.history_success[slot] = 9000;
    t.history_tries[slot] = 16383;
    record_history_try(a, board, 0);
    EXPECT_EQ(t.history_success[slot], 4500);
    EXPECT_EQ(t.history_tries[slot], 8192);
    record_history_success(a, board, 0);
    EXPECT_EQ(t.history_success[slot], 4501);
    EXPECT_EQ(t.history_tries[slot], 8193);
    EXPECT_EQ(history_ratio(a, board, 0), 4501 * 16384 / 8193);
}

// The ranked capture list against the plain one and the picker's own capture order, and the
// slotted quiet list against the plain one, over the perft positions and every position one move
// away from them.
void expect_ranked_captures_match(const board_t& board) {
    move_list_t list;
    list.size = 0;
    list_captures(list, board);
    int64_t word[MOVE_LIST_SIZE];
    ASSERT_EQ(list_captures_ranked(word, board), list.size);
    for (int i = 0; i < list.size; i++) {
        int move = static_cast<int>(word[i] & 0xFFFF);
        ASSERT_EQ(move, list.move[i]);
        // capture_order_value is the rank offset by the exchange test's bonus or malus.
        int value = capture_order_value(move, board);
        int rank = static_cast<int>(word[i] >> 32);
        EXPECT_EQ(rank, capture_is_safe(move, board) ? value - 4000 : value + 28000);
        // An ordinary capture that the rank alone declares safe is safe.
        if (move_kind(move) == 0 && (rank_takes_no_less >> rank & 1)) {
            EXPECT_TRUE(capture_is_safe(move, board));
        }
    }
}

// The slotted quiet list against the plain one and history_slot.
void expect_slotted_quiets_match(const board_t& board) {
    move_list_t list;
    list.size = 0;
    list_quiet_moves(list, board);
    int64_t word[MOVE_LIST_SIZE];
    ASSERT_EQ(list_quiet_slotted(word, board), list.size);
    for (int i = 0; i < list.size; i++) {
        ASSERT_EQ(word[i] & 0xFFFF, list.move[i]);
        ASSERT_EQ(word[i] >> 16, history_slot(list.move[i], board));
    }
}

TEST(SearchPickerRankedCaptures, SameMovesAndOrderValues) {
    board_tables_init();
    std::ifstream file(TEST_DATA_DIR "/perft.epd");
    ASSERT_TRUE(file.good());
    int positions = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty()) continue;
        board_t board;
        board_from_fen(board, line.substr(0, line.find(';')).c_str());
        expect_ranked_captures_match(board);
        expect_slotted_quiets_match(board);
        move_list_t legal;
        list_legal_moves(legal, board);
        for (int i = 0; i < legal.size; i++) {
            undo_t undo;
            apply_move(board, legal.move[i], undo);
            expect_ranked_captures_match(board);
            expect_slotted_quiets_match(board);
            revert_move(board, legal.move[i], undo);
            positions++;
        }
    }
    EXPECT_GT(positions, 1000);
}

// Perft through the picker: every legal move must come out exactly once, whatever the table
// move and killers are. The killers are the last moves handed out at the same height elsewhere
// in the tree (legal, illegal, or captures here); the table move is, in turn, one of the node's
// own legal moves or the older killer.
int64_t picker_perft(board_t& board, int depth, int height) {
    static unsigned turn = 0;
    search_thread_t& t = search_threads[0];
    checkers_t checkers;
    find_checkers(checkers, board);
    move_picker_t picker;
    int hash_move = t.frames[height].killers[1];
    if (++turn % 2 == 0) {
        move_list_t legal;
        list_legal_moves(legal, board);
        if (legal.size > 0) hash_move = legal.move[turn / 2 % legal.size];
    }
    picker_init(picker, board, checkers, height, hash_move, 0);
    int64_t count = 0;
    int last = MOVE_NONE;
    for (int m; (m = picker_next(picker, 0)) != MOVE_NONE;) {
        last = m;
        if (depth == 1) {
            count++;
            continue;
        }
        undo_t undo;
        apply_move(board, m, undo);
        count += picker_perft(board, depth - 1, height + 1);
        revert_move(board, m, undo);
    }
    if (last != MOVE_NONE && last != t.frames[height].killers[0]) {
        t.frames[height].killers[1] = t.frames[height].killers[0];
        t.frames[height].killers[0] = static_cast<uint16_t>(last);
    }
    return count;
}

TEST(SearchPickerPerft, EveryLegalMoveOnce) {
    board_tables_init();
    ordering_tables_reset(0);
    std::ifstream file(TEST_DATA_DIR "/perft.epd");
    ASSERT_TRUE(file.good());
    int positions = 0;
    for (std::string line; std::getline(file, line);) {
        if (line.empty()) continue;
        std::string fen = line.substr(0, line.find(';'));
        // The deepest count of at most 200000 leaves keeps the whole suite quick.
        int depth = 0;
        int64_t expected = 0;
        std::istringstream fields(line.substr(line.find(';')));
        for (std::string field; std::getline(fields, field, ';');) {
            int d = 0;
            long long n = 0;
            if (std::sscanf(field.c_str(), " D%d %lld", &d, &n) == 2 && n <= 200000) {
                depth = d;
                expected = n;
            }
        }
        if (depth == 0) continue;
        board_t board;
        board_from_fen(board, fen.c_str());
        EXPECT_EQ(picker_perft(board, depth, 1), expected) << fen << " D" << depth;
        positions++;
    }
    EXPECT_EQ(positions, 131);
}

} // namespace
