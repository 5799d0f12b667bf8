// evaluate: the static score of positions, and on request every figure it is built from.
//
//   evaluate [options] [FEN]     one FEN argument, or FENs one per line on standard input
//     --lazy ALPHA BETA          evaluate with this window instead of one no lazy cut can leave
//     --terms                    also print the terms, one "name value" line each, White's view
//     --option NAME=VALUE        set an option (repeatable), through the engine's own readers
//     --bench [PASSES]           evaluations per second over a fixed position set, caches cold
//                                (the position's two slots emptied before it) and warm
//     --chess960                 read the FENs by the Chess960 rules (castling fields naming
//                                the rooks' files), as the engine does with "UCI_Chess960" on
//
// Each position prints "FEN eval N" first, N from the side to move's point of view. A malformed
// FEN ends the tool with the engine's own fatal message and exit status 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"
#include "board/movegen.h"
#include "eval/eval.h"
#include "eval/psqt.h"
#include "platform/platform.h"
#include "shell/io.h"
#include "shell/uci.h"

namespace {

constexpr int WIDE_WINDOW = 1000000;

struct settings_t {
    int alpha = -WIDE_WINDOW;
    int beta = WIDE_WINDOW;
    bool terms = false;
};

void print_terms(const eval_trace_t& t) {
    const material_entry_t& m = t.material;
    const pawn_entry_t& p = t.pawns;
    std::printf("material_opening %d\nmaterial_endgame %d\nmaterial_phase %d\n", m.opening,
                m.endgame, m.phase);
    std::printf("material_scale_white %d\nmaterial_scale_black %d\n", m.scale[WHITE],
                m.scale[BLACK]);
    std::printf("material_kind %d\nmaterial_flags %d\n", m.endgame_kind, m.flags);
    std::printf("material_side_flags_white %d\nmaterial_side_flags_black %d\n", m.side_flags[WHITE],
                m.side_flags[BLACK]);
    std::printf("pawn_opening %d\npawn_endgame %d\n", p.opening, p.endgame);
    std::printf("pawn_passed_files_white %d\npawn_passed_files_black %d\n", p.passed_files[WHITE],
                p.passed_files[BLACK]);
    std::printf("pawn_single_square_white %d\npawn_single_square_black %d\n",
                p.single_square[WHITE], p.single_square[BLACK]);
    std::printf("pst_opening %d\npst_endgame %d\n", t.pst[0], t.pst[1]);
    std::printf("tempo_opening %d\ntempo_endgame %d\n", t.tempo[0], t.tempo[1]);
    std::printf("patterns_opening %d\npatterns_endgame %d\n", t.patterns[0], t.patterns[1]);
    std::printf("pieces_opening %d\npieces_endgame %d\n",
                t.pieces.opening[WHITE] - t.pieces.opening[BLACK],
                t.pieces.endgame[WHITE] - t.pieces.endgame[BLACK]);
    std::printf("king_safety_white %d\nking_safety_black %d\n", t.king_safety.opening[WHITE],
                t.king_safety.opening[BLACK]);
    std::printf("passed_white_opening %d\npassed_white_endgame %d\n", t.passed.opening[WHITE],
                t.passed.endgame[WHITE]);
    std::printf("passed_black_opening %d\npassed_black_endgame %d\n", t.passed.opening[BLACK],
                t.passed.endgame[BLACK]);
    std::printf("scale_white %d\nscale_black %d\n", t.scale[WHITE], t.scale[BLACK]);
    std::printf("draw_return %d\nlazy %d\nlazy_return %d\n", t.draw_return ? 1 : 0, t.lazy,
                t.lazy_return ? 1 : 0);
    std::printf("opening %d\nendgame %d\nblended %d\nfinal %d\n", t.opening, t.endgame, t.blended,
                t.final_score);
}

void evaluate_fen(const char* fen, const settings_t& settings) {
    board_t board;
    board_from_fen(board, fen);
    eval_trace_t trace;
    const int score = evaluate_position_traced(board, settings.alpha, settings.beta, 0, trace);
    std::printf("%s eval %d\n", fen, score);
    if (settings.terms) print_terms(trace);
}

// The bench set: every position of a few short legal trees from varied openings and endgames.
void collect_tree(board_t& board, int depth, std::vector<board_t>& out) {
    out.push_back(board);
    if (depth == 0) return;
    move_list_t list;
    list_all_moves(list, board);
    for (int i = 0; i < list.size; i++) {
        undo_t undo;
        const int mover = board.side;
        apply_move(board, list.move[i], undo);
        if (!square_attacked_by(board, board.pieces[mover][0], board.side))
            collect_tree(board, depth - 1, out);
        revert_move(board, list.move[i], undo);
    }
}

// Empties the two slots the position maps to, so that its next probes miss and compute.
void forget_cached(const board_t& board) {
    eval_table_slot(material_tables[0], board.material_hash)->lock = 0;
    eval_table_slot(pawn_tables[0], board.pawn_hash)->lock = 0;
}

void run_bench(int passes) {
    const char* const roots[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "2k5/4r3/2P5/3K4/8/8/8/7R w - - 0 1",
    };
    std::vector<board_t> boards;
    for (const char* fen : roots) {
        board_t board;
        board_from_fen(board, fen);
        collect_tree(board, 2, boards);
    }
    using clock = std::chrono::steady_clock;
    long checksum = 0;
    auto rate = [&](bool cold) {
        const auto start = clock::now();
        for (int pass = 0; pass < passes; pass++)
            for (const board_t& board : boards) {
                if (cold) forget_cached(board);
                checksum += evaluate_position(board, -WIDE_WINDOW, WIDE_WINDOW, 0);
            }
        const double seconds = std::chrono::duration<double>(clock::now() - start).count();
        return (double)passes * (double)boards.size() / (seconds > 0 ? seconds : 1e-9);
    };
    const double cold = rate(true);
    const double warm = rate(false);
    std::printf("positions %zu passes %d\n", boards.size(), passes);
    std::printf("cold_evals_per_second %.0f\n", cold);
    std::printf("warm_evals_per_second %.0f\n", warm);
    std::printf("checksum %ld\n", checksum);
}

[[noreturn]] void usage() {
    std::fprintf(stderr, "usage: evaluate [--lazy ALPHA BETA] [--terms] [--option NAME=VALUE]... "
                         "[--bench [PASSES]] [--chess960] [FEN]\n");
    std::exit(2);
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    engine_tables_init();
    eval_init();

    settings_t settings;
    const char* fen = nullptr;
    int bench_passes = 0;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--terms") == 0) {
            settings.terms = true;
        } else if (std::strcmp(argv[i], "--lazy") == 0 && i + 2 < argc) {
            settings.alpha = std::atoi(argv[++i]);
            settings.beta = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--option") == 0 && i + 1 < argc) {
            const std::string setting = argv[++i];
            const size_t equals = setting.find('=');
            if (equals == std::string::npos) usage();
            if (!option_set(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str()))
                std::fprintf(stderr, "evaluate: unknown option \"%s\"\n",
                             setting.substr(0, equals).c_str());
            // The readers the engine runs after every "setoption", in its order.
            pawn_params_read();
            material_params_read();
            build_piece_square_tables();
            eval_params_read();
        } else if (std::strcmp(argv[i], "--chess960") == 0) {
            chess960 = true; // no FEN is read before the arguments are all taken
        } else if (std::strcmp(argv[i], "--bench") == 0) {
            bench_passes = 20;
            if (i + 1 < argc && argv[i + 1][0] != '-') bench_passes = std::atoi(argv[++i]);
            if (bench_passes <= 0) usage();
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            usage();
        } else if (fen == nullptr) {
            fen = argv[i];
        } else {
            usage();
        }
    }

    if (bench_passes > 0) {
        run_bench(bench_passes);
        return 0;
    }
    if (fen != nullptr) {
        evaluate_fen(fen, settings);
        return 0;
    }
    static char line[65536];
    while (my_file_read_line(line, sizeof line)) {
        if (line[0] == '\0') continue;
        evaluate_fen(line, settings);
    }
    return 0;
}
