// Probe rate of a bitbase library, through the engine's own binding.
//
//   probe_bench FOLDER [THREADS] [SECONDS] [CACHE_MB]
//
// Loads the library of FOLDER as "Bitbases Path" does, with a cache of CACHE_MB (default 16, the
// option's smallest), and probes two sets of positions for SECONDS (default 3) each with one
// thread and with THREADS (default 8), every thread from its own starting point:
// - cache hits: KQKR with the kings on a few fixed squares and the queen and rook anywhere, so
//   that the few blocks they lie in stay in the cache once read;
// - mostly misses: 200000 positions of KQKR, KRKP, KBNK, KPKP and KRKN, men on random squares;
//   the blocks of these endings are several times the smallest cache;
// and where the folder holds five-men endings, the same with three men (KRPKR for the hits, with
// a white rook on b3, each side to move apart, since a file holds one side to move and the
// library answers the other from its moves; KRPKR, KQPKQ, KBNKN, KRBKR and KQRKQ for the misses).
// It prints the probes per second of each run, and the process's resident memory and its peak
// (where /proc tells them) after loading and after the runs.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bitbases/bitbases.h"
#include "platform/platform.h"

namespace {

struct probe_t {
    int side, white_king, black_king;
    int pieces[3];
    int squares[3];
};

// Man codes: White 2 queen .. 6 pawn, Black 8 .. 12; 0 for no man.
struct ending_men_t {
    int men[3];
};

std::vector<probe_t> draw_positions(const std::vector<ending_men_t>& endings, size_t count) {
    std::mt19937_64 random(1);
    std::vector<probe_t> positions;
    // Most random placements are positions; a folder without these endings answers none.
    for (size_t tries = 0; positions.size() < count && tries < 100 * count; tries++) {
        const int* men = endings[random() % endings.size()].men;
        probe_t p{int(random() % 2),
                  int(random() % 64),
                  int(random() % 64),
                  {men[0], men[1], men[2]},
                  {int(random() % 64), int(random() % 64), men[2] == 0 ? 0 : int(random() % 64)}};
        if (bitbases_probe(p.side, p.white_king, p.black_king, p.pieces, p.squares) !=
            BITBASE_UNKNOWN)
            positions.push_back(p);
    }
    return positions;
}

// An ending's positions with the kings on a few squares, a third man (if any) on b3 and the last
// two on every pair of squares: the index orders the men's squares innermost, so each king
// pair's positions fill one block or two.
std::vector<probe_t> draw_cached_positions(const ending_men_t& ending, int side) {
    const int kings[][2] = {{4, 60}, {0, 27}, {2, 45}, {6, 33}};
    const int* men = ending.men;
    const bool three = men[2] != 0;
    std::vector<probe_t> positions;
    for (const auto& k : kings)
        for (int a = 0; a < 64; a++)
            for (int b = 0; b < 64; b++) {
                probe_t p{side, k[0], k[1], {men[0], men[1], men[2]}, {a, b, 0}};
                if (three) p = {side, k[0], k[1], {men[0], men[1], men[2]}, {17, a, b}};
                if (bitbases_probe(p.side, p.white_king, p.black_king, p.pieces, p.squares) !=
                    BITBASE_UNKNOWN)
                    positions.push_back(p);
            }
    return positions;
}

// The process's resident memory and its peak in MB, from /proc/self/status; false where that
// cannot be read.
bool resident_memory(double& now, double& peak) {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr) return false;
    char line[256];
    now = peak = -1;
    while (std::fgets(line, sizeof line, status) != nullptr) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) now = std::atof(line + 6) / 1024;
        if (std::strncmp(line, "VmHWM:", 6) == 0) peak = std::atof(line + 6) / 1024;
    }
    std::fclose(status);
    return now >= 0 && peak >= 0;
}

void print_memory(const char* when) {
    double now = 0, peak = 0;
    if (resident_memory(now, peak))
        std::printf("resident memory %s: %.1f MB (peak %.1f MB)\n", when, now, peak);
    else
        std::printf("resident memory %s: not known here\n", when);
}

double probes_per_second(const std::vector<probe_t>& positions, int threads, double seconds) {
    std::atomic<bool> stop{false};
    std::atomic<long long> total{0};
    std::atomic<int> sink{0};
    std::vector<std::thread> pool;
    auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < threads; t++)
        pool.emplace_back([&, t] {
            long long count = 0;
            int sum = 0;
            size_t i = positions.size() / size_t(threads) * size_t(t);
            while (!stop.load(std::memory_order_relaxed)) {
                for (int n = 0; n < 1024; n++, count++) {
                    const probe_t& p = positions[i];
                    sum += bitbases_probe(p.side, p.white_king, p.black_king, p.pieces, p.squares);
                    if (++i == positions.size()) i = 0;
                }
            }
            total += count;
            sink += sum;
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& t : pool) t.join();
    double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return double(total.load()) / elapsed;
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    if (argc < 2) {
        std::fprintf(stderr, "usage: probe_bench FOLDER [THREADS] [SECONDS] [CACHE_MB]\n");
        return 2;
    }
    int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    int cache_mb = argc > 4 ? std::atoi(argv[4]) : 16;
    if (threads < 1 || seconds <= 0 || cache_mb < 1) return 2;
    print_memory("before loading");
    if (!bitbases_load(argv[1], int64_t(cache_mb) << 20)) {
        std::fprintf(stderr, "probe_bench: no bitbase library in %s\n", argv[1]);
        return 1;
    }
    print_memory("after loading");
    const struct {
        const char* what;
        std::vector<probe_t> set;
    } runs[] = {
        {"cache hits", draw_cached_positions({{2, 9, 0}}, 0)},
        {"mostly misses",
         draw_positions({{{2, 9, 0}}, {{3, 12, 0}}, {{4, 5, 0}}, {{6, 12, 0}}, {{3, 11, 0}}},
                        200000)},
        {"5 men hits, White to move", draw_cached_positions({{3, 6, 9}}, 0)},
        {"5 men hits, Black to move", draw_cached_positions({{3, 6, 9}}, 1)},
        {"5 men misses",
         draw_positions({{{3, 6, 9}}, {{2, 6, 8}}, {{4, 5, 11}}, {{3, 4, 9}}, {{2, 3, 8}}},
                        200000)},
    };
    if (runs[0].set.empty() || runs[1].set.empty()) {
        std::fprintf(stderr, "probe_bench: %s answers none of KQKR KRKP KBNK KPKP KRKN\n", argv[1]);
        return 1;
    }
    std::printf("cache %d MB\n", cache_mb);
    for (const auto& run : runs) {
        if (run.set.empty()) continue; // no five-men endings in the folder
        std::printf("%-26s 1 thread:   %.2f M probes/s\n", run.what,
                    probes_per_second(run.set, 1, seconds) / 1e6);
        // With one thread asked for, that was the figure already.
        if (threads > 1)
            std::printf("%-26s %d threads: %.2f M probes/s\n", run.what, threads,
                        probes_per_second(run.set, threads, seconds) / 1e6);
    }
    print_memory("after the runs");
    return 0;
}
