// Counts the leaves of the legal move tree through the generation and legality path the
// search uses: all moves filtered by move_keeps_king_safe out of check, legal evasions in check.
//
//   perft [--chess960] "<FEN>" <depth> [divide]   count (and per root move with divide) and
//                                                 nodes per second
//   perft [--chess960] --epd <file> [max_depth]   every line "FEN ;D1 n ;D2 n ..." up to
//                                                 max_depth, compared; fields other than
//                                                 "Dk n" (";id name") are passed over
//
// --chess960 reads the FENs and writes the moves by the Chess960 rules, as the engine does with
// "UCI_Chess960" on: castling fields naming the rooks' files, castles written king takes rook.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/perft.h"
#include "platform/platform.h"
#include "shell/uci.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Counts from one position. The total is the same with or without divide; divide only splits it by
// root move, so its lines add up to the nodes figure.
int run_one(const char* fen, int depth, bool divide) {
    static board_t board;
    board_from_fen(board, fen);
    auto start = std::chrono::steady_clock::now();
    uint64_t total = 0;
    if (divide && depth >= 1) {
        move_list_t list;
        list_legal_moves(list, board);
        for (int i = 0; i < list.size; i++) {
            // At depth 1 each root move is itself a leaf and counts 1 without being played.
            // Deeper, the move uses up one ply and board_perft counts the remaining depth - 1.
            uint64_t n = 1;
            if (depth > 1) {
                undo_t undo;
                apply_move(board, list.move[i], undo);
                n = board_perft(board, depth - 1);
                // The list was generated for the root position, so the board must be back there
                // before the next move is applied.
                revert_move(board, list.move[i], undo);
            }
            char text[8];
            move_to_text(list.move[i], text, sizeof(text));
            std::printf("%s: %llu\n", text, static_cast<unsigned long long>(n));
            total += n;
        }
    } else if (depth >= 1) {
        total = board_perft(board, depth);
    } else {
        // Depth 0 has one leaf, the root itself. A depth argument that is not a number lands here
        // too, since atoi gives 0 for it.
        total = 1;
    }
    double elapsed = seconds_since(start);
    std::printf("nodes %llu\n", static_cast<unsigned long long>(total));
    std::printf("time %.3f s, %.0f nodes per second\n", elapsed,
                elapsed > 0 ? static_cast<double>(total) / elapsed : 0.0);
    return 0;
}

// Returns 1 when the file cannot be opened or any count differs, otherwise 0, and main passes this
// on as the exit status. A mismatch is reported and the run goes on.
int run_epd(const char* path, int max_depth) {
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return 1;
    }
    static board_t board;
    char line[4096];
    int cases = 0, failures = 0;
    uint64_t total = 0;
    auto start = std::chrono::steady_clock::now();
    while (std::fgets(line, sizeof(line), file) != nullptr) {
        char* field = std::strchr(line, ';');
        // Blank lines and lines without a semicolon are passed over and do not count as positions.
        if (field == nullptr) continue;
        std::string fen(line, static_cast<size_t>(field - line));
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        board_from_fen(board, fen.c_str());
        cases++;
        // Steps from semicolon to semicolon: in ";D1 20 ;D2 400" the first pass reads depth 1 and
        // 20, the second depth 2 and 400. The board is set up once per line, so board_perft must
        // leave it as it found it.
        for (; field != nullptr; field = std::strchr(field + 1, ';')) {
            int depth = 0;
            unsigned long long expected = 0;
            if (std::sscanf(field, ";D%d %llu", &depth, &expected) != 2) continue;
            // Relies on depths rising along the line: with max_depth 3, a D3 written after a D4 is
            // not run.
            if (depth > max_depth) break;
            uint64_t n = board_perft(board, depth);
            total += n;
            if (n != expected) {
                failures++;
                std::printf("FAIL %s depth %d: %llu, expected %llu\n", fen.c_str(), depth,
                            static_cast<unsigned long long>(n), expected);
            }
        }
    }
    std::fclose(file);
    double elapsed = seconds_since(start);
    std::printf("%d positions, %d failures, nodes %llu\n", cases, failures,
                static_cast<unsigned long long>(total));
    std::printf("time %.3f s, %.0f nodes per second\n", elapsed,
                elapsed > 0 ? static_cast<double>(total) / elapsed : 0.0);
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    platform_output_binary();
    board_tables_init();
    // Set before any FEN is read: the castling field is read by the rules in force.
    if (argc >= 2 && std::strcmp(argv[1], "--chess960") == 0) {
        chess960 = true;
        argv++;
        argc--;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--epd") == 0)
        return run_epd(argv[2], argc >= 4 ? std::atoi(argv[3]) : 99);
    if (argc < 3) {
        std::fprintf(stderr, "usage: perft [--chess960] \"<FEN>\" <depth> [divide] | "
                             "perft [--chess960] --epd <file> [max_depth]\n");
        return 2;
    }
    bool divide = argc >= 4 && std::strcmp(argv[3], "divide") == 0;
    return run_one(argv[1], std::atoi(argv[2]), divide);
}
