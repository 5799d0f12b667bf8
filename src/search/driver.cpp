#include "search/driver.h"

#include <cstring>

#include "base/options.h"
#include "board/attack.h"
#include "board/legal.h"
#include "book/book.h"
#include "search/control.h"
#include "search/hooks.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/strength.h"
#include "search/tt.h"

namespace {

void best_line_set(best_line_t& b, int move, int value, int bound, int depth,
                   const uint16_t* rest) {
    b.move = move;
    b.value = value;
    b.bound = bound;
    b.depth = depth;
    b.variation[0] = static_cast<uint16_t>(move);
    int i = 0;
    for (; i < HEIGHT_MAX - 2 && rest != nullptr && rest[i] != MOVE_NONE; i++)
        b.variation[i + 1] = rest[i];
    b.variation[i + 1] = MOVE_NONE;
}

// A root move whose value left its window is searched again, from alpha up to a mate. The
// iteration is unsettled now: neither an easy move nor an early stop stands.
int root_research(root_state_t& root, board_t& board, int alpha, int depth, uint16_t* child_pv,
                  int thread) {
    root.unstable = true;
    root.easy = false;
    root.stop_soon = false;
    search_hooks.current_move(thread);
    return -search_full_width(board, -VALUE_MATE, -alpha, depth, 1, child_pv, NODE_PV, thread);
}

// Thread 0's deepening: every MultiPV slot of each iteration, the iteration lines and the stop
// rules of the time budget.
void thread0_deepen(search_thread_t& t) {
    root_state_t& root = t.root;
    search_limits_t& limits = search_limits;

    for (int depth = 1; depth <= DEPTH_MAX; depth++) {
        for (int pv_index = 0; pv_index <= limits.multipv_last; pv_index++) {
            // 1, 2. Slot and iteration.
            t.stats.pv_index = pv_index;
            if (pv_index == 0) search_hooks.iteration_start(depth);
            t.stats.depth = depth;
            root.dropped = false;
            root.unstable = false;

            // 3. The root search on a fresh copy of the position.
            board_copy(t.board, *root_position);
            search_root(root, t.board, depth, depth <= 1, 0);
            search_update_stats(0);

            // 4, 5. Iteration line; thread 0 may be stopped from now on. A weakened search
            // first gives every candidate its first iteration, the least it chooses among.
            if (pv_index == limits.multipv_last) search_hooks.iteration_end(depth);
            const bool candidates_pending =
                search_strength.limited && depth == 1 && pv_index < limits.multipv_last;
            if (!candidates_pending) t.control.started.store(true, std::memory_order_relaxed);

            // 6. A clear best move at depth 1 needs little time.
            if (depth == 1 && root.moves.size >= 2 &&
                root.moves.value[0] >= root.moves.value[1] + 150)
                root.easy = true;

            // 7, 8. Drop state for the stop rules of the next iteration.
            if (depth > 1) {
                root.dropped_before = root.dropped;
                root.dropped = false;
            }
            root.previous_value = t.best[0].value;

            // 9. Stop rules.
            double time = t.stats.time;
            if (limits.depth_limited && pv_index >= limits.multipv_last &&
                depth >= limits.depth_limit)
                root.stop_soon = true;
            if (search_node_limit_reached()) root.stop_soon = true;
            if (limits.time_limited) {
                if (time >= limits.soft_time && !root.dropped_before) root.stop_soon = true;
                if (time >= limits.soft_time * 0.2 && root.easy) root.stop_soon = true;
                if (time >= limits.soft_time * 0.6 && !root.dropped_before && !root.unstable)
                    root.stop_soon = true;
            }

            // 10. End of the search.
            if (candidates_pending) continue;
            if (t.control.stop.load(std::memory_order_relaxed)) return;
            if (root.stop_soon && !limits.infinite.load(std::memory_order_relaxed)) return;
        }
    }
}

// The level's node budget, or the command's own when that is smaller.
void strength_limit_nodes() {
    search_limits_t& limits = search_limits;
    if (limits.node_limited && limits.node_limit <= search_strength.nodes) return;
    limits.node_limited = true;
    limits.node_limit = search_strength.nodes;
    limits.node_base.store(0, std::memory_order_relaxed);
    search_check_schedule(0);
}

// The weakened search's move among its candidates, made thread 0's first line (which
// "bestmove" plays) and shown as the one line of the search.
void strength_play() {
    search_thread_t& t = search_threads[0];
    int values[MULTIPV_MAX];
    int draws[MULTIPV_MAX];
    int count = 0;
    for (int s = 0; s <= search_limits.multipv_last && t.best[s].move != MOVE_NONE; s++) {
        values[count] = t.best[s].value;
        draws[count++] = static_cast<int>(random_below(1024));
    }
    if (count == 0) return;
    const int chosen = strength_choose(search_strength, values, draws, count);
    if (chosen != 0) t.best[0] = t.best[chosen];
    search_hooks.played_line(0);
}

} // namespace

void search_start(const board_t& position) {
    search_thread_t& t0 = search_threads[0];
    root_position = &position;

    // 1, 2. Display table and slots; the ten best-line records bound the MultiPV count.
    search_hooks.search_begins();
    strength_read();
    int multipv = option_get_int("MultiPV");
    if (multipv < 1) multipv = 1;
    if (multipv > MULTIPV_MAX) multipv = MULTIPV_MAX;
    // A weakened search keeps its candidates in the slots; it shows only the move it plays.
    const bool weakened = search_strength.limited;
    if (weakened) multipv = STRENGTH_CANDIDATES;
    search_limits.multipv_last = multipv - 1;
    for (search_thread_t& t : search_threads) t.stats.pv_index = 0;

    // 3. A book move is played without a search, unless the root moves are restricted.
    if (option_get_bool("OwnBook") && !search_limits.infinite.load(std::memory_order_relaxed) &&
        search_limits.searchmoves.size == 0) {
        board_copy(t0.board, position);
        int move = book_choose_move(t0.board);
        if (move != MOVE_NONE) {
            // No search timer runs for a book move: its figures are reported as 0.
            t0.timer.running = false;
            t0.timer.elapsed_real = 0.0;
            t0.timer.elapsed_process = 0.0;
            best_line_set(t0.best[0], move, 1, TT_EXACT, 1, nullptr);
            search_update_best(0);
            // A weakened engine plays the book's move too, and shows it as its one line.
            if (weakened) search_hooks.played_line(0);
            return;
        }
    }

    // 4 - 6. Root moves; one legal move needs no deep search.
    board_copy(t0.board, position);
    list_legal_moves(root_moves, t0.board);
    // A forced move needs no deep search; a move the caller chose to analyse alone does.
    if (root_moves.size <= 1) {
        search_limits.depth_limited = true;
        search_limits.depth_limit = 4;
    }
    if (search_limits.searchmoves.size > 0) root_moves = search_limits.searchmoves;
    if (root_moves.size < search_limits.multipv_last + 1)
        search_limits.multipv_last = root_moves.size - 1;

    // 7. New table date. The search parameters are shared by every thread, so they are read
    // here, once, before any worker runs.
    tt_new_search(tt);
    search_params_read();
    if (weakened) strength_limit_nodes();

    // 8 - 10. Workers, thread 0, then stop the workers and wait for them. A weakened search
    // runs on thread 0 alone, so that the level and not the thread count sets the strength.
    if (!weakened) threads_release();
    search_thread_run(0);
    if (NUM_THREADS > 1 && !weakened) {
        for (int n = 1; n < NUM_THREADS; n++)
            search_threads[n].control.stop.store(true, std::memory_order_relaxed);
        threads_wait_done();
    }
    if (weakened) strength_play();
}

void order_root_moves(move_list_t& list, board_t& board, int thread) {
    // 1. A canonical order (from square, target square, promotion code), whatever the
    // generator's order was.
    for (int i = 0; i < list.size; i++) {
        int move = list.move[i];
        list.value[i] = static_cast<int16_t>(-((move & 4095) * 4 + move_promotion_code(move)));
    }
    move_list_sort(list);
    if (list.size < 2) return;
    // 2. The table move of the root.
    tt_probe_t entry = tt_probe(tt, board.hash_key);
    int hash_move = entry.found ? entry.move : MOVE_NONE;
    // 3. The node ordering at height 0; ties keep the canonical order.
    order_moves(list, board, 0, hash_move, thread);
    // 4. Best first by those values.
    move_list_sort(list);
}

void search_thread_prepare(int thread) {
    search_thread_t& t = search_threads[thread];
    // 2. Own copies of the root list and the position.
    t.root.moves = root_moves;
    board_copy(t.board, *root_position);

    // 3. Timer.
    t.timer.elapsed_real = 0.0;
    t.timer.elapsed_process = 0.0;
    timer_start(t.timer);

    // 4, 5. Ordering tables, quiescence check bound and the starting order of the root list.
    // Razoring's hand-over is dropped too: a search aborted inside that call leaves it set, and
    // the evaluation's options may have changed since.
    for (search_frame_t& frame : t.frames) frame.known_eval_key = 0;
    ordering_tables_reset(thread);
    t.qs_check_bound = 1 - search_params.quiescence_check_plies;
    order_root_moves(t.root.moves, t.board, thread);
}

void search_thread_run(int thread) {
    search_thread_t& t = search_threads[thread];
    // 1. The abort point: search_check throws from any depth; the board copy is simply
    // discarded, since it is recopied before the next iteration.
    try {
        // 2 - 5. Root list, position, timer, ordering tables and the root order.
        search_thread_prepare(thread);

        if (NUM_THREADS == 1 || thread == 0) {
            // 7. Thread 0.
            thread0_deepen(t);
        } else {
            // 6. A worker knows no limit of its own: only its stop flag ends it early.
            for (int depth = 1; depth <= DEPTH_MAX; depth++) {
                t.control.started.store(true, std::memory_order_relaxed);
                t.stats.depth = depth;
                board_copy(t.board, *root_position);
                search_root(t.root, t.board, depth, depth <= 1, thread);
                search_update_stats(thread);
            }
        }
    } catch (const search_abort_t&) { search_update_stats(thread); }
}

int search_root(root_state_t& root, board_t& board, int depth, bool full_window, int thread) {
    search_thread_t& t = search_threads[thread];

    // 1. The root counts as a node but does not run the check itself.
    t.stats.nodes.store(t.stats.nodes.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
    t.control.check_countdown--;

    // 2, 3. Slot 0 revalues every move; later slots keep the values the list was sorted by.
    const int slot = t.stats.pv_index;
    if (slot == 0)
        for (int i = 0; i < root.moves.size; i++) root.moves.value[i] = VALUE_NONE;
    int best = VALUE_NONE;
    int alpha = -VALUE_MATE;

    uint16_t child_pv[HEIGHT_MAX];
    best_line_t& line = t.best[slot];

    // 4. Every root move in order.
    for (int i = 0; i < root.moves.size; i++) {
        const int m = root.moves.move[i];

        // 4.1 Moves that head an earlier slot's line.
        bool taken = false;
        for (int s = 0; s < slot; s++) taken = taken || t.best[s].variation[0] == m;
        if (taken) continue;

        // 4.2, 4.3 Root state and the current-move line.
        root.depth = depth;
        root.move = m;
        root.move_index = i;
        root.move_count = root.moves.size;
        if (thread == 0) {
            search_update_stats(0);
            search_hooks.root_move(m, i);
        }

        // 4.4, 4.5 Child depth.
        bool in_check = side_in_check(board);
        bool single_reply = in_check && root.moves.size == 1;
        move_depth_t next = new_depth_for_move(depth, m, board, single_reply, true, false);
        int new_depth = next.depth;

        // 4.6 - 4.9 Principal-variation windows with re-searches.
        undo_t undo;
        apply_move(board, m, undo);
        // The root hands over the extension only: its children look for checkers themselves.
        t.frames[1].capture_extended = next.capture_extended;
        int v;
        child_pv[0] = MOVE_NONE;
        if (full_window || best == VALUE_NONE) {
            v = -search_full_width(board, -VALUE_MATE, -alpha, new_depth, 1, child_pv, NODE_PV,
                                   thread);
            if (v <= alpha) {
                v = root_research(root, board, -VALUE_MATE, new_depth, child_pv, thread);
                alpha = -VALUE_MATE;
            } else if (v >= VALUE_MATE) {
                v = root_research(root, board, alpha, new_depth, child_pv, thread);
            }
        } else {
            v = -search_full_width(board, -alpha - 1, -alpha, new_depth, 1, child_pv, NODE_CUT,
                                   thread);
            if (v > alpha) v = root_research(root, board, alpha, new_depth, child_pv, thread);
        }
        revert_move(board, m, undo);

        // 4.10 The move's value for the next iteration's order.
        root.moves.value[i] =
            static_cast<int16_t>(v > alpha ? (v < VALUE_MATE ? v : VALUE_MATE) : -VALUE_MATE);

        // 4.11 A new best line.
        if (v > best) {
            if (best == VALUE_NONE || v > alpha) {
                int bound = v > alpha ? (v < VALUE_MATE ? TT_EXACT : TT_LOWER) : TT_UPPER;
                best_line_set(line, m, v, bound, depth, child_pv);
                search_update_best(thread);
            }
            best = v;
            if (v > alpha) {
                if (!full_window) alpha = v;
                if (v >= VALUE_MATE) break;
            }
        }
    }

    // 5 - 7. Order for the next iteration, the line into the table, the slot's value.
    move_list_sort(root.moves);
    if (best > -VALUE_MATE && best < VALUE_MATE) store_pv_moves(line.variation, board, thread);
    return best;
}

void search_update_best(int thread) {
    search_update_stats(thread);
    std::lock_guard<std::mutex> hold(report_lock);
    // A weakened search shows only the line it plays, once it has chosen it (strength_play).
    if (!search_strength.limited) search_hooks.best_line(thread);

    // 6. Thread 0 tracks whether its value fell by 50 or more since the last root search.
    if (thread != 0) return;
    search_thread_t& t = search_threads[0];
    const best_line_t& b = t.best[t.stats.pv_index];
    if (b.depth > 1) {
        if (t.root.previous_value - 50 >= b.value) {
            t.root.dropped = true;
            t.root.easy = false;
            t.root.stop_soon = false;
        } else {
            t.root.dropped = false;
        }
    }
}

void store_pv_moves(const uint16_t* variation, board_t& board, int thread) {
    const int m = variation[0];
    if (m == MOVE_NONE || m == MOVE_NULL) return;
    undo_t undo;
    apply_move(board, m, undo);
    store_pv_moves(variation + 1, board, thread);
    revert_move(board, m, undo);
    tt_store(tt, board.hash_key, m, TT_DEPTH_PV, 0, -VALUE_MATE, thread);
}

int64_t search_bench_position(const char* fen, int depth) {
    static board_t position;
    tt_clear(tt);
    board_from_fen(position, fen);
    search_clear();
    search_limits.depth_limited = true;
    search_limits.depth_limit = depth;
    search_start(position);
    return search_threads[0].stats.nodes.load(std::memory_order_relaxed);
}
