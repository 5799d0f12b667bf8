#include "shell/uci.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "base/options.h"
#include "base/util.h"
#include "bitbases/bitbases.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "book/book.h"
#include "eval/eval.h"
#include "eval/psqt.h"
#include "platform/platform.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/go.h"
#include "shell/io.h"
#include "shell/poll.h"
#include "shell/report.h"

#ifndef ZORVAN_VERSION
#define ZORVAN_VERSION "dev"
#endif

board_t game_position;
bool initialised = false;
bool searching = false;
bool hold_best_move = false;
bool best_move_pending = false;

constexpr int LINE_SIZE = 65536;

void engine_exit(int status) {
#ifdef ZORVAN_FUZZ
    fuzz_exit(status, nullptr);
#endif
    if (initialised) threads_exit_all();
    std::fflush(stdout);
    // _Exit rather than exit: the workers may still be searching, and running static
    // destructors under them (a joinable thread among them) would abort the process.
    std::_Exit(status);
}

// What a user who named a folder in "Bitbases Path" needs to hear when it gives no tables: the
// protocol line says only that the library is not loaded, so standard error says why.
static void bitbases_explain(const char* path, bool loaded) {
    namespace fs = std::filesystem;
    std::error_code error;
    const size_t length = std::strlen(path);
    if (!loaded) {
        const bool slash = length > 0 && (path[length - 1] == '/' || path[length - 1] == '\\');
        const char* why = !slash ? " (\"Bitbases Path\" lacks its trailing "
                                   "slash, so the name ran on from the "
                                   "folder's)"
                          : !fs::is_directory(path, error) ? " (there is no such folder)"
                                                           : "";
        std::fprintf(stderr, "bitbases: cannot load %s%s%s\n", path, PLATFORM_BITBASE_LIBRARY, why);
        return;
    }
    // The library alone is no tables: any other file in the folder may be one.
    for (const fs::directory_entry& entry : fs::directory_iterator(path, error))
        if (entry.path().filename() != PLATFORM_BITBASE_LIBRARY) return;
    std::fprintf(stderr, "bitbases: %s holds the library but no tables\n", path);
}

static void bitbases_reload(const char* path, int64_t cache_size, bool explain) {
    bool loaded = bitbases_load(path, cache_size);
    bitbases_available.store(loaded, std::memory_order_relaxed);
    if (!loaded) std::printf("EgbbProbe not Loaded!\n");
    // Not for the built-in folder at start-up, which names no folder on most systems and which
    // the user did not choose.
    if (explain) bitbases_explain(path, loaded);
}

void engine_tables_init() {
    // 1. Options, and the rule set "UCI_Chess960" chooses from its default.
    option_init();
    chess960 = option_get_bool("UCI_Chess960");
    // 2. Static tables.
    board_tables_init();
    // 3. No transposition table, no book.
    tt_init(tt);
    book_init();
}

void options_apply() {
    pawn_params_read();
    material_params_read();
    book_refresh();
    build_piece_square_tables();
    eval_params_read();
}

// Commands are read during a search only while the command loop's own search runs.
static bool uci_input_pending() { return searching && input_available(); }

void startup() {
    // 1. Every protocol line must reach the interface as soon as it is written, ending in LF on
    // every system.
    platform_output_binary();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    // 2. The book's random choice differs from run to run.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // 3. Banner.
    std::printf("Zorvan %s, a UCI chess engine with %d search thread%s; every setting is a UCI "
                "option\n",
                ZORVAN_VERSION, NUM_THREADS, NUM_THREADS == 1 ? "" : "s");
    std::printf("Written from scratch by the Zorvan authors\n");
    // 4, 5. Options, static tables, no transposition table, no book.
    engine_tables_init();
    // 6. The bitbases from their built-in defaults (the options are not consulted here).
    bitbases_reload("c:/egbb/", int64_t{16} << 20, false);
    // 7. The search reads its commands and prints its lines through the command loop.
    search_hooks = {
        .input_pending = uci_input_pending,
        .command_step = uci_step,
        .search_begins = pv_reports_clear,
        .best_line = report_best_line,
        .played_line = report_played_line,
        .iteration_start = report_iteration_start,
        .iteration_end = report_iteration_end,
        .root_move = report_root_move,
        .current_move = report_current_move,
        .progress = report_progress,
    };
}

void engine_init() {
    if (initialised) return;
    initialised = true;
    book_refresh();
    tt_alloc(tt);
    eval_init();
    threads_start();
}

void uci_loop() {
    searching = false;
    hold_best_move = false;
    best_move_pending = false;
    search_clear();
    board_from_fen(game_position, START_FEN);
    for (;;) uci_step();
}

static bool option_is_button(const uci_option_t* option) {
    return std::strcmp(option->type, "button") == 0;
}

// The "uci" listing: the declared options with their current values; a button has none.
static void option_print_all() {
    for (const uci_option_t* option = option_list(); option->name != nullptr; option++) {
        if (!option->declared) continue;
        if (option_is_button(option)) {
            uci_send("option name %s type %s", option->name, option->type);
        } else if (option->range != nullptr && option->range[0] != '\0') {
            uci_send("option name %s type %s default %s %s", option->name, option->type,
                     option->value, option->range);
        } else {
            uci_send("option name %s type %s default %s", option->name, option->type,
                     option->value);
        }
    }
}

// What "ucinewgame" and the "Clear Hash" button forget. Before the first "isready" or search
// there is no table yet, and the one allocated then starts empty.
static void hash_clear() {
    if (initialised) tt_clear(tt);
}

static bool starts_with(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

static void stop_all_threads() {
    for (int i = 0; i < NUM_THREADS; i++)
        search_threads[i].control.stop.store(true, std::memory_order_relaxed);
}

// Command lines live here rather than on the stack, which a search may have nearly filled when
// it reads one. uci_step runs again from inside the search that a "go" started, while the outer
// line is still in use, so there is one line per level; a search never starts another, so two
// levels are enough.
static char step_lines[2][LINE_SIZE];
static int step_level = 0;

namespace {
struct step_level_t {
    step_level_t() { step_level++; }
    ~step_level_t() { step_level--; }
};
} // namespace

void uci_step() {
    step_level_t level;
    char* line = step_lines[step_level - 1];
    if (!my_file_read_line(line, LINE_SIZE)) engine_exit(0);
    bool busy = searching || best_move_pending;

    if (starts_with(line, "debug ")) {
        return;
    } else if (starts_with(line, "go ")) {
        if (busy) return;
        engine_init();
        parse_go(line);
    } else if (std::strcmp(line, "isready") == 0) {
        if (!busy) engine_init();
        uci_send("readyok");
    } else if (std::strcmp(line, "ponderhit") == 0) {
        if (searching) {
            search_limits.infinite.store(false, std::memory_order_relaxed);
            // A node limit counts the nodes searched from here on.
            search_limits.node_base.store(search_nodes_total(), std::memory_order_relaxed);
            hold_best_move = false;
        } else if (best_move_pending) {
            send_best_move();
            best_move_pending = false;
        }
    } else if (starts_with(line, "position ")) {
        if (busy) return;
        engine_init();
        parse_position(line);
    } else if (std::strcmp(line, "quit") == 0) {
        engine_exit(0);
    } else if (starts_with(line, "setoption ")) {
        if (busy) return;
        parse_setoption(line);
        options_apply();
    } else if (std::strcmp(line, "stop") == 0) {
        if (searching) {
            stop_all_threads();
            hold_best_move = false;
        } else if (best_move_pending) {
            send_best_move();
            best_move_pending = false;
        }
    } else if (std::strcmp(line, "uci") == 0) {
        uci_send("id name Zorvan");
        uci_send("id author the Zorvan authors");
        option_print_all();
        uci_send("uciok");
    } else if (std::strcmp(line, "ucinewgame") == 0) {
        if (!busy) hash_clear();
    }
}

void parse_position(const char* line) {
    const char* fen = std::strstr(line, "fen ");
    const char* moves = std::strstr(line, "moves ");

    if (fen != nullptr) {
        fen += 4;
        // The FEN ends one character before "moves " (the separating blank); a "moves " that
        // comes before "fen " cannot end it.
        size_t length = std::strlen(fen);
        if (moves != nullptr && moves > fen) length = static_cast<size_t>(moves - 1 - fen);
        static char text[LINE_SIZE];
        if (length >= sizeof(text)) length = sizeof(text) - 1;
        std::memcpy(text, fen, length);
        text[length] = '\0';
        board_from_fen(game_position, text);
    } else {
        board_from_fen(game_position, START_FEN);
    }

    if (moves == nullptr) return;
    const char* p = moves + 6;
    for (;;) {
        while (*p == ' ') p++;
        if (*p == '\0') return;
        int length = 0;
        int move = move_from_text(game_position, p, &length);
        // A move the position does not allow ends the list: making it unchecked could take a
        // king or break the men lists, and the next search would crash on that board.
        if (move == MOVE_NONE || !board_move_is_legal(game_position, move)) return;
        undo_t undo;
        apply_move(game_position, move, undo);
        board_compact_history(game_position);
        p += length;
    }
}

void parse_setoption(const char* line) {
    const char* name = std::strstr(line, "name ");
    const char* value = std::strstr(line, "value ");
    if (name == nullptr || (value != nullptr && value < name)) return;

    // The name runs up to the character before "value " (normally the separating blank), or
    // to the end of the line when there is no value, as a button is usually pressed.
    const char* name_start = name + 5;
    static char name_text[LINE_SIZE];
    size_t length = value == nullptr         ? std::strlen(name_start)
                    : value - 1 > name_start ? static_cast<size_t>(value - 1 - name_start)
                                             : 0;
    std::memcpy(name_text, name_start, length);
    name_text[length] = '\0';

    // A button acts, with or without a value, and keeps none; any other option needs its value.
    const uci_option_t* option = option_find(name_text);
    if (option != nullptr && option_is_button(option)) {
        if (text_equal_nocase(name_text, "Clear Hash")) hash_clear();
        return;
    }
    if (value == nullptr) return;
    option_set(name_text, value + 6);

    if (text_equal_nocase(name_text, "UCI_Chess960")) chess960 = option_get_bool("UCI_Chess960");

    if (text_equal_nocase(name_text, "Bitbases Path") ||
        text_equal_nocase(name_text, "Bitbases Cache Size")) {
        bitbases_reload(option_get("Bitbases Path"),
                        int64_t{option_get_int("Bitbases Cache Size")} << 20, true);
    }
    if (initialised && text_equal_nocase(name_text, "Hash") && option_get_int("Hash") >= 4) {
        tt_free(tt);
        tt_alloc(tt);
    }
}
