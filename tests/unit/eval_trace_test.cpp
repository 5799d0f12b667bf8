// The traced evaluation, which the evaluate tool and the figure tests read, is the search's
// evaluation: the same score from the same caches, whichever of the two filled them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/legal.h"
#include "eval/params.h"
#include "eval_support.h"

namespace {

class EvalTrace : public ::testing::Test {
  protected:
    void SetUp() override { eval_test_init(); }
};

struct trace_position_t {
    board_t board;
    std::string name; // the root's FEN, and the move index for a child
};

// The perft positions and their children, and small endgames that end in a recognised draw.
std::vector<trace_position_t> trace_positions() {
    std::vector<std::string> fens = eval_test_perft_fens();
    for (const char* fen : {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", "q3k3/8/8/8/8/8/8/Q3K3 b - - 0 1",
                            "2k5/4r3/2P5/3K4/8/8/8/7R w - - 0 1"})
        fens.push_back(fen);
    std::vector<trace_position_t> positions;
    for (const std::string& fen : fens) {
        board_t board = eval_test_board(fen.c_str());
        positions.push_back({board, fen});
        move_list_t list;
        list_legal_moves(list, board);
        for (int i = 0; i < list.size; i++) {
            undo_t undo;
            apply_move(board, list.move[i], undo);
            positions.push_back({board, fen + ", move " + std::to_string(i)});
            revert_move(board, list.move[i], undo);
        }
    }
    return positions;
}

// A wide window, and windows that the lazy cut leaves from above and from below.
constexpr int windows[][2] = {{WIDE_ALPHA, WIDE_BETA}, {-30, 30}, {400, 401}, {-401, -400}};

struct trace_counts_t {
    int draw_returns = 0;
    int lazy_returns = 0;
    int full_returns = 0;
    int wide_activity = 0; // activity sums too wide for the cache's 16-bit fields
};

// Both calls on every position and window, the traced one first or second: on a position seen
// for the first time the first call finds the caches cold and fills them for the second.
void check_agreement(const std::vector<trace_position_t>& positions, bool traced_first,
                     trace_counts_t& counts) {
    eval_caches_clear();
    int failures = 0;
    for (const trace_position_t& position : positions) {
        const board_t& board = position.board;
        for (const auto& window : windows) {
            eval_trace_t trace;
            int searched = 0, traced = 0;
            if (!traced_first) searched = evaluate_position(board, window[0], window[1], 0);
            traced = evaluate_position_traced(board, window[0], window[1], 0, trace);
            if (traced_first) searched = evaluate_position(board, window[0], window[1], 0);
            bool ok = searched == traced && trace.final_score == traced;
            if (trace.draw_return) {
                counts.draw_returns++;
            } else if (trace.lazy_return) {
                counts.lazy_returns++;
            } else {
                // The activity entry the score used, whoever computed it, is the weighted sum
                // of the figures computed afresh.
                counts.full_returns++;
                const side_sums_t& p = trace.pieces;
                const side_sums_t& k = trace.king_safety;
                const int piece_weight = eval_params.piece_weight;
                const int opening =
                    (p.opening[WHITE] - p.opening[BLACK]) * piece_weight / 256 +
                    (k.opening[WHITE] - k.opening[BLACK]) * eval_params.king_weight / 256;
                const int endgame = (p.endgame[WHITE] - p.endgame[BLACK]) * piece_weight / 256;
                ok = ok && trace.activity[0] == opening && trace.activity[1] == endgame;
                if (opening != static_cast<int16_t>(opening) ||
                    endgame != static_cast<int16_t>(endgame))
                    counts.wide_activity++;
            }
            if (!ok && failures++ < 10)
                ADD_FAILURE() << position.name << ", window " << window[0] << " " << window[1]
                              << ": search " << searched << ", traced " << traced << " (final "
                              << trace.final_score << ", activity " << trace.activity[0] << " "
                              << trace.activity[1] << ")";
        }
    }
}

} // namespace

TEST_F(EvalTrace, AgreesWithTheSearchColdAndWarm) {
    const std::vector<trace_position_t> positions = trace_positions();
    ASSERT_GT(positions.size(), 1000u);
    trace_counts_t counts;
    check_agreement(positions, true, counts);
    check_agreement(positions, false, counts);
    EXPECT_GT(counts.draw_returns, 0);
    EXPECT_GT(counts.lazy_returns, 0);
    EXPECT_GT(counts.full_returns, 0);
}

// Weights far beyond any option's make activity sums wider than the cache's 16-bit fields:
// such positions are evaluated afresh every time, never from a cut-down entry.
TEST_F(EvalTrace, AgreesWhereTheSumsAreTooWideToCache) {
    const std::vector<trace_position_t> positions = trace_positions();
    for (int weight : {256 * 400, -256 * 400}) {
        SCOPED_TRACE(weight);
        eval_params.piece_weight = weight;
        eval_params.king_weight = weight;
        trace_counts_t counts;
        check_agreement(positions, true, counts);
        check_agreement(positions, false, counts);
        EXPECT_GT(counts.wide_activity, 0);
        EXPECT_LT(counts.wide_activity, counts.full_returns);
    }
    eval_params_read();
}
