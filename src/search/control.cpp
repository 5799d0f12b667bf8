// search_check: the periodic look at the clock, the limits, the input and the stop flags that
// every search thread makes every CHECK_INTERVAL of its nodes. Thread 0 is also the command
// loop: the commands that arrive during a search go to the loop's own one-line handler, which
// the loop installed among the search's hooks.
#include "search/control.h"

#include "search/hooks.h"
#include "search/thread.h"

void search_check(int thread) {
    // Workers obey their stop flag and a node limit: thread 0 alone watches the clock and the
    // input.
    if constexpr (NUM_THREADS > 1) {
        if (thread != 0) {
            if (search_threads[thread].control.stop.load(std::memory_order_relaxed))
                throw search_abort_t{};
            // At a node limit a worker stops by itself: thread 0 may be off its core for a
            // while, and the workers would search on past the limit until it looks again.
            if (search_limits.node_limited) {
                if (search_node_limit_reached()) throw search_abort_t{};
                search_check_schedule(thread);
            }
            return;
        }
    }
    search_thread_t& t = search_threads[0];

    root_state_t& root = t.root;
    const search_limits_t& limits = search_limits;

    // 1. Thread 0's time for the rules below, and the progress lines.
    search_update_stats(0);
    search_hooks.progress(0);

    // 2. Commands that have arrived, in order, until one of them stops the search. Only the
    // command loop's hooks read any: a search started by a tool or a test reads no input.
    if (!t.control.stop.load(std::memory_order_relaxed)) {
        while (search_hooks.input_pending()) {
            search_hooks.command_step();
            if (t.control.stop.load(std::memory_order_relaxed)) break;
        }
    }

    // 3. Depth limit, also inside an iteration deeper than the limit.
    if (limits.depth_limited && root.depth > limits.depth_limit) root.stop_soon = true;

    // 4. Time: the hard limit always; the soft one only while the first root move is searched
    // and nothing has dropped, since a later move may still be on its way to a better line.
    if (limits.time_limited) {
        double time = t.stats.time;
        if (time >= limits.hard_time) root.stop_soon = true;
        if (time >= limits.soft_time && !root.dropped && !root.dropped_before &&
            root.move_index == 0)
            root.stop_soon = true;
    }

    // The node limit, checked like the hard time.
    if (search_node_limit_reached()) root.stop_soon = true;
    search_check_schedule(0);

    // 5. Abandon, but never before thread 0's first root search is complete.
    if (t.control.started.load(std::memory_order_relaxed)) {
        if (t.control.stop.load(std::memory_order_relaxed)) throw search_abort_t{};
        if (root.stop_soon && !limits.infinite.load(std::memory_order_relaxed))
            throw search_abort_t{};
    }
}

bool search_node_limit_reached() {
    const search_limits_t& limits = search_limits;
    return limits.node_limited && !limits.infinite.load(std::memory_order_relaxed) &&
           search_nodes_total() - limits.node_base.load(std::memory_order_relaxed) >=
               limits.node_limit;
}

void search_check_schedule(int thread) {
    const search_limits_t& limits = search_limits;
    if (!limits.node_limited || limits.infinite.load(std::memory_order_relaxed)) return;
    // Were the threads all on their cores, each node of this thread would stand for NUM_THREADS
    // nodes of the total. On a loaded machine they are not: a thread that comes back to its
    // core after a while still has its whole countdown to run while the others used up the
    // rest. Each looks eight times as often as the even case needs, which holds the total past
    // the limit to about an eighth of what was left at the last look.
    int64_t left =
        limits.node_base.load(std::memory_order_relaxed) + limits.node_limit - search_nodes_total();
    int64_t step = left / (8 * NUM_THREADS);
    if (step < 1) step = 1;
    thread_control_t& control = search_threads[thread].control;
    if (step < control.check_countdown) control.check_countdown = static_cast<int>(step);
}
