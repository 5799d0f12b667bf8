// Shared set-up for the evaluation tests: the one-time tables, the option readers in the order
// the shell runs them after "setoption", the colour-flipped twin of a position and the FENs of
// the perft file.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/board.h"
#include "eval/eval.h"
#include "eval/psqt.h"
#include "shell/uci.h"

constexpr int WIDE_ALPHA = -1000000; // a window no lazy cut can leave
constexpr int WIDE_BETA = 1000000;

inline void eval_test_init() {
    static bool done = false;
    if (!done) {
        board_tables_init();
        done = true;
    }
    option_init();
    eval_init();
    eval_caches_clear();
}

// What the shell does after every "setoption".
inline void eval_test_setoption(const char* name, const char* value) {
    option_set(name, value);
    options_apply();
}

inline board_t eval_test_board(const char* fen) {
    board_t board;
    board_from_fen(board, fen);
    return board;
}

inline int eval_full(const board_t& board) {
    return evaluate_position(board, WIDE_ALPHA, WIDE_BETA, 0);
}

// The board mirrored top to bottom with colours, side to move, castling and en passant swapped.
inline std::string eval_test_flipped_fen(const board_t& board) {
    std::string fen;
    for (int rank = 0; rank < 8; rank++) { // the flipped board's rank 8 is this board's rank 1
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            const int code = board.cells[square_make(file, rank)];
            if (code == EMPTY) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty), empty = 0;
            const int index = piece_index12[code] ^ 1;
            fen += "PpNnBbRrQqKk"[index];
        }
        if (empty) fen += char('0' + empty);
        if (rank < 7) fen += '/';
    }
    fen += board.side == WHITE ? " b " : " w ";
    std::string castle;
    if (board.castle_rights & CASTLE_BLACK_KING) castle += 'K';
    if (board.castle_rights & CASTLE_BLACK_QUEEN) castle += 'Q';
    if (board.castle_rights & CASTLE_WHITE_KING) castle += 'k';
    if (board.castle_rights & CASTLE_WHITE_QUEEN) castle += 'q';
    fen += castle.empty() ? "-" : castle;
    fen += ' ';
    if (board.en_passant == 0) {
        fen += '-';
    } else {
        const int sq = board.en_passant ^ 0xF0; // row r becomes 15 - r
        fen += char('a' + (sq & 15) - 4);
        fen += char('1' + (sq >> 4) - 4);
    }
    fen += ' ';
    fen +=
        std::to_string(board.halfmove_clock); // appended piecewise: GCC 12 warns falsely on a + b
    fen += " 1";
    return fen;
}

// The FENs of tests/data/perft.epd, without their counts.
inline std::vector<std::string> eval_test_perft_fens() {
    std::vector<std::string> fens;
    std::ifstream in(std::string(TEST_DATA_DIR) + "/perft.epd");
    std::string line;
    while (std::getline(in, line)) {
        const size_t end = line.find(';');
        if (end != std::string::npos && end > 0) fens.push_back(line.substr(0, end));
    }
    return fens;
}
