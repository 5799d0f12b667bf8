// A "position fen ..." command per case: the input is the text after "fen ", moves included.
// A position the board accepts must be consistent, with keys equal to the ones computed from
// scratch, also after each legal move and its revert; one it refuses must end in the set-up's
// own fatal message.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/options.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/legal.h"
#include "board/move.h"
#include "fuzz_support.h"
#include "shell/uci.h"

namespace {

void check(bool ok, const char* what, const std::string& line) {
    if (ok) return;
    std::fprintf(stderr, "%s after \"%s\"\n", what, line.c_str());
    std::abort();
}

void check_board(const board_t& board, const char* when, const std::string& line) {
    check(board_is_ok(board), when, line);
    check(board.hash_key == position_key_compute(board), "hash key differs", line);
    check(board.pawn_hash == pawn_key_compute(board), "pawn key differs", line);
    check(board.material_hash == material_key_compute(board), "material key differs", line);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Ten white bishops print a notice on standard output; nothing else is written there.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    option_init();
    board_tables_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A command line ends at its line end and carries no NUL (the line reader blanks such a
    // line), so the text stops at the first of either.
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find_first_of(std::string("\n\0", 2)));
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const std::string line = "position fen " + text;
    try {
        parse_position(line.c_str());
    } catch (const fuzz_exit_t& exit) {
        const char* message = exit.message != nullptr ? exit.message : "";
        bool expected = exit.status == 1 &&
                        (std::strncmp(message, "board_from_fen(): bad FEN (pos=", 31) == 0 ||
                         std::strcmp(message, "board_init_list(): illegal position\n") == 0);
        check(expected, "unexpected exit", line);
        return 0;
    }
    board_t& board = game_position;
    check_board(board, "inconsistent board", line);
    move_list_t list;
    list_legal_moves(list, board);
    for (int i = 0; i < list.size; i++) {
        const uint64_t key = board.hash_key;
        undo_t undo;
        apply_move(board, list.move[i], undo);
        check_board(board, "inconsistent board after a move", line);
        revert_move(board, list.move[i], undo);
        check(board.hash_key == key, "revert changed the key", line);
    }
    check_board(board, "inconsistent board after the reverts", line);
    return 0;
}
