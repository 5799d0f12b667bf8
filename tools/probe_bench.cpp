// Probe rate of a bitbase library, through the engine's own binding.
//
//   probe_bench FOLDER [THREADS] [SECONDS]
//
// Loads the library of FOLDER as "Bitbases Path" does, draws 200000 positions of four men that
// answers (the endings KQKR, KRKP, KBNK, KPKP, KRKN, chosen at random, squares at random),
// then probes them in turn for SECONDS (default 3) with one thread and with THREADS (default 8),
// every thread from its own starting point, and prints the probes per second of each run.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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

std::vector<probe_t> draw_positions(size_t count) {
    // Man codes: White 2 queen .. 6 pawn, Black 8 .. 12.
    const int endings[][2] = {{2, 9}, {3, 12}, {4, 5}, {6, 12}, {3, 11}};
    std::mt19937_64 random(1);
    std::vector<probe_t> positions;
    // Most random placements are positions; a folder without these endings answers none.
    for (size_t tries = 0; positions.size() < count && tries < 100 * count; tries++) {
        const int* men = endings[random() % 5];
        probe_t p{int(random() % 2),
                  int(random() % 64),
                  int(random() % 64),
                  {men[0], men[1], 0},
                  {int(random() % 64), int(random() % 64), 0}};
        if (bitbases_probe(p.side, p.white_king, p.black_king, p.pieces, p.squares) !=
            BITBASE_UNKNOWN)
            positions.push_back(p);
    }
    return positions;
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
        std::fprintf(stderr, "usage: probe_bench FOLDER [THREADS] [SECONDS]\n");
        return 2;
    }
    int threads = argc > 2 ? std::atoi(argv[2]) : 8;
    double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    if (threads < 1 || seconds <= 0) return 2;
    if (!bitbases_load(argv[1], 0)) {
        std::fprintf(stderr, "probe_bench: no bitbase library in %s\n", argv[1]);
        return 1;
    }
    std::vector<probe_t> positions = draw_positions(200000);
    if (positions.empty()) {
        std::fprintf(stderr, "probe_bench: %s answers none of KQKR KRKP KBNK KPKP KRKN\n", argv[1]);
        return 1;
    }
    std::printf("1 thread:   %.2f M probes/s\n", probes_per_second(positions, 1, seconds) / 1e6);
    std::printf("%d threads: %.2f M probes/s\n", threads,
                probes_per_second(positions, threads, seconds) / 1e6);
    return 0;
}
