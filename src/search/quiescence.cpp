#include <algorithm>

#include "board/attack.h"
#include "board/legal.h"
#include "board/make.h"
#include "eval/eval.h"
#include "search/control.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"

namespace {

constexpr int PROMOTION_GAIN = 900;

// Moves that delta pruning leaves alone whatever the material: pawns about to promote, queen
// captures, and captures of enemy pawns about to promote.
[[gnu::always_inline]] inline bool move_is_dangerous(int move, const board_t& board) {
    int me = board.side;
    int man = board.cells[move_from(move)];
    int to = move_to(move);
    int victim = board.cells[to];
    if ((man & PAWN_BITS) && (square_rank(to) ^ rank_flip[me]) >= 10) return true;
    if (victim == EMPTY) return false;
    if (piece_type6[victim] == 4) return true;
    return (victim & PAWN_BITS) && (square_rank(to) ^ rank_flip[me]) <= 5;
}

// The most a capture can gain: the victim, or only what survives a recapture when the square
// is covered.
[[gnu::always_inline]] inline int optimistic_value(int move, const board_t& board,
                                                   int delta_value) {
    int to = move_to(move);
    int victim = board.cells[to];
    int value = delta_value;
    if (move_kind(move) == MOVE_EN_PASSANT) {
        value += piece_value[WHITE_PAWN];
    } else if (victim != EMPTY) {
        int v = piece_value[victim];
        if (!square_attacked_by(board, to, board.side ^ 1))
            value += v;
        else
            value += std::max(v / 2, v - piece_value[board.cells[move_from(move)]]);
    }
    if (move_kind(move) == MOVE_PROMOTE) value += PROMOTION_GAIN;
    return value;
}

} // namespace

int search_quiescence(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int thread) {
    search_thread_t& t = search_threads[thread];
    const search_params_t& params = search_params;

    // 1. Bookkeeping.
    pv[0] = MOVE_NONE;
    search_count_node(t, thread, height);

    // 2. Draws by rule.
    if (search_draw_by_rule(board)) return VALUE_DRAW;

    // 3. Recognised draws (no bitbase probe this deep).
    if (board.men_count <= 4 && is_recognized_draw(board, thread)) return VALUE_DRAW;

    // 4. Mate-distance pruning.
    int decided = mate_distance_prune(board, alpha, beta, height);
    if (decided != VALUE_NONE) return decided;

    // 5. Checkers; answering a check does not use up a quiescence ply.
    checkers_t checkers;
    search_find_checkers(checkers, board, t.frames[height]);
    bool in_check = checkers.count > 0;
    if (in_check) depth++;

    // 6. Height limit.
    if (height >= HEIGHT_MAX - 1) return evaluate_position(board, alpha, beta, thread);

    // 7. The window as it came in, for delta pruning's zero-window test.
    int old_alpha = alpha;

    // 8. Stand pat.
    int best_value = VALUE_NONE;
    bool delta_pruning = false;
    int delta_value = 0;
    if (!in_check) {
        // 8.1 A bare king in a corner with every step attacked and no move to make.
        if (board.piece_count[board.side] == 1 && king_cornered_helpless(board, board.side))
            return VALUE_DRAW;
        // 8.2 The static evaluation, reused when the parent handed it over for this window.
        const search_frame_t& frame = t.frames[height];
        int e = frame.known_eval_key == board.hash_key && frame.known_eval_alpha == alpha &&
                        frame.known_eval_beta == beta
                    ? frame.known_eval
                    : evaluate_position(board, alpha, beta, thread);
        best_value = e;
        if (e > alpha) {
            alpha = e;
            if (e >= beta) return e;
        }
        // 8.3 The value a capture must reach to be searched.
        if (params.delta_pruning) {
            delta_pruning = true;
            delta_value = e + params.delta_margin;
        }
    }
    // Delta pruning only at zero-window nodes, where an exact value is not needed.
    delta_pruning = delta_pruning && beta == old_alpha + 1;

    // 9. Moves.
    move_picker_t picker;
    picker_init_qs(picker, board, checkers, depth >= t.qs_check_bound);
    uint16_t child_pv[HEIGHT_MAX];

    // 10. Move loop.
    for (int move; (move = picker_next(picker, thread)) != MOVE_NONE;) {
        // 10.1 Delta pruning.
        bool no_check = false;
        bool check_tested = false;
        if (delta_pruning && !move_is_dangerous(move, board)) {
            check_tested = true;
            no_check = !move_gives_check(move, board);
            if (no_check) {
                int optimistic = optimistic_value(move, board, delta_value);
                if (optimistic <= alpha) {
                    if (optimistic > best_value) {
                        best_value = optimistic;
                        pv[0] = MOVE_NONE;
                    }
                    continue;
                }
            }
        }
        // The child looks for checkers unless told there are none, which costs it more than the
        // test here for an ordinary move. Quiet checks check by construction, and the test of a
        // special move plays it.
        if (!check_tested && move_kind(move) == 0 && picker.filter != FILTER_QS_CHECK)
            no_check = !move_gives_check(move, board);
        // 10.2 Play the move and search the reply.
        undo_t undo;
        apply_move_inline(board, move, undo);
        eval_prefetch(board, thread);
        // The child's frame: only the no-check fact; the quiescence search extends nothing.
        if (no_check) t.frames[height + 1].no_check_key = board.hash_key;
        int v = -search_quiescence(board, -beta, -alpha, depth - 1, height + 1, child_pv, thread);
        revert_move_inline(board, move, undo);
        // 10.3 A better value: the new best line, or the cut-off.
        if (v > best_value) {
            best_value = v;
            pv_join(pv, move, child_pv);
            if (v > alpha) {
                if (v >= beta) return v;
                alpha = v;
            }
        }
    }

    // 11. In check without an evasion: mated.
    return best_value == VALUE_NONE ? height - VALUE_MATE : best_value;
}
