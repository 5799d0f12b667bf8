// make_tablebases: solves every ending of up to five men by retrograde analysis and writes one
// file per ending.
//
//   make_tablebases [--threads N] [--men 3..5] [--memory MB] [--library FILE] DIRECTORY
//                   [ENDING ...]
//   make_tablebases --probe DIRECTORY FEN [FEN ...]
//   make_tablebases --probe DIRECTORY - < FENS
//
// With no ENDING all are solved (those of up to --men men); otherwise the named ones (KQKR, kbnk,
// ...) and every ending their captures and promotions lead to. A file already in DIRECTORY that
// checks out is kept instead of solved again, and read only when an ending still to solve leads
// into it (or, for its figures, when it is named). --library copies the probing library into
// DIRECTORY, since the engine's "Bitbases Path" names one folder for both. --probe prints what
// the files of DIRECTORY say of each position, a line each, as the library answers it (99999
// when they do not know it); "-" reads the positions from standard input, a line each, for more
// than a command line holds.
//
// The solver is solver.h's; the files, kept or read back within --memory, kept_files.h's. Here:
// the command line, the order the endings are solved in and the threads they get, and progress.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kept_files.h"
#include "platform/platform.h"
#include "solver.h"
#include "tablebase.h"

namespace {

// The placement and side to move of a FEN's first two fields; false for more than five men or
// anything that is not a board.
bool position_of_fen(const char* fen, tb_position_t& p) {
    p = {};
    int kings = 0, rank = 7, file = 0;
    const char* c = fen;
    for (; *c != 0 && *c != ' '; c++) {
        if (*c == '/') {
            rank--;
            file = 0;
            continue;
        }
        if (*c >= '1' && *c <= '8') {
            file += *c - '0';
            continue;
        }
        const char* letters = "QRBNPKqrbnpk";
        const char* found = std::strchr(letters, *c);
        if (found == nullptr || rank < 0 || file > 7) return false;
        const int square = rank * 8 + file++;
        int index = int(found - letters);
        int colour = index / 6, type = index % 6;
        if (type == TB_KING) {
            p.king[colour] = square;
            kings |= 1 << colour;
        } else {
            if (p.count == TB_MEN_MAX) return false;
            p.colour[p.count] = colour;
            p.type[p.count] = type;
            p.square[p.count++] = square;
        }
    }
    p.side = c[0] == ' ' && c[1] == 'b' ? 1 : 0;
    return kings == 3;
}

int probe_command(const char* directory, const char* fen) {
    tb_position_t p;
    tb_place_t place;
    if (!position_of_fen(fen, p) || !tb_locate(p, place)) return 99999;
    if (place.ending < 0) return 0;
    // Each side of an ending is read once for all the positions asked about, and one that cannot
    // be read is not tried again: reading starts by making room for the whole side.
    static bool unreadable[TB_ENDINGS_MAX][2];
    if (unreadable[place.ending][place.side]) return 99999;
    if (!load_sides(directory, place.ending, 1 << place.side,
                    int(std::max(1u, std::thread::hardware_concurrency())))) {
        unreadable[place.ending][place.side] = true;
        return 99999;
    }
    const uint16_t entry = entry_at(place).load(std::memory_order_relaxed);
    return entry == TB_ENTRY_NONE ? 99999 : tb_score(entry);
}

// On standard error after a wrong command line; on standard output, with what each part means,
// when the user asks with --help.
void usage(FILE* out = stderr) {
    std::fprintf(
        out, "usage: make_tablebases [--threads N] [--men 3..5] [--memory MB] [--library FILE] "
             "DIRECTORY [ENDING ...]\n       make_tablebases --probe DIRECTORY FEN [FEN ...]\n");
    if (out == stderr) return;
    std::fprintf(
        out,
        "\nSolves every ending of up to --men men (5, the default: hours and up to --memory MB,\n"
        "4096 by default), or the ENDINGs named (KQKR, kbnk, ...) and those their captures and\n"
        "promotions lead to, into DIRECTORY, one file an ending; files already there that check\n"
        "out are kept, so a stopped run goes on where it was. --threads sets the threads (all the\n"
        "cores by default); --library FILE copies the probing library into DIRECTORY, the folder\n"
        "the engine's \"Bitbases Path\" then names (with its trailing slash).\n"
        "\n--probe prints what DIRECTORY's files say of each position, a line each, from the side\n"
        "to move's view: 0 a draw, 30000 - d a win with mate in d plies, -(30000 - d) a loss,\n"
        "99999 unknown (the ending missing or damaged). With FEN \"-\" the positions are read\n"
        "from standard input, a line each.\n");
}

struct settings_t {
    int threads = int(std::max(1u, std::thread::hardware_concurrency()));
    int men = 2 + TB_MEN_MAX;
    const char* library = nullptr;
    std::string directory; // with its trailing separator
    std::vector<int> named;
};

// The folder as "Bitbases Path" names it, with its trailing separator.
std::string as_folder(std::string directory) {
    if (!directory.empty() && directory.back() != '/' && directory.back() != '\\') directory += '/';
    return directory;
}

// The settings of a command line that solves; false, with the usage or the message, when it is
// no such line (its exit status 2).
bool read_arguments(int argc, char** argv, settings_t& settings) {
    auto wrong = [] {
        usage();
        return false;
    };
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            settings.threads = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--memory") == 0 && i + 1 < argc) {
            const long long mb = std::atoll(argv[++i]);
            if (mb < 1) return wrong();
            memory_limit = int64_t(mb) << 20;
        } else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc) {
            settings.library = argv[++i];
        } else if (std::strcmp(argv[i], "--men") == 0 && i + 1 < argc) {
            settings.men = std::atoi(argv[++i]);
            if (settings.men < 3 || settings.men > 2 + TB_MEN_MAX) return wrong();
        } else if (argv[i][0] == '-') {
            return wrong();
        } else if (settings.directory.empty()) {
            settings.directory = argv[i];
        } else {
            const int ending = tb_ending_find(argv[i]);
            if (ending < 0) {
                std::fprintf(stderr, "make_tablebases: no ending \"%s\" of up to five men\n",
                             argv[i]);
                return false;
            }
            settings.named.push_back(ending);
        }
    }
    if (settings.directory.empty()) return wrong();
    settings.directory = as_folder(settings.directory);
    return true;
}

// Progress: the endings done of all wanted, and the time left at the rate (positions per second
// of the run's time, since small endings are solved side by side) of the ones solved so far.
// Kept files count as done, at no cost.
struct progress_t {
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    int total = 0, done = 0;
    uint64_t positions_left = 0, positions_solved = 0;
    std::mutex lock;
};

// A line for an ending done. seconds < 0 for a kept file: it counts as done, and its time is no
// measure of the rate; figures null for a kept file not read.
void report(progress_t& progress, int ending, const solve_figures_t* f, double seconds,
            size_t groups = 1) {
    std::lock_guard<std::mutex> lock(progress.lock);
    const uint64_t size = 2 * tb_endings[ending].size;
    progress.positions_left -= size;
    if (seconds >= 0) progress.positions_solved += size;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - progress.start).count();
    const double left = progress.positions_solved == 0 ? 0
                                                       : double(progress.positions_left) * elapsed /
                                                             double(progress.positions_solved);
    // The memory in use: the most the generator held since the line before, the program and
    // heap beside its tables included.
    const long long in_use = (memory_peak.exchange(memory_in_use.load()) + MEMORY_RESERVE) >> 20;
    char took[32] = "kept";
    if (seconds >= 0) std::snprintf(took, sizeof took, "%.1f s", seconds);
    // A first pass made in groups, when the limit held fewer of the endings it leads to.
    char grouped[48] = "";
    if (groups > 1)
        std::snprintf(grouped, sizeof grouped, ", first pass in %d groups", int(groups));
    if (f == nullptr)
        std::printf(
            "%-6s kept, its blocks checked  (%d of %d, about %.0f s left, %lld MB in use)\n",
            tb_endings[ending].name, ++progress.done, progress.total, left, in_use);
    else
        std::printf("%-6s %10llu positions  %10llu won  %10llu lost  %10llu drawn  "
                    "longest win %3d plies, loss %3d plies  %s  (%d of %d, about %.0f s left, "
                    "%lld MB in use%s)\n",
                    tb_endings[ending].name, (unsigned long long)f->positions,
                    (unsigned long long)f->wins, (unsigned long long)f->losses,
                    (unsigned long long)f->draws, f->longest_win, f->longest_loss, took,
                    ++progress.done, progress.total, left, in_use, grouped);
    std::fflush(stdout);
}

// One run's settings and progress, for the functions of its stages.
struct run_t {
    const settings_t& settings;
    progress_t progress;
    std::atomic<bool> failed{false};
    const char* directory() const { return settings.directory.c_str(); }
};

// Solves an ending, its first pass in groups, and writes its file; failed, with the message,
// when what its moves lead to cannot be read back or the file cannot be written.
void solve_and_write(run_t& run, int ending, int threads, const std::vector<needs_t>& groups,
                     const std::function<bool(size_t)>& bring) {
    const auto begin = std::chrono::steady_clock::now();
    solve_figures_t f;
    if (!solve(ending, threads, groups, bring, f)) {
        run.failed = true;
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (groups.size() > 1) make_room(ending, needs_t{}, write_bytes(ending));
    count_memory(write_bytes(ending));
    const bool written = write_table(run.directory(), ending);
    count_memory(-write_bytes(ending));
    if (!written) {
        std::fprintf(stderr, "make_tablebases: cannot write %s in %s\n", tb_endings[ending].name,
                     run.directory());
        run.failed = true;
    }
    report(run.progress, ending, &f, seconds, groups.size());
    tables[ending].ready = true;
}

void too_little_memory(int ending, int64_t least) {
    std::fprintf(stderr,
                 "make_tablebases: %s needs at least %lld MB of memory, more than --memory %lld "
                 "MB\n",
                 tb_endings[ending].name, (long long)((least >> 20) + 1),
                 (long long)(memory_limit >> 20));
}

// A large ending, with all the threads. It has in memory only the sides of the large endings
// that its moves lead to, read back from their files when they were let go: all five-men
// endings without pawns, which the endings with one pawn lead to, would take 29 GB with both
// sides. When they do not fit beside it within the limit, its first pass takes them a group at
// a time, letting go of what the group before brought in.
void solve_alone(run_t& run, int ending) {
    int needs[TB_ENDINGS_MAX] = {};
    leaving_sides(ending, 3, needs);
    for (int other = 0; other < tb_ending_count; other++)
        if (tb_five_men(other)) let_go(other, sides_in_memory(other) & ~needs[other]);
    int64_t least = 0;
    const std::vector<needs_t> groups = plan_groups(run.directory(), ending, least);
    if (least > memory_limit) {
        too_little_memory(ending, least);
        run.failed = true;
        return;
    }
    make_room(ending, groups[0], own_bytes(ending) + bring_bytes(run.directory(), groups[0]));
    solve_and_write(run, ending, run.settings.threads, groups, [&](size_t g) {
        if (g > 0) make_room(ending, groups[g], bring_bytes(run.directory(), groups[g]));
        return bring_in(run.directory(), groups[g].sides, run.settings.threads);
    });
}

// A stage's endings lead only to those of earlier stages, so they are solved side by side, the
// largest first. A large ending takes all the threads to itself, the small ones a thread each:
// spread over threads, a small one would spend its time starting them. Files of an earlier run
// that check out are kept. False when the run failed.
bool solve_stage(run_t& run, int stage, const std::vector<bool>& read_whole) {
    const int threads = run.settings.threads;
    std::vector<int> work;
    for (int ending = 0; ending < tb_ending_count; ending++)
        if (tables[ending].wanted && stage_of(ending) == stage) work.push_back(ending);
    std::stable_sort(work.begin(), work.end(),
                     [](int a, int b) { return tb_endings[a].size > tb_endings[b].size; });
    std::vector<int> to_solve;
    for (int ending : work) {
        const bool whole = read_whole[size_t(ending)] || !tb_five_men(ending);
        if (!file_checks_out(run.directory(), ending, whole, threads)) {
            to_solve.push_back(ending);
            continue;
        }
        if (whole) {
            const solve_figures_t f = figures_of(ending, threads);
            report(run.progress, ending, &f, -1);
        } else
            report(run.progress, ending, nullptr, -1);
        tables[ending].ready = true;
    }
    size_t first_small = 0;
    for (; first_small < to_solve.size() && tb_five_men(to_solve[first_small]); first_small++) {
        solve_alone(run, to_solve[first_small]);
        if (run.failed) return false;
    }
    // The small ones side by side when they fit at once, with all they lead to; else one after
    // another, each with all the threads.
    needs_t small;
    int64_t together = 0;
    for (size_t k = first_small; k < to_solve.size(); k++) {
        leaving_sides(to_solve[k], 3, small.sides);
        together += own_bytes(to_solve[k]) + write_bytes(to_solve[k]);
    }
    for (int child = 0; child < tb_ending_count; child++)
        together += load_cost(run.directory(), child, small.sides[child]).peak;
    if (memory_in_use + together + MEMORY_RESERVE > memory_limit) {
        for (size_t k = first_small; k < to_solve.size(); k++) {
            solve_alone(run, to_solve[k]);
            if (run.failed) return false;
        }
        first_small = to_solve.size();
    } else if (!bring_in(run.directory(), small.sides, threads))
        return false;
    const std::vector<needs_t> all_in_memory(1, small);
    auto nothing_to_bring = [](size_t) { return true; };
    std::atomic<size_t> next{first_small};
    auto worker = [&]() {
        for (size_t k = next++; k < to_solve.size(); k = next++)
            solve_and_write(run, to_solve[k], 1, all_in_memory, nothing_to_bring);
    };
    std::vector<std::thread> pool;
    const int count = std::min<int>(threads, int(to_solve.size() - first_small));
    for (int t = 1; t < count; t++) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    if (run.failed) return false;
    // An ending stays in memory while an ending of a later stage still to be solved has captures
    // or promotions into it.
    std::vector<bool> needed(size_t(tb_ending_count), false);
    for (int ending = 0; ending < tb_ending_count; ending++)
        if (tables[ending].wanted && stage_of(ending) > stage)
            for (int child : children_of(ending)) needed[size_t(child)] = true;
    for (int ending = 0; ending < tb_ending_count; ending++)
        if (tables[ending].ready && !needed[size_t(ending)]) let_go(ending, 3);
    return true;
}

// Copies the probing library into the folder, to a new name, then put in place like the
// tables. An overwriting copy_file is no way to replace the copy of an earlier run: MinGW's
// takes any two files of one drive for the same file (their inode numbers are all 0) and
// refuses with "File exists". A partial file left by a run that was stopped goes first, for the
// same reason.
bool copy_library(const char* library, const std::string& directory) {
    std::filesystem::path target =
        std::filesystem::path(directory) / std::filesystem::path(library).filename();
    std::filesystem::path partial = target;
    partial += ".part";
    std::error_code error;
    std::filesystem::remove(partial, error);
    if (!error) std::filesystem::copy_file(library, partial, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
    } else
        replace_file(partial, target, error);
    if (error)
        std::fprintf(stderr, "make_tablebases: cannot copy %s: %s\n", library,
                     error.message().c_str());
    return !error;
}

int probe_main(int argc, char** argv) {
    const std::string directory = as_folder(argv[2]);
    if (argc == 4 && std::strcmp(argv[3], "-") == 0) {
        char line[256];
        while (std::fgets(line, sizeof line, stdin) != nullptr)
            std::printf("%d\n", probe_command(directory.c_str(), line));
        return 0;
    }
    for (int i = 3; i < argc; i++) std::printf("%d\n", probe_command(directory.c_str(), argv[i]));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    // Tables let go must leave the process, or the limit would count memory still held.
    platform_return_large_blocks();
    tb_init();
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "--probe") == 0) return probe_main(argc, argv);
    settings_t settings;
    if (!read_arguments(argc, argv, settings)) return 2;

    // A kept five-men file of an ending named is read back whole, for its figures; the others
    // are read only when an ending to solve leads into them, so that a long run resumes at once.
    std::vector<bool> read_whole(size_t(tb_ending_count), false);
    for (int ending : settings.named) read_whole[size_t(ending)] = true;
    // Without endings named, every ending of up to --men men (all of them by default).
    if (settings.named.empty())
        for (int ending = 0; ending < tb_ending_count; ending++)
            if (2 + tb_endings[ending].count <= settings.men) settings.named.push_back(ending);
    for (int ending : settings.named) want(ending);
    // A limit too small for an ending to solve stops the run before anything is solved or
    // written. The files already there count as they are.
    int costliest = -1;
    const int64_t least = least_memory(settings.directory.c_str(), costliest);
    if (least > memory_limit) {
        too_little_memory(costliest, least);
        return 1;
    }
    std::error_code error;
    std::filesystem::create_directories(settings.directory, error);
    if (error) {
        std::fprintf(stderr, "make_tablebases: cannot create %s\n", settings.directory.c_str());
        return 1;
    }

    run_t run{settings};
    for (int ending = 0; ending < tb_ending_count; ending++)
        if (tables[ending].wanted) {
            run.progress.total++;
            run.progress.positions_left += 2 * tb_endings[ending].size;
        }
    for (int stage = 0; stage <= 3 * TB_MEN_MAX + TB_MEN_MAX; stage++)
        if (!solve_stage(run, stage, read_whole)) return 1;
    if (settings.library != nullptr && !copy_library(settings.library, settings.directory))
        return 1;
    std::printf("done in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - run.progress.start)
                    .count());
    return 0;
}
