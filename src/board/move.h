// Moves: the 16-bit encoding, the move list, make and unmake, and the null move.
//
// Encoding: bits 0-5 to-square index, 6-11 from-square index, 12-13 promotion piece
// (knight, bishop, rook, queen), 14-15 kind. Castling is the king's move; an en-passant capture
// names the empty landing square. 0 is no move and 11 (a1-d2, which no man can play) the null move.
#pragma once

#include <cstdint>

#include "board/board.h"

constexpr int MOVE_NONE = 0;
constexpr int MOVE_NULL = 11;
constexpr int MOVE_CASTLE = 0x4000;
constexpr int MOVE_PROMOTE = 0x8000;
constexpr int MOVE_EN_PASSANT = 0xC000;
constexpr int MOVE_KIND_MASK = 0xC000;

constexpr int move_to_index(int move) { return move & 63; }
constexpr int move_from_index(int move) { return (move >> 6) & 63; }
constexpr int move_kind(int move) { return move & MOVE_KIND_MASK; }
constexpr int move_promotion_code(int move) { return (move >> 12) & 3; }
constexpr int move_make(int from_index, int to_index) { return from_index << 6 | to_index; }
inline int move_from(int move) { return square_of_index[move_from_index(move)]; }
inline int move_to(int move) { return square_of_index[move_to_index(move)]; }

constexpr int MOVE_LIST_SIZE = 256;

struct move_list_t {
    int size;
    uint16_t move[MOVE_LIST_SIZE];
    int16_t value[MOVE_LIST_SIZE]; // ordering values, owned by the search; generators leave them
};

// Appends a move to the `size` moves at `moves`. Reachable positions stay well below the
// capacity (the most known is 218 legal moves), but a set-up position with a dozen queens would
// not: a move past the capacity is dropped rather than written beyond the list.
inline void append_move(uint16_t* moves, int& size, int move) {
    if (size < MOVE_LIST_SIZE) moves[size++] = static_cast<uint16_t>(move);
}

struct undo_t {
    bool captured;
    int capture_square;
    int capture_piece;
    int capture_slot;
    int pawn_slot;
    // From here on a byte image of board_t's fields from side to material_hash, in their
    // order: make and unmake copy it as one block instead of field by field.
    int side;
    int castle_rights;
    int en_passant;
    int halfmove_clock;
    int history_size;
    int last_target;
    int last_mover;
    int pst_opening;
    int pst_endgame;
    uint64_t hash_key;
    uint64_t pawn_hash;
    uint64_t material_hash;
};

// What the null move saves; the search keeps it in its own frame.
struct null_undo_t {
    int side;
    int en_passant;
    int halfmove_clock;
    int last_target;
    int last_mover;
    uint64_t hash_key;
};

int promotion_piece_of(int move);
void apply_move(board_t& board, int move, undo_t& undo);
void revert_move(board_t& board, int move, const undo_t& undo);
void apply_null_move(board_t& board, null_undo_t& saved);
void revert_null_move(board_t& board, const null_undo_t& saved);
bool move_to_text(int move, char* buffer, int size);

// Text to move for the position (castle and en-passant kinds taken from the board); MOVE_NONE
// when the text is not four coordinate characters with an optional lower-case promotion letter.
// *length receives the characters consumed (4 or 5, 0 for MOVE_NONE). The move is not checked
// against the position: test it with board_move_is_legal before making it.
int move_from_text(const board_t& board, const char* text, int* length);
