#include "search/search.h"

#include <algorithm>

#include "bitbases/bitbases.h"
#include "board/attack.h"
#include "board/legal.h"
#include "board/make.h"
#include "board/see.h"
#include "eval/eval.h"
#include "search/control.h"
#include "search/picker.h"
#include "search/thread.h"
#include "search/tt.h"

namespace {

constexpr int RAZOR_MARGIN = 300;
// Checks and captures losing at most this much keep their ply.
constexpr int EXTENSION_EXCHANGE_LIMIT = -100;

bool is_mate_value(int value) { return value < -VALUE_MATE_BOUND || value > VALUE_MATE_BOUND; }

// Probes at most once along a line: near the horizon for four men, exactly there for five, and
// above it only just after a capture, promotion or pawn move changed the material or pawns.
bool bitbase_probe_wanted(const board_t& board, int height, int iteration_depth) {
    int men = board.men_count;
    int d = 2 * iteration_depth / 3;
    if (men <= 4 && height >= d) return true;
    if (men == 5 && height == d) return true;
    return height < d && (board.last_target != 0 || (board.last_mover & PAWN_BITS) != 0);
}

void store_node(const board_t& board, int best_move, int depth, int height, int best_value,
                int old_alpha, int beta, int thread) {
    int bounds = (best_value > old_alpha ? TT_LOWER : 0) + (best_value < beta ? TT_UPPER : 0);
    tt_store(tt, board.hash_key, best_move, depth, bounds, value_to_tt(best_value, height), thread);
}

// 13. Ordering updates: only quiet moves teach the killers and the history. The test is inline,
// the updates out of line: most nodes have no quiet best move, and then no call is made.
[[gnu::noinline]] void record_ordering(const board_t& board, int best_move, int best_value,
                                       int beta, int depth, int height, const uint16_t* played,
                                       int played_count, int thread) {
    record_cutoff_move(best_move, board, depth, height, thread);
    if (best_value < beta) return;
    for (int i = 0; i + 1 < played_count; i++)
        if (move_is_quiet(played[i], board)) record_history_try(played[i], board, thread);
    record_history_success(best_move, board, thread);
}

[[gnu::always_inline]] inline void update_ordering(const board_t& board, int best_move,
                                                   int best_value, int beta, int depth, int height,
                                                   const uint16_t* played, int played_count,
                                                   int thread) {
    if (best_move == MOVE_NONE || !move_is_quiet(best_move, board)) return;
    record_ordering(board, best_move, best_value, beta, depth, height, played, played_count,
                    thread);
}

// The parent's hand-over to the child it is about to search, on the board after the move.
void frame_enter_child(search_frame_t& child, const move_depth_t& next, const board_t& board) {
    child.capture_extended = next.capture_extended;
    if (next.gives_no_check) child.no_check_key = board.hash_key;
}

} // namespace

void search_find_checkers(checkers_t& checkers, const board_t& board, const search_frame_t& frame) {
    if (frame.no_check_key != board.hash_key) {
        find_checkers(checkers, board);
        return;
    }
    checkers.count = 0;
    checkers.square[0] = 0;
    checkers.dir[0] = 0;
}

void pv_join(uint16_t* pv, int move, const uint16_t* child) {
    pv[0] = static_cast<uint16_t>(move);
    int i = 0;
    for (; i < HEIGHT_MAX - 2 && child[i] != MOVE_NONE; i++) pv[i + 1] = child[i];
    pv[i + 1] = MOVE_NONE;
}

namespace {

// A searched move's value against the node's best so far: the best value and line, the window
// and the best move follow it. True when the move cuts the node off.
inline bool node_improve(int v, int move, const uint16_t* child_pv, uint16_t* pv, int& best_value,
                         int& alpha, int& best_move, int beta) {
    if (v <= best_value) return false;
    best_value = v;
    pv_join(pv, move, child_pv);
    if (v <= alpha) return false;
    alpha = v;
    best_move = move;
    return v >= beta;
}

// A node's static evaluation, made once: evaluate_position depends only on the position and the
// window, so the node's razoring, null-move and futility tests share one call while the window
// stays the one it was made for.
struct node_eval_t {
    int value;
    int alpha;
    int beta;
};

[[gnu::always_inline]] inline int node_evaluate(node_eval_t& e, const board_t& board, int alpha,
                                                int beta, int thread) {
    if (e.value == VALUE_NONE || e.alpha != alpha || e.beta != beta)
        e = node_eval_t{evaluate_position(board, alpha, beta, thread), alpha, beta};
    return e.value;
}

} // namespace

bool search_draw_by_rule(const board_t& board) {
    int clock = board.halfmove_clock;
    if (clock >= 101) return true;
    if (clock == 100) return !side_is_checkmated(board);
    // Only positions since the last irreversible move can repeat, and only with the same side
    // to move; the history bound keeps a short history from being read out of range.
    for (int i = 4; i <= clock && i <= board.history_size; i += 2)
        if (board.key_history[board.history_size - i] == board.hash_key) return true;
    return false;
}

int mate_distance_prune(const board_t& board, int& alpha, int& beta, int height) {
    // Unless mated right here, the side to move cannot be mated before height + 2.
    int lower = height - (VALUE_MATE - 2);
    if (lower > alpha) {
        if (side_is_checkmated(board)) lower = height - VALUE_MATE;
        if (lower > alpha) {
            alpha = lower;
            if (lower >= beta) return lower;
        }
    }
    // Nor can it mate before height + 1.
    int upper = VALUE_MATE - 1 - height;
    if (upper < beta) {
        beta = upper;
        if (upper <= alpha) return upper;
    }
    return VALUE_NONE;
}

bool is_passed_pawn_move(const board_t& board, int move) {
    int man = board.cells[move_from(move)];
    if ((man & PAWN_BITS) == 0) return false;
    int me = (man & WHITE_FLAG) ? WHITE : BLACK;
    int opponent = me ^ 1;
    int to = move_to(move);
    int file = square_file(to);
    int rank = (square_rank(to) ^ rank_flip[me]) - 4; // 0..7 from the mover's side
    // pawn_ranks count from each colour's own first rank, so "ahead" differs by colour.
    int own_ahead = 0xFF & ~((2 << rank) - 1);
    int enemy_ahead = (1 << (7 - rank)) - 1;
    if (board.pawn_ranks[me][file] & own_ahead) return false;
    for (int f = file - 1; f <= file + 1; f++)
        if (board.pawn_ranks[opponent][f] & enemy_ahead) return false;
    return true;
}

namespace {

// new_depth_for_move, always inlined into the move loops: there the result stays in registers
// instead of being packed into one returned word and taken apart again.
[[gnu::always_inline]] inline move_depth_t new_depth_inline(int depth, int move, board_t& board,
                                                            bool single_reply, bool in_pv,
                                                            bool capture_extended) {
    // 1. What the move takes, if anything.
    int target = board.cells[move_to(move)];
    // 2. Taking a piece into a pawn or bare-minor ending decides the game's character.
    if (in_pv && target != EMPTY && (target & PAWN_BITS) == 0) {
        int w = board.piece_count[WHITE];
        int b = board.piece_count[BLACK];
        if (w + b == 3 || (w == 3 && b == 2) || (w == 2 && b == 3)) return {depth, false, false};
    }
    // 3. A forced reply costs nothing.
    if (single_reply) return {depth, false, false};
    // 4. Checks, unless they throw material away outside the principal variation.
    if (move_gives_check(move, board)) {
        if (in_pv || exchange_at_least(move, board, EXTENSION_EXCHANGE_LIMIT))
            return {depth, false, false};
        return {depth - 1, false, false};
    }
    // 5. Outside the principal variation nothing else extends.
    if (!in_pv) return {depth - 1, false, true};
    // 6. A passed pawn's advance.
    if (is_passed_pawn_move(board, move)) return {depth, false, true};
    // 7. Recaptures: extended once, never twice in a row.
    if (target != EMPTY && !capture_extended &&
        exchange_at_least(move, board, EXTENSION_EXCHANGE_LIMIT))
        return {depth, true, true};
    // 8. Every other move uses up its ply.
    return {depth - 1, false, true};
}

} // namespace

move_depth_t new_depth_for_move(int depth, int move, board_t& board, bool single_reply, bool in_pv,
                                bool capture_extended) {
    return new_depth_inline(depth, move, board, single_reply, in_pv, capture_extended);
}

namespace {

// The full-width search at its horizon: the quiescence search, with its bound on the plies
// that try checks set by the node type.
[[gnu::always_inline]] inline int search_horizon(board_t& board, int alpha, int beta, int height,
                                                 uint16_t* pv, int node_type, int thread) {
    int plies = search_params.quiescence_check_plies;
    search_threads[thread].qs_check_bound = node_type == NODE_PV ? -plies : 1 - plies;
    return search_quiescence(board, alpha, beta, 0, height, pv, thread);
}

// A child of the full-width move loop. At the horizon it is the quiescence search straight
// away, without the call into search_full_width's large frame first (most children of the
// last full-width plies).
[[gnu::always_inline]] inline int search_child(board_t& board, int alpha, int beta, int depth,
                                               int height, uint16_t* pv, int node_type,
                                               int thread) {
    if (depth <= 0) return search_horizon(board, alpha, beta, height, pv, node_type, thread);
    return search_full_width(board, alpha, beta, depth, height, pv, node_type, thread);
}

} // namespace

int search_verify(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                  int hash_move, int& best_move, int thread) {
    search_thread_t& t = search_threads[thread];
    // 1. Bookkeeping.
    pv[0] = MOVE_NONE;
    search_count_node(t, thread, height);
    // 2. Moves.
    checkers_t checkers;
    search_find_checkers(checkers, board, t.frames[height]);
    best_move = MOVE_NONE;
    move_picker_t picker;
    picker_init(picker, board, checkers, height, hash_move, thread);
    // 3. A plain reduced search: no draws, table or pruning of its own.
    uint16_t child_pv[HEIGHT_MAX];
    int best_value = VALUE_NONE;
    for (int move; (move = picker_next(picker, thread)) != MOVE_NONE;) {
        move_depth_t next = new_depth_inline(depth, move, board, false, false, false);
        undo_t undo;
        apply_move(board, move, undo);
        if (next.depth > 0) tt_prefetch(tt, board.hash_key);
        frame_enter_child(t.frames[height + 1], next, board);
        int v = -search_full_width(board, -beta, -alpha, next.depth, height + 1, child_pv, NODE_ALL,
                                   thread);
        revert_move(board, move, undo);
        if (node_improve(v, move, child_pv, pv, best_value, alpha, best_move, beta)) return v;
    }
    // 4. No move searched: a draw.
    return best_value == VALUE_NONE ? VALUE_DRAW : best_value;
}

int search_full_width(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int node_type, int thread) {
    search_thread_t& t = search_threads[thread];
    const search_params_t& params = search_params;

    // 1. Horizon.
    if (depth <= 0) return search_horizon(board, alpha, beta, height, pv, node_type, thread);

    // 2. Bookkeeping.
    pv[0] = MOVE_NONE;
    search_count_node(t, thread, height);

    // 3. Draws by rule.
    if (search_draw_by_rule(board)) return VALUE_DRAW;

    // 4. Bitbases and recognised draws.
    if (board.men_count <= 5 && bitbases_available.load(std::memory_order_relaxed) &&
        bitbase_probe_wanted(board, height, t.stats.depth)) {
        int result = bitbase_probe_board(board);
        // Same distance shift as a table value read back at this height.
        if (result != BITBASE_UNKNOWN) return value_from_tt(result, height);
    }
    if (board.men_count <= 4 && is_recognized_draw(board, thread)) return VALUE_DRAW;

    // 5. Mate-distance pruning.
    int decided = mate_distance_prune(board, alpha, beta, height);
    if (decided != VALUE_NONE) return decided;
    int old_alpha = alpha;

    // 6. Transposition table.
    tt_probe_t entry = tt_probe(tt, board.hash_key);
    int hash_move = entry.found ? entry.move : MOVE_NONE;
    if (entry.found && node_type != NODE_PV) {
        bool test_lower = true;
        bool test_upper = true;
        bool usable = entry.depth >= depth;
        // A proven mate stays a mate whatever the depth, on the side its bound proves.
        if (!usable && entry.value < -VALUE_MATE_BOUND && (entry.bounds & TT_UPPER)) {
            usable = true;
            test_lower = false;
        } else if (!usable && entry.value > VALUE_MATE_BOUND && (entry.bounds & TT_LOWER)) {
            usable = true;
            test_upper = false;
        }
        if (usable) {
            int v = value_from_tt(entry.value, height);
            if (entry.bounds == TT_EXACT && test_lower && test_upper) return v;
            if (test_lower && (entry.bounds & TT_LOWER) && v >= beta) return v;
            if (test_upper && (entry.bounds & TT_UPPER) && v <= alpha) return v;
        }
    }

    // 7. Height limit.
    if (height >= HEIGHT_MAX - 1) return evaluate_position(board, alpha, beta, thread);

    // 8. Checkers.
    search_frame_t& frame = t.frames[height];
    checkers_t checkers;
    search_find_checkers(checkers, board, frame);
    bool in_check = checkers.count > 0;

    uint16_t child_pv[HEIGHT_MAX];
    uint16_t played[MOVE_LIST_SIZE];
    int played_count = 0;
    int best_value = VALUE_NONE;
    int best_move = MOVE_NONE;
    bool null_verified = false;
    node_eval_t static_eval = {VALUE_NONE, 0, 0};

    // 9. Null move, or razoring where no null move is tried.
    if (params.null_enabled && depth >= 2) {
        bool try_null = node_type != NODE_PV && !in_check && !is_mate_value(beta) &&
                        board.piece_count[board.side] >= 2;
        if (try_null && params.null_fail_high_only && depth > params.null_reduction + 1 &&
            node_evaluate(static_eval, board, alpha, beta, thread) < beta)
            try_null = false;
        if (try_null) {
            null_undo_t saved;
            apply_null_move(board, saved);
            tt_prefetch(tt, board.hash_key);
            // The side that passed was not in check, so its opponent cannot be either.
            search_frame_t& child = t.frames[height + 1];
            child.capture_extended = false;
            child.no_check_key = board.hash_key;
            int v = -search_full_width(board, -beta, -beta + 1, depth - params.null_reduction - 1,
                                       height + 1, child_pv, -node_type, thread);
            revert_null_move(board, saved);
            if (params.verification_enabled && depth > params.verification_reduction && v >= beta &&
                (!params.verification_endgame_only || few_pieces_left(board))) {
                int move = MOVE_NONE;
                v = search_verify(board, alpha, beta, depth - params.verification_reduction, height,
                                  child_pv, hash_move, move, thread);
                if (v >= beta) {
                    // The verification's variation already starts with its move.
                    best_move = move;
                    int i = 0;
                    for (; child_pv[i] != MOVE_NONE; i++) pv[i] = child_pv[i];
                    pv[i] = MOVE_NONE;
                    played[0] = static_cast<uint16_t>(move);
                    played_count = 1;
                    best_value = v;
                    null_verified = true;
                }
            } else if (v >= beta) {
                // A null move never proves a mate.
                best_value = std::min(v, VALUE_MATE_BOUND);
                store_node(board, MOVE_NONE, depth, height, best_value, old_alpha, beta, thread);
                return best_value;
            }
        }
    } else if (node_type != NODE_PV && depth <= 3) {
        int e = node_evaluate(static_eval, board, alpha, beta, thread);
        if (e < beta - RAZOR_MARGIN) {
            search_frame_t& own = t.frames[height];
            own.known_eval_key = board.hash_key;
            own.known_eval_alpha = alpha;
            own.known_eval_beta = beta;
            own.known_eval = e;
            int v = search_quiescence(board, alpha, beta, 0, height, pv, thread);
            own.known_eval_key = 0;
            if (v < beta) return v;
        }
    }

    if (!null_verified) {
        // 10. Internal iterative deepening finds a first move for a PV node the table missed.
        // It searches this node's own frame as a node reached by an ordinary move.
        if (depth >= 3 && node_type == NODE_PV && hash_move == MOVE_NONE) {
            int d = std::min(depth - 2, depth / 2);
            bool capture_extended = frame.capture_extended;
            frame.capture_extended = false;
            int v = search_full_width(board, alpha, beta, d, height, child_pv, NODE_PV, thread);
            if (v <= alpha)
                search_full_width(board, -VALUE_MATE, beta, d, height, child_pv, NODE_PV, thread);
            frame.capture_extended = capture_extended;
            hash_move = child_pv[0];
        }

        // 11. Move loop set-up.
        move_picker_t picker;
        picker_init(picker, board, checkers, height, hash_move, thread);
        bool single_reply = in_check && picker.list.size == 1;
        if (in_check && picker.list.size == 0) return height - VALUE_MATE;
        bool futility_known = false;
        int futility_value = 0;
        bool capture_phase = true;
        int me = board.side;
        int T = params.history_threshold;
        // Fixed for the node: one division instead of one per move.
        int history_limit = depth <= 6 ? (2 * T) / (depth + depth % 2) : 0;

        // 12. Move loop.
        for (int move; (move = picker_next(picker, thread)) != MOVE_NONE;) {
            // 12.1 The child's depth: extended, kept or one ply less.
            move_depth_t next = new_depth_inline(depth, move, board, single_reply,
                                                 node_type == NODE_PV, frame.capture_extended);
            int new_depth = next.depth;
            // 12.3 Pruning and reduction, never for evasions or extended moves.
            bool reduced = false;
            if (!in_check && new_depth < depth) {
                int to = move_to(move);
                int from = move_from(move);
                int man = board.cells[from];
                // Only pawn moves can be passed-pawn moves, and every test below asks last.
                bool passed = (man & PAWN_BITS) != 0 && is_passed_pawn_move(board, move);
                // 12.3.1 History pruning: late quiet moves that rarely cut.
                if (node_type != NODE_PV && depth <= 6 && played_count >= depth + 1 &&
                    picker_history_below(picker, history_limit, thread) && !passed)
                    continue;
                // 12.3.2 Futility pruning of quiet moves that cannot lift the evaluation to alpha.
                if (params.futility_pruning && node_type != NODE_PV && depth <= 5 &&
                    move_kind(move) != MOVE_PROMOTE && move_kind(move) != MOVE_EN_PASSANT &&
                    board.cells[to] == EMPTY && !passed) {
                    if (!futility_known) {
                        int margin = depth == 1
                                         ? params.futility_margin
                                         : (depth % 2) * 100 + params.extended_futility_margin;
                        futility_value =
                            node_evaluate(static_eval, board, alpha, beta, thread) + margin;
                        futility_known = true;
                    }
                    if (futility_value <= alpha) {
                        if (futility_value > best_value) {
                            best_value = futility_value;
                            pv[0] = MOVE_NONE;
                        }
                        continue;
                    }
                }
                // 12.3.3 Late-move reduction; the first captures keep their depth.
                if (params.history_pruning && played_count >= 3 && depth >= 3 && !passed) {
                    bool capture = !move_is_quiet(move, board);
                    if (!(capture_phase && capture)) {
                        if (!capture) capture_phase = false;
                        int reduction = 0;
                        if (node_type != NODE_PV || played_count >= 6) reduction = 1;
                        // A man put en prise without any cover loses another ply. A man that
                        // attacks its target from where it stands covers it itself (pieces and
                        // pawn captures): only pawn pushes and castling need the attack tests.
                        if (!piece_attacks(board, man, from, to) &&
                            square_attacked_by(board, to, me ^ 1) &&
                            !square_attacked_by(board, to, me) && !capture_is_safe(move, board))
                            reduction++;
                        new_depth -= reduction;
                        reduced = reduction > 0;
                    }
                }
            }

            // 12.4 Search: principal-variation scheme with null windows after the first move.
            undo_t undo;
            apply_move_inline(board, move, undo);
            eval_prefetch(board, thread);
            // Only full-width nodes read the table; the quiescence search does not.
            if (new_depth > 0) tt_prefetch(tt, board.hash_key);
            frame_enter_child(t.frames[height + 1], next, board);
            int v;
            if (node_type == NODE_PV) {
                if (best_value == VALUE_NONE) {
                    v = -search_child(board, -beta, -alpha, new_depth, height + 1, child_pv,
                                      NODE_PV, thread);
                } else {
                    v = -search_child(board, -alpha - 1, -alpha, new_depth, height + 1, child_pv,
                                      NODE_CUT, thread);
                    if (v > alpha)
                        v = -search_child(board, -beta, -alpha, new_depth, height + 1, child_pv,
                                          NODE_PV, thread);
                }
            } else {
                v = -search_child(board, -beta, -alpha, new_depth, height + 1, child_pv, -node_type,
                                  thread);
            }
            // A reduced move that fails high gets back one ply only.
            if (reduced && v >= beta)
                v = -search_child(board, -beta, -alpha, new_depth + 1, height + 1, child_pv,
                                  -node_type, thread);
            revert_move_inline(board, move, undo);
            played[played_count++] = static_cast<uint16_t>(move);

            // 12.5 A better value: the new best line, or the cut-off.
            if (node_improve(v, move, child_pv, pv, best_value, alpha, best_move, beta)) break;
            // 12.6 A cut node that did not cut on its first move behaves as an all node.
            if (node_type == NODE_CUT) node_type = NODE_ALL;
        }
        if (best_value == VALUE_NONE) return in_check ? height - VALUE_MATE : VALUE_DRAW;
    }

    // 13. Ordering updates.
    update_ordering(board, best_move, best_value, beta, depth, height, played, played_count,
                    thread);
    // 14. Table store.
    store_node(board, best_move, depth, height, best_value, old_alpha, beta, thread);
    return best_value;
}
