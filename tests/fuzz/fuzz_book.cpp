// Any file contents as the opening book: the input is written to a file that "BookFile"
// names, then the book is asked along a line of play from the start position and in a few
// fixed positions. A regular file that stays as written can never end the program, and every
// move the book gives must be legal.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "base/options.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "book/book.h"
#include "fuzz_support.h"

namespace {

std::string book_path;

const char* const POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "4k3/1P6/8/8/8/8/8/4K3 w - - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 3",
};

void check_move(board_t& board, int move) {
    if (move == MOVE_NONE || board_move_is_legal(board, move)) return;
    std::fprintf(stderr, "book move %d is not legal\n", move);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    option_init();
    board_tables_init();
    book_init();
    // One file per process: parallel fuzzing jobs must not write each other's books.
    book_path = "/tmp/zorvan_fuzz_book_" + std::to_string(getpid()) + ".bin";
    option_set("OwnBook", "true");
    option_set("BookFile", book_path.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    book_close();
    FILE* file = std::fopen(book_path.c_str(), "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
        std::abort();
    std::srand(1);
    static board_t board;
    try {
        book_refresh();
        // The line the book itself plays from the start position.
        board_from_fen(board, START_FEN);
        for (int ply = 0; ply < 12; ply++) {
            int move = book_choose_move(board);
            check_move(board, move);
            if (move == MOVE_NONE) break;
            undo_t undo;
            apply_move(board, move, undo);
        }
        for (const char* fen : POSITIONS) {
            board_from_fen(board, fen);
            check_move(board, book_choose_move(board));
        }
    } catch (const fuzz_exit_t& exit) {
        std::fprintf(stderr, "book of %zu bytes ended the program: %s", size,
                     exit.message != nullptr ? exit.message : "(exit)\n");
        std::abort();
    }
    return 0;
}
