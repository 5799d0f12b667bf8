/*
 * Counts leaves by recursion on one shared board: each legal move is applied, its subtree summed,
 * and the move reverted with the same undo record.
 */
#include "board/perft.h"

#include "board/legal.h"
#include "board/move.h"

uint64_t board_perft(board_t& board, int depth) {
    move_list_t list;
    list_legal_moves(list, board);
    if (depth <= 1) return depth <= 0 ? 1 : static_cast<uint64_t>(list.size);
    uint64_t nodes = 0;
    for (int i = 0; i < list.size; i++) {
        undo_t undo;
        apply_move(board, list.move[i], undo);
        nodes += board_perft(board, depth - 1);
        revert_move(board, list.move[i], undo);
    }
    return nodes;
}
