// The search's own control. Every CHECK_INTERVAL of its nodes a search thread checks its stop
// flag; thread 0 also the clock, the depth and node limits and the commands that have arrived,
// which it hands to the command loop's handler from inside the search (one may stop it).
#pragma once

#include "search/thread.h"

// The periodic look; throws search_abort_t to abandon the thread's search.
void search_check(int thread);
// With a node limit, brings the thread's next check forward to about when the nodes of all
// threads reach the limit (never later than the usual interval). Not while pondering or
// infinite: the limit does not count then.
void search_check_schedule(int thread);
// True when a node limit is on, counts, and has been reached.
bool search_node_limit_reached();

// Node bookkeeping shared by the searches: count the node, raise max height, and every
// CHECK_INTERVAL nodes run search_check (which may throw search_abort_t).
inline void search_count_node(search_thread_t& t, int thread, int height) {
    t.stats.nodes.store(t.stats.nodes.load(std::memory_order_relaxed) + 1,
                        std::memory_order_relaxed);
    if (height > t.stats.max_height) t.stats.max_height = height;
    if (--t.control.check_countdown <= 0) {
        t.control.check_countdown += t.control.check_interval;
        search_check(thread);
    } else if (NUM_THREADS > 1 && thread != 0 && t.control.stop.load(std::memory_order_relaxed)) {
        // Thread 0 waits for every worker before it prints the best move: a worker that only
        // looked every 10000 nodes would cost several milliseconds of the clock at each move.
        throw search_abort_t{};
    }
}
