#include "search/thread.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <thread>

#include "base/util.h"
#include "platform/platform.h"
#include "search/driver.h"

search_limits_t search_limits;
search_thread_t search_threads[NUM_THREADS];
move_list_t root_moves;
const board_t* root_position = nullptr;
std::mutex report_lock;

namespace {

// One release gate per worker. A release bumps the counter under the gate's mutex; the worker
// waits until the counter differs from the last one it saw, so a release that arrives before
// the worker has started to wait is never lost.
struct worker_gate_t {
    std::mutex mutex;
    std::condition_variable wake;
    uint64_t releases;
};

// Never destroyed: a program that returns from main while its workers wait on these (the
// bench tool built with several threads) would otherwise block in the destructor of a
// condition variable that still has waiters. A union runs no member destructors of its own.
union worker_gate_array_t {
    worker_gate_t gate[NUM_THREADS];
    worker_gate_array_t() : gate{} {}
    ~worker_gate_array_t() {}
};
worker_gate_array_t worker_gate_array;
worker_gate_t* const worker_gates = worker_gate_array.gate;
bool threads_created = false;

void worker_wait(int n, uint64_t& seen) {
    worker_gate_t& gate = worker_gates[n];
    std::unique_lock<std::mutex> hold(gate.mutex);
    gate.wake.wait(hold, [&] { return gate.releases != seen; });
    seen = gate.releases;
}

void worker_release(int n) {
    worker_gate_t& gate = worker_gates[n];
    {
        std::lock_guard<std::mutex> hold(gate.mutex);
        gate.releases++;
    }
    gate.wake.notify_one();
}

// The body of worker thread n: created waiting, then one search per release.
void thread_main(int n) {
    uint64_t seen = 0;
    for (;;) {
        worker_wait(n, seen);
        if (search_limits.threads_exit.load(std::memory_order_relaxed)) return;
        search_thread_run(n);
        // Release order: thread 0 reads this thread's best lines once it sees done.
        search_threads[n].control.done.store(true, std::memory_order_release);
    }
}

double real_time_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double process_time_now() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

} // namespace

void threads_start() {
    search_limits.threads_exit.store(false, std::memory_order_relaxed);
    if (threads_created) return;
    threads_created = true;
    for (int n = 1; n < NUM_THREADS; n++) {
        // Detached and never joined: "quit" ends the process while workers may still search.
        if (!platform_thread_run(thread_main, n, SEARCH_STACK_SIZE, false))
            fatal_error("threads_start(): platform_thread_run(): %s\n", std::strerror(errno));
    }
}

void threads_release() {
    for (int n = 1; n < NUM_THREADS; n++) worker_release(n);
}

void threads_wait_done() {
    for (int n = 1; n < NUM_THREADS; n++) {
        // The workers look at their stop flag every few thousand nodes, so the wait is short;
        // a brief sleep keeps thread 0 off the cores the workers are finishing on.
        while (!search_threads[n].control.done.load(std::memory_order_acquire))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void threads_exit_all() {
    search_limits.threads_exit.store(true, std::memory_order_relaxed);
    if (threads_created) threads_release();
}

void search_clear() {
    // 1. Limits.
    search_limits.infinite.store(false, std::memory_order_relaxed);
    search_limits.depth_limited = false;
    search_limits.depth_limit = 0;
    search_limits.time_limited = false;
    search_limits.soft_time = 0.0;
    search_limits.hard_time = 0.0;
    search_limits.node_limited = false;
    search_limits.node_limit = 0;
    search_limits.node_base.store(0, std::memory_order_relaxed);
    search_limits.searchmoves.size = 0;

    // 2. Per-thread records.
    for (int n = 0; n < NUM_THREADS; n++) {
        search_thread_t& t = search_threads[n];
        t.control.last_info_time = 0.0;
        t.control.started.store(false, std::memory_order_relaxed);
        t.control.stop.store(false, std::memory_order_relaxed);
        t.control.done.store(false, std::memory_order_relaxed);
        t.control.check_countdown = CHECK_INTERVAL;
        t.control.check_interval = CHECK_INTERVAL;
        t.stats.time = 0.0;
        t.stats.speed.store(0.0, std::memory_order_relaxed);
        t.stats.cpu_load = 0.0;
        t.stats.max_height = 0;
        t.stats.nodes.store(0, std::memory_order_relaxed);
        // Every slot, not only the current one: a search that records nothing (no legal
        // move) must not play a move left over from an earlier search.
        for (best_line_t& b : t.best) {
            b.move = MOVE_NONE;
            b.value = 0;
            b.bound = 0;
            b.depth = 0;
            b.variation[0] = MOVE_NONE;
        }
        t.root.depth = 0;
        t.root.move = MOVE_NONE;
        t.root.move_index = 0;
        t.root.move_count = 0;
        t.root.previous_value = 0;
        t.root.dropped = false;
        t.root.dropped_before = false;
        t.root.unstable = false;
        t.root.easy = false;
        t.root.stop_soon = false;
    }
}

int64_t search_nodes_total() {
    int64_t total = 0;
    for (const search_thread_t& t : search_threads)
        total += t.stats.nodes.load(std::memory_order_relaxed);
    return total;
}

void timer_start(search_timer_t& timer) {
    timer.running = true;
    timer.start_real = real_time_now();
    timer.start_process = process_time_now();
}

void search_update_stats(int thread) {
    search_thread_t& t = search_threads[thread];
    const search_timer_t& timer = t.timer;

    // 1. Real time.
    double time = timer.elapsed_real + (timer.running ? real_time_now() - timer.start_real : 0.0);
    if (time < 0.0) time = 0.0;
    // 2. Speed, only once a second has passed so that early figures do not jump about.
    int64_t nodes = t.stats.nodes.load(std::memory_order_relaxed);
    double speed = time >= 1.0 ? static_cast<double>(nodes) / time : 0.0;
    // 3. Process time.
    double process =
        timer.elapsed_process + (timer.running ? process_time_now() - timer.start_process : 0.0);
    if (process < 0.0) process = 0.0;
    // 4. Cpu load; the process clock counts every thread, hence the cap.
    double load = 0.0;
    if (time > 0.0 && process > 0.0) load = process / time > 1.0 ? 1.0 : process / time;
    // 5. Store.
    t.stats.time = time;
    t.stats.speed.store(speed, std::memory_order_relaxed);
    t.stats.cpu_load = load;
}
