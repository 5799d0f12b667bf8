// The three position keys from scratch. Set-up uses them once; make and unmake keep them
// incrementally, and board_is_ok compares the running keys with these.
#include "board/keys.h"

uint64_t position_key_compute(const board_t& board) {
    uint64_t key = 0;
    for (int i = 0; i < 64; i++) {
        int p = board.cells[square_of_index[i]];
        if (p != EMPTY) key ^= piece_square_key(piece_index12[p], i);
    }
    key ^= castle_key[board.castle_rights];
    if (board.en_passant != 0) key ^= en_passant_key(board.en_passant);
    if (board.side == WHITE) key ^= random_keys[KEY_WHITE_TO_MOVE];
    return key;
}

uint64_t pawn_key_compute(const board_t& board) {
    uint64_t key = 0;
    for (int i = 0; i < 64; i++) {
        int p = board.cells[square_of_index[i]];
        if (p & PAWN_BITS) key ^= piece_square_key(piece_index12[p], i);
    }
    return key;
}

uint64_t material_key_compute(const board_t& board) {
    int counts[12] = {};
    for (int i = 0; i < 64; i++) {
        int p = board.cells[square_of_index[i]];
        if (p != EMPTY) counts[piece_index12[p]]++;
    }
    // Set-up caps a colour at 16 men with its king, so a kind counts at most 15 and 16 x i + k
    // stays inside the band of its 12-index.
    uint64_t key = 0;
    for (int i = 0; i < 12; i++)
        for (int k = 0; k < counts[i]; k++) key ^= random_keys[16 * i + k];
    return key;
}
