#include "shell/go.h"

#include <climits>
#include <cstring>

#include "base/options.h"
#include "base/util.h"
#include "board/legal.h"
#include "search/control.h"
#include "search/driver.h"
#include "search/thread.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace {

constexpr int GO_LINE_SIZE = 65536;

int read_int(const char* text) {
    int64_t value = read_int64(text);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// A clock or move time that is given but negative (an interface that lets the engine overrun
// sends one) means no time left, not an absent keyword: it must not turn into a search without
// any time limit.
double read_seconds(const char* text) {
    int64_t milliseconds = read_int64(text);
    return milliseconds < 0 ? 0.0 : static_cast<double>(milliseconds) / 1000.0;
}

const char* const WITH_ARGUMENT[] = {"wtime",     "btime", "winc", "binc", "movetime",
                                     "movestogo", "depth", "mate", "nodes"};

bool takes_argument(const char* word) {
    for (const char* k : WITH_ARGUMENT)
        if (std::strcmp(word, k) == 0) return true;
    return false;
}

bool is_go_keyword(const char* word) {
    return takes_argument(word) || std::strcmp(word, "infinite") == 0 ||
           std::strcmp(word, "ponder") == 0 || std::strcmp(word, "searchmoves") == 0;
}

} // namespace

void go_command_read(go_command_t& go, const char* line) {
    go.wtime = go.btime = go.winc = go.binc = go.movetime = -1.0;
    go.movestogo = go.depth = go.mate = -1;
    go.nodes = -1;
    go.infinite = go.ponder = false;
    go.searchmoves_count = 0;

    // 1. Tokens at blanks; the line is copied so that each token can end in a zero.
    static char copy[GO_LINE_SIZE];
    std::strncpy(copy, line, GO_LINE_SIZE - 1);
    copy[GO_LINE_SIZE - 1] = '\0';
    static const char* tokens[GO_LINE_SIZE / 2];
    int count = 0;
    for (char* p = copy; *p != '\0';) {
        while (*p == ' ') *p++ = '\0';
        if (*p == '\0') break;
        tokens[count++] = p;
        while (*p != ' ' && *p != '\0') p++;
    }

    // 2. Keywords, the word go itself skipped; later occurrences override earlier ones.
    for (int i = 1; i < count; i++) {
        const char* word = tokens[i];
        if (std::strcmp(word, "infinite") == 0) {
            go.infinite = true;
            continue;
        }
        if (std::strcmp(word, "ponder") == 0) {
            go.ponder = true;
            continue;
        }
        if (std::strcmp(word, "searchmoves") == 0) {
            // Its moves run up to the next keyword; a later "searchmoves" replaces them.
            go.searchmoves_count = 0;
            while (i + 1 < count && !is_go_keyword(tokens[i + 1])) {
                i++;
                if (go.searchmoves_count < MOVE_LIST_SIZE)
                    go.searchmoves[go.searchmoves_count++] = tokens[i];
            }
            continue;
        }
        if (!takes_argument(word)) continue; // unknown words
        if (i + 1 >= count) fatal_error("parse_go(): missing argument\n");
        const char* arg = tokens[++i];
        if (std::strcmp(word, "wtime") == 0)
            go.wtime = read_seconds(arg);
        else if (std::strcmp(word, "btime") == 0)
            go.btime = read_seconds(arg);
        else if (std::strcmp(word, "winc") == 0)
            go.winc = read_seconds(arg);
        else if (std::strcmp(word, "binc") == 0)
            go.binc = read_seconds(arg);
        else if (std::strcmp(word, "movetime") == 0)
            go.movetime = read_seconds(arg);
        else if (std::strcmp(word, "movestogo") == 0)
            go.movestogo = read_int(arg);
        else if (std::strcmp(word, "depth") == 0)
            go.depth = read_int(arg);
        else if (std::strcmp(word, "mate") == 0)
            go.mate = read_int(arg);
        else
            go.nodes = read_int64(arg);
    }
}

double clock_after_overhead(double time, int overhead) {
    if (overhead <= 0 || time < 0.0) return time;
    // A clock that was already below the floor is not raised to it.
    constexpr double CLOCK_FLOOR = 0.001;
    const double floor = time < CLOCK_FLOOR ? time : CLOCK_FLOOR;
    const double left = time - overhead / 1000.0;
    return left > floor ? left : floor;
}

void go_limits_compute(const go_command_t& go, int side) {
    search_limits_t& limits = search_limits;

    // 4. Depth: the option wins over the command; "mate n" searches 2n - 1 plies.
    int depth = go.depth;
    if (option_get_int("Search Depth") > 0) depth = option_get_int("Search Depth");
    if (depth >= 0) {
        limits.depth_limited = true;
        limits.depth_limit = depth;
    } else if (go.mate >= 0) {
        limits.depth_limited = true;
        // Beyond the deepest iteration the limit changes nothing; bounding it first keeps a
        // huge "mate" argument from overflowing.
        limits.depth_limit = go.mate > DEPTH_MAX ? 2 * DEPTH_MAX : 2 * go.mate - 1;
    }

    // 5. The clock of the side to move, less what each move loses outside the engine.
    double time =
        clock_after_overhead(side == BLACK ? go.btime : go.wtime, option_get_int("Move Overhead"));
    double increment = side == BLACK ? go.binc : go.winc;

    // 6, 7. Moves to go and increment.
    int movestogo = go.movestogo < 1 || go.movestogo > 30 ? 30 : go.movestogo;
    if (increment < 0.0) increment = 0.0;

    // 8. The option's move time is in seconds.
    double movetime = go.movetime;
    if (option_get_int("Search Time") > 0) movetime = option_get_int("Search Time");

    // 9. Budgets. The second and the 5 % kept back cover the interface's and the pipe's delays.
    if (movetime >= 0.0) {
        limits.time_limited = true;
        limits.soft_time = 5.0 * movetime;
        limits.hard_time = movetime;
    } else if (time >= 0.0) {
        limits.time_limited = true;
        double available = time * 0.95 - 1.0;
        if (available < 0.0) available = 0.0;
        double total = available + increment * (movestogo - 1);
        double share = total / movestogo;
        // Pondering gains thinking time on the opponent's clock, so each move may use more.
        double factor = option_get_bool("Ponder") ? 1.25 : 1.0;
        double soft = factor * share;
        if (soft > available) soft = available;
        double hard = soft > total * 0.5 ? soft : total * 0.5;
        if (hard > available) hard = available;
        limits.soft_time = soft;
        limits.hard_time = hard;
    }

    // 10. Infinite and pondering searches wait for "stop" or "ponderhit".
    if (go.infinite || go.ponder) limits.infinite.store(true, std::memory_order_relaxed);

    // Nodes. Checks normally come every CHECK_INTERVAL nodes of each thread; the first ones come
    // sooner when the limit is smaller, and search_check keeps them in step with what is left.
    // A limit below 1 acts like one of 1: the first iteration still completes.
    if (go.nodes >= 0) {
        limits.node_limited = true;
        limits.node_limit = go.nodes;
        limits.node_base.store(0, std::memory_order_relaxed);
        for (int n = 0; n < NUM_THREADS; n++) search_check_schedule(n);
    }
}

void go_searchmoves_compute(const go_command_t& go, board_t& board) {
    move_list_t& restricted = search_limits.searchmoves;
    restricted.size = 0;
    if (go.searchmoves_count == 0) return;
    // Each text read once: a move only when the whole token is its coordinate text.
    int named[MOVE_LIST_SIZE];
    for (int k = 0; k < go.searchmoves_count; k++) {
        int length = 0;
        named[k] = move_from_text(board, go.searchmoves[k], &length);
        if (go.searchmoves[k][length] != '\0') named[k] = MOVE_NONE;
    }
    move_list_t legal;
    list_legal_moves(legal, board);
    for (int i = 0; i < legal.size; i++) {
        for (int k = 0; k < go.searchmoves_count; k++) {
            if (named[k] == legal.move[i]) {
                restricted.move[restricted.size] = legal.move[i];
                restricted.value[restricted.size++] = 0;
                break;
            }
        }
    }
}

void parse_go(const char* line) {
    // 1, 2. The command.
    go_command_t go;
    go_command_read(go, line);

    // 3. Fresh limits and per-thread records.
    search_clear();

    // 4 - 10. Limits, and the root moves when the command restricts them.
    go_limits_compute(go, game_position.side);
    go_searchmoves_compute(go, game_position);

    // 11. Flags of the command loop.
    searching = true;
    hold_best_move = go.infinite || go.ponder;
    best_move_pending = false;

    // 12. The search; "stop", "ponderhit", "isready", "uci" and "quit" act from inside it.
    search_start(game_position);

    // 13. Final figures of every thread.
    for (int n = 0; n < NUM_THREADS; n++) search_update_stats(n);

    // 14, 15. Print now, or hold the move for "stop" or "ponderhit".
    best_move_pending = hold_best_move;
    searching = false;
    if (!best_move_pending) send_best_move();
}
