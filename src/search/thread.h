// Search threads and what they share. Thread 0 is the main thread (command loop and search);
// threads 1 .. NUM_THREADS - 1 are workers created once and released for every search.
//
// Fields that another thread reads while the owner writes them (stop flags, done, node counts,
// speeds, the infinite limit) are atomics: each is one value with one writer, read without
// tearing. All but done are relaxed; done is stored with release and loaded with acquire,
// because thread 0 reads the worker's best lines as soon as it sees the flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "board/board.h"
#include "board/move.h"

#ifndef NUM_THREADS
#error "NUM_THREADS must be defined by the build (8, 4, 2 or 1)"
#endif
static_assert(NUM_THREADS >= 1 && NUM_THREADS <= 64, "unsupported thread count");

constexpr int VALUE_MATE = 30000;
constexpr int VALUE_MATE_BOUND = 29744;
constexpr int VALUE_WON = 3000;
constexpr int VALUE_NONE = -32767;
constexpr int VALUE_DRAW = 0;
constexpr int HEIGHT_MAX = 256;
constexpr int DEPTH_MAX = 63;
constexpr int MULTIPV_MAX = 10;
#ifdef ZORVAN_FUZZ
// A fuzz session's commands are all there from the start and a search takes the next one at
// each look at its input: a short interval keeps a case to some hundred nodes of search.
constexpr int CHECK_INTERVAL = 64;
#elif defined(ZORVAN_CHECK_BOARD)
// The sanitizer builds, which also recount the board at every move, search some 16 times more
// slowly: a clock read every 10000 nodes would come only every 100 ms there, and their games at
// short time controls would be lost to that alone. Every 1000 nodes is as often in time as the
// release build's interval, in the few cycles it costs.
constexpr int CHECK_INTERVAL = 1000;
#else
constexpr int CHECK_INTERVAL = 10000;
#endif

// The stack of every search thread, thread 0 (the command loop) included. A full-width frame
// takes about 5 KB, so 256 plies need about 1.5 MB, and thread 0 runs a command read during the
// search on top of its deepest frame. Threads get the system's default otherwise: 1 MB on
// Windows, too little. The size is only reserved; pages are committed as they are touched.
constexpr size_t SEARCH_STACK_SIZE = size_t{8} << 20;

// Thrown by search_check to abandon a thread's search; caught by search_thread_run.
struct search_abort_t {};

struct search_limits_t {
    std::atomic<bool> infinite; // cleared by "ponderhit" while thread 0 searches
    bool depth_limited;
    int depth_limit;
    int multipv_last;
    std::atomic<bool> threads_exit;
    bool time_limited;
    double soft_time;
    double hard_time;
    // "go nodes": the search stops once the nodes of all threads since node_base reach
    // node_limit. A pondering search moves node_base to the count at "ponderhit".
    bool node_limited;
    int64_t node_limit;
    std::atomic<int64_t> node_base; // moved by thread 0 at "ponderhit", read by the workers
    // "go searchmoves": the legal moves the root list is restricted to; size 0 for all.
    move_list_t searchmoves;
};

struct thread_control_t {
    std::atomic<bool> started;
    std::atomic<bool> stop;
    std::atomic<bool> done;
    int check_countdown;
    int check_interval;
    double last_info_time;
};

struct search_stats_t {
    int max_height;
    int depth;
    int pv_index;
    std::atomic<int64_t> nodes;
    double time;
    std::atomic<double> speed;
    double cpu_load;
};

struct search_timer_t {
    double start_real;
    double start_process;
    double elapsed_real;
    double elapsed_process;
    bool running;
};

struct best_line_t {
    int move;
    int value;
    int bound; // 1 upper, 2 lower, 3 exact, 0 none
    int depth;
    uint16_t variation[HEIGHT_MAX];
};

struct root_state_t {
    move_list_t moves;
    int depth;
    int move;
    int move_index;
    int move_count;
    int previous_value;
    bool dropped;
    bool dropped_before;
    bool unstable;
    bool easy;
    bool stop_soon;
};

// What the search keeps per height: the node's killers, and what its parent handed over with the
// move that reached it. A parent fills frames[height + 1] right before it searches the child;
// the child reads frames[height].
struct search_frame_t {
    // The key of a position at this height whose parent proved the move gives no check: the
    // node then skips looking for checkers. The parent writes it only when it proved the fact,
    // so an older key can match only the same position (as far as 64-bit keys tell), where the
    // answer still holds.
    uint64_t no_check_key;
    uint16_t killers[2];
    // Razoring's hand-over to the quiescence search it calls at the same height: the key, window
    // and value of its static evaluation, which the stand pat then takes instead of evaluating
    // again. Set only for that call and reset to key 0 after it.
    uint64_t known_eval_key;
    int known_eval_alpha;
    int known_eval_beta;
    int known_eval;
    // The move that reached the node was a recapture given its ply back. Frame 0's stays false:
    // no move reached the root.
    bool capture_extended;
};

// One search thread's own state. Reset at every search start: control, stats, timer, the
// ordering tables; the board and root state are recopied before every iteration.
struct alignas(64) search_thread_t {
    thread_control_t control;
    search_stats_t stats;
    search_timer_t timer;
    board_t board;
    root_state_t root;
    best_line_t best[MULTIPV_MAX];
    search_frame_t frames[HEIGHT_MAX + 1];
    uint16_t history_score[768];
    uint16_t history_success[768];
    uint16_t history_tries[768];
    int qs_check_bound;
};

extern search_limits_t search_limits;
extern search_thread_t search_threads[NUM_THREADS];
extern move_list_t root_moves;
// The position searched: the caller's own, which stays unchanged while search_start runs.
// Every thread takes its own copy of it before each root search.
extern const board_t* root_position;
extern std::mutex report_lock;

void threads_start();
void threads_release();   // wake every worker for a new search
void threads_wait_done(); // thread 0: wait until every worker's done flag is set
void threads_exit_all();  // "quit": set threads_exit and wake the workers
void search_clear();
// The nodes searched so far by all threads together.
int64_t search_nodes_total();
void timer_start(search_timer_t& timer);
void search_update_stats(int thread);
