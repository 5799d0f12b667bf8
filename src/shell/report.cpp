#include "shell/report.h"

#include <cinttypes>
#include <cstring>

#include "board/move.h"
#include "search/hooks.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/io.h"

pv_report_t pv_reports[10];

static_assert(sizeof(pv_reports) / sizeof(pv_reports[0]) == MULTIPV_MAX,
              "one display record per MultiPV slot");

namespace {

int64_t nodes_all_threads() {
    int64_t sum = 0;
    for (int n = 0; n < NUM_THREADS; n++)
        sum += search_threads[n].stats.nodes.load(std::memory_order_relaxed);
    return sum;
}

double speed_all_threads() {
    double sum = 0.0;
    for (int n = 0; n < NUM_THREADS; n++)
        sum += search_threads[n].stats.speed.load(std::memory_order_relaxed);
    return sum;
}

void print_time_and_hash() {
    const search_stats_t& s = search_threads[0].stats;
    uci_send("info time %.0f nodes %" PRId64 " nps %.0f cpuload %.0f", s.time * 1000.0,
             nodes_all_threads(), speed_all_threads(), s.cpu_load * 1000.0);
    uci_send("info hashfull %.0f", tt_hashfull(tt));
}

// Format texts by bound (index 1 upper, 2 lower, 3 exact), mate or centipawn form.
const char* const PV_FORMAT_MATE[4] = {
    nullptr,
    "info multipv %d depth %d seldepth %d score mate %d upperbound time %.0f nodes %" PRId64
    " pv %s",
    "info multipv %d depth %d seldepth %d score mate %d lowerbound time %.0f nodes %" PRId64
    " pv %s",
    "info multipv %d depth %d seldepth %d score mate %d time %.0f nodes %" PRId64 " pv %s",
};
const char* const PV_FORMAT_CP[4] = {
    nullptr,
    "info multipv %d depth %d seldepth %d score cp %d upperbound time %.0f nodes %" PRId64 " pv %s",
    "info multipv %d depth %d seldepth %d score cp %d lowerbound time %.0f nodes %" PRId64 " pv %s",
    "info multipv %d depth %d seldepth %d score cp %d time %.0f nodes %" PRId64 " pv %s",
};

void print_pv_line(int j, const pv_report_t& r, int bound) {
    // The formats are plain literals above; the pragma only silences the non-literal warning.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (r.mate != 0)
        uci_send(PV_FORMAT_MATE[bound], j, r.depth, r.seldepth, r.mate, r.time, r.nodes, r.text);
    else
        uci_send(PV_FORMAT_CP[bound], j, r.depth, r.seldepth, r.score, r.time, r.nodes, r.text);
#pragma GCC diagnostic pop
}

} // namespace

int score_mate_moves(int value) {
    if (value > VALUE_MATE_BOUND) return (VALUE_MATE + 1 - value) / 2;
    if (value < -VALUE_MATE_BOUND) return -((value + VALUE_MATE) / 2);
    return 0;
}

void variation_to_text(const uint16_t* variation, char* text, int size) {
    int length = 0;
    text[0] = '\0';
    for (int i = 0; i < HEIGHT_MAX && variation[i] != MOVE_NONE; i++) {
        char move_text[16];
        move_to_text(variation[i], move_text, sizeof(move_text));
        int needed = (length > 0 ? 1 : 0) + static_cast<int>(std::strlen(move_text));
        if (length + needed > size - 1) break;
        if (length > 0) text[length++] = ' ';
        std::strcpy(text + length, move_text);
        length += static_cast<int>(std::strlen(move_text));
    }
}

void pv_reports_clear() {
    for (pv_report_t& r : pv_reports) {
        r.mate = 0;
        r.depth = 0;
        r.seldepth = 0;
        r.score = 0;
        r.time = 0.0;
        r.nodes = 0;
        r.text[0] = '\0';
    }
}

namespace {

// A best line as the display table holds it, with the figures of the thread that found it.
pv_report_t pv_record(const search_thread_t& t, const best_line_t& b) {
    pv_report_t r;
    r.mate = score_mate_moves(b.value);
    r.depth = b.depth;
    r.seldepth = t.stats.max_height;
    r.score = b.value;
    r.time = t.stats.time * 1000.0;
    r.nodes = t.stats.nodes.load(std::memory_order_relaxed);
    variation_to_text(b.variation, r.text, sizeof(r.text));
    return r;
}

void record_best_line(int thread, bool print) {
    const search_thread_t& t = search_threads[thread];
    const int k = t.stats.pv_index;
    const best_line_t& b0 = t.best[0];
    const best_line_t& b = t.best[k];
    const pv_report_t& s = pv_reports[0];

    // 2. Gate. Slot 0 must beat display record 1 (deeper, or as deep and better), which holds
    // back the workers' shallower or weaker results. The further slots are searched by thread 0
    // alone after its slot-0 line of the same iteration, so they always pass. With several
    // lines only thread 0 writes the table: a worker's deeper first line would be printed
    // beside records thread 0 has not filled yet (empty or repeating the same move).
    if (thread != 0 && search_limits.multipv_last > 0) return;
    if (k == 0 && !(s.depth < b0.depth || (s.depth == b0.depth && s.score < b0.value))) return;

    // 3. The record.
    const pv_report_t r = pv_record(t, b);

    // 4. Insert, keeping records 1 .. k + 1 in decreasing score order.
    if (k == 0) {
        pv_reports[0] = r;
    } else {
        int place = k;
        for (int i = 0; i < k; i++) {
            if (pv_reports[i].score < b.value) {
                place = i;
                break;
            }
        }
        for (int i = k; i > place; i--) pv_reports[i] = pv_reports[i - 1];
        pv_reports[place] = r;
    }

    // 5. Print the whole table, with the bound word of the line that caused it.
    if (!print || b.bound < 1 || b.bound > 3) return;
    if (b.depth > 1 || (b.depth == 1 && k == search_limits.multipv_last)) {
        for (int j = 0; j <= search_limits.multipv_last; j++) {
            // A record without a variation has nothing to show.
            if (pv_reports[j].text[0] != '\0') print_pv_line(j + 1, pv_reports[j], b.bound);
        }
    }
}

void record_best_line_quiet(int thread) { record_best_line(thread, false); }

} // namespace

void report_best_line(int thread) { record_best_line(thread, true); }

search_hooks_t report_hooks_quiet() {
    search_hooks_t hooks = search_hooks_quiet;
    hooks.search_begins = pv_reports_clear;
    hooks.best_line = record_best_line_quiet;
    return hooks;
}

void report_played_line(int thread) {
    const search_thread_t& t = search_threads[thread];
    const best_line_t& b = t.best[0];
    if (b.move == MOVE_NONE || b.bound < 1 || b.bound > 3) return;
    search_update_stats(thread);
    print_pv_line(1, pv_record(t, b), b.bound);
}

void report_iteration_start(int depth) { uci_send("info depth %d", depth); }

void report_iteration_end(int depth) {
    const search_stats_t& s = search_threads[0].stats;
    uci_send("info depth %d seldepth %d time %.0f nodes %" PRId64 " nps %.0f", depth, s.max_height,
             s.time * 1000.0, nodes_all_threads(), speed_all_threads());
}

void report_root_move(int move, int index) {
    // Nothing in the first second, so that short searches do not flood the interface.
    if (search_threads[0].stats.time < 1.0) return;
    char text[16];
    move_to_text(move, text, sizeof(text));
    uci_send("info currmove %s currmovenumber %d", text, index + 1);
}

void report_current_move(int thread) {
    if (thread != 0) return;
    search_update_stats(0);
    const root_state_t& root = search_threads[0].root;
    report_root_move(root.move, root.move_index);
}

void report_progress(int thread) {
    if (thread != 0) return;
    thread_control_t& control = search_threads[0].control;
    double time = search_threads[0].stats.time;
    if (time < control.last_info_time + 1.0) return;
    control.last_info_time = time;
    print_time_and_hash();
}

void send_best_move() {
    // 1, 2. Final figures.
    print_time_and_hash();

    // 3. The deepest thread's line, the higher value at equal depth, the lower number on ties.
    int chosen = 0;
    for (int n = 1; n < NUM_THREADS; n++) {
        const best_line_t& a = search_threads[n].best[0];
        const best_line_t& c = search_threads[chosen].best[0];
        if (a.depth > c.depth || (a.depth == c.depth && a.value > c.value)) chosen = n;
    }
    const best_line_t& b = search_threads[chosen].best[0];

    // 4. The move and, when the line goes on, the reply to ponder on. No move at all (no legal
    // move in the position) is sent as "0000", the null move of the protocol.
    if (b.move == MOVE_NONE) {
        uci_send("bestmove 0000");
        return;
    }
    char move_text[16];
    move_to_text(b.move, move_text, sizeof(move_text));
    int reply = b.variation[0] == b.move ? b.variation[1] : MOVE_NONE;
    if (reply != MOVE_NONE && reply != MOVE_NULL) {
        char reply_text[16];
        move_to_text(reply, reply_text, sizeof(reply_text));
        uci_send("bestmove %s ponder %s", move_text, reply_text);
    } else {
        uci_send("bestmove %s", move_text);
    }
}
