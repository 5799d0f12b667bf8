// Make and unmake themselves, inline: the searches' move loops take them into their own code,
// where the call, its saved registers and the move's decoding a second time cost more than
// the copy of the code. apply_move and revert_move (board/move.h) are the same out of line.
//
// Make keeps every derived field and key up to date incrementally; unmake restores the counters
// incrementally and copies the sums and keys back from the undo record.
#pragma once

#include <cstddef>
#include <cstring>

#include "board/keys.h"
#include "board/move.h"
#include "board/psqt_table.h"

namespace make_detail {

// The saved block: the same fields at the same distances in board_t and undo_t.
inline constexpr size_t STATE_BYTES =
    offsetof(board_t, material_hash) + sizeof(uint64_t) - offsetof(board_t, side);
static_assert(offsetof(undo_t, material_hash) - offsetof(undo_t, side) ==
                  offsetof(board_t, material_hash) - offsetof(board_t, side),
              "undo_t mirrors board_t's saved fields");
static_assert(offsetof(undo_t, last_mover) - offsetof(undo_t, side) ==
                      offsetof(board_t, last_mover) - offsetof(board_t, side) &&
                  offsetof(undo_t, hash_key) - offsetof(undo_t, side) ==
                      offsetof(board_t, hash_key) - offsetof(board_t, side),
              "undo_t mirrors board_t's saved fields");

inline const int16_t* pst_entry(int p, int sq) {
    return piece_square_table[piece_index12[p]][square_index_of[sq]];
}

inline uint64_t man_key(int p, int sq) {
    return piece_square_key(piece_index12[p], square_index_of[sq]);
}

inline int colour_of(int p) { return (p & 3) - 1; }

// Men lists: removing shifts the later entries down and re-inserting at a saved index shifts
// them up, so a make followed by its unmake leaves every list in its old order.
// The count is read once: the slot stores would otherwise make the compiler read it again at
// every step, since it cannot tell them apart from the count.
inline void list_remove(board_t& b, int* list, int& count, int slot) {
    const int last = count - 1;
    for (int i = slot; i < last; i++) {
        const int sq = list[i + 1];
        list[i] = sq;
        b.list_slot[sq] = i;
    }
    count = last;
    list[last] = 0;
}

inline void list_insert(board_t& b, int* list, int& count, int slot, int sq) {
    const int n = count;
    for (int i = n; i > slot; i--) {
        const int moved = list[i - 1];
        list[i] = moved;
        b.list_slot[moved] = i;
    }
    count = n + 1;
    list[n + 1] = 0;
    list[slot] = sq;
    b.list_slot[sq] = slot;
}

// Takes the man p off sq: list shift, counters, sums and all three keys. The position key
// is make's local copy: a key kept in the board would be stored back before every load from
// the key tables, which the compiler must assume it may overlap.
inline void remove_man(board_t& b, int sq, int p, uint64_t& hash_key) {
    int c = colour_of(p);
    int slot = b.list_slot[sq];
    bool pawn = (p & PAWN_BITS) != 0;
    int* list = pawn ? b.pawns[c] : b.pieces[c];
    int& count = pawn ? b.pawn_count[c] : b.piece_count[c];
    list_remove(b, list, count, slot);
    b.list_slot[sq] = -1;
    b.cells[sq] = EMPTY;
    b.occupied[c] ^= square_bit[sq];

    int index = piece_index12[p];
    uint64_t key = man_key(p, sq);
    if (pawn) {
        b.pawn_ranks[c][square_file(sq)] ^= rank_bit[square_rank(sq) ^ rank_flip[c]];
        b.pawn_bits[c] ^= square_bit[sq];
        b.pawn_hash ^= key;
    }
    b.men_count--;
    int n = --b.kind_count[index];
    b.material_sum[c] -= piece_value[p];
    const int16_t* e = pst_entry(p, sq);
    b.pst_opening -= e[0];
    b.pst_endgame -= e[1];
    hash_key ^= key;
    b.material_hash ^= random_keys[16 * index + n];
}

// Moves the man p from `from` to the empty square `to`: the squares, list, bits and pawn ranks,
// without sums and keys, which unmake copies back.
inline void shift_man(board_t& b, int from, int to, int p) {
    b.cells[from] = EMPTY;
    b.cells[to] = p;
    int slot = b.list_slot[from];
    b.list_slot[to] = slot;
    b.list_slot[from] = -1;
    int c = colour_of(p);
    b.occupied[c] ^= square_bit[from] | square_bit[to];
    if (p & PAWN_BITS) {
        b.pawns[c][slot] = to;
        b.pawn_ranks[c][square_file(from)] ^= rank_bit[square_rank(from) ^ rank_flip[c]];
        b.pawn_ranks[c][square_file(to)] ^= rank_bit[square_rank(to) ^ rank_flip[c]];
        b.pawn_bits[c] ^= square_bit[from] | square_bit[to];
    } else {
        b.pieces[c][slot] = to;
    }
}

// The same for make, keys and sums included.
inline void move_man(board_t& b, int from, int to, int p, uint64_t& hash_key) {
    shift_man(b, from, to, p);
    uint64_t key = man_key(p, from) ^ man_key(p, to);
    if (p & PAWN_BITS) b.pawn_hash ^= key;
    const int16_t* ef = pst_entry(p, from);
    const int16_t* et = pst_entry(p, to);
    b.pst_opening += et[0] - ef[0];
    b.pst_endgame += et[1] - ef[1];
    hash_key ^= key;
}

// Puts p back on sq at its old list index; counters only.
inline void restore_man(board_t& b, int sq, int p, int slot) {
    int c = colour_of(p);
    bool pawn = (p & PAWN_BITS) != 0;
    int* list = pawn ? b.pawns[c] : b.pieces[c];
    int& count = pawn ? b.pawn_count[c] : b.piece_count[c];
    list_insert(b, list, count, slot, sq);
    b.cells[sq] = p;
    b.occupied[c] ^= square_bit[sq];
    if (pawn) {
        b.pawn_ranks[c][square_file(sq)] ^= rank_bit[square_rank(sq) ^ rank_flip[c]];
        b.pawn_bits[c] ^= square_bit[sq];
    }
    b.men_count++;
    b.kind_count[piece_index12[p]]++;
    b.material_sum[c] += piece_value[p];
}

#ifdef ZORVAN_CHECK_BOARD
// Sanitizer builds (ZORVAN_CHECK_BOARD) recount the whole board after every make and unmake,
// the search's included, and stop at the first move that leaves it inconsistent; other builds
// compile the check away.
void check_board(const board_t& b, const char* where, int move);
#else
inline void check_board(const board_t&, const char*, int) {}
#endif

// Rook squares of the four castling moves, by the king's to-square.
inline void castle_rook_squares(int king_to, int& rook_from, int& rook_to) {
    switch (king_to) {
    case G1: rook_from = H1, rook_to = F1; break;
    case C1: rook_from = A1, rook_to = D1; break;
    case G8: rook_from = H8, rook_to = F8; break;
    default: rook_from = A8, rook_to = D8; break;
    }
}

// A Chess960 castle, encoded as the king taking its own rook on `rook`, out of line in
// board/move.cpp: the king and rook may land on each other's squares, so both are lifted before
// either is put down. Sets the position key from `key`.
void apply_castle_960(board_t& b, int king, int rook, int me, uint64_t key);
void revert_castle_960(board_t& b, int king, int rook, int me);

// Step 10 of apply_move, out of line (board/move.cpp): promotions are rare, and inlined, this
// path's values crowded the common path's registers. Sets the position key from `key`.
void apply_promotion(board_t& b, int move, int from, int to, int mover, uint64_t key);
// The promotion's part of revert_move, out of line like apply_promotion.
void revert_promotion(board_t& b, int from, int to, int piece, int me, int pawn_slot);

[[gnu::always_inline]] inline void apply_move_inline(board_t& b, int move, undo_t& undo) {
    // 1. Save what unmake copies back.
    undo.captured = false;
    std::memcpy(&undo.side, &b.side, STATE_BYTES);

    // 2. The move's squares, mover and kind; the search's extensions read the last mover.
    int from = move_from(move), to = move_to(move);
    int mover = b.cells[from];
    int me = b.side, opponent = me ^ 1;
    int kind = move_kind(move);
    b.last_mover = mover;

    // 3. History of keys for the repetition test.
    b.key_history[b.history_size++] = b.hash_key;

    // 4. Side to move.
    b.side = opponent;
    uint64_t key = b.hash_key ^ random_keys[KEY_WHITE_TO_MOVE];

    // 5. Castling rights; once they are gone (most of a game) nothing changes, castle_key[0]
    // being 0.
    if (b.castle_rights != 0) {
        int rights = b.castle_rights & b.castle_mask[from] & b.castle_mask[to];
        key ^= castle_key[b.castle_rights ^ rights];
        b.castle_rights = rights;
    }

    // 6. The old en-passant target goes.
    if (b.en_passant != 0) {
        key ^= en_passant_key(b.en_passant);
        b.en_passant = 0;
    }

    bool pawn_move = (mover & PAWN_BITS) != 0;
    // 7. A double step sets a target only when an enemy pawn could take, so that equal
    // positions get equal keys.
    if (pawn_move && (to - from == 32 || to - from == -32) &&
        (b.cells[to - 1] == pawn_code[opponent] || b.cells[to + 1] == pawn_code[opponent])) {
        b.en_passant = (from + to) / 2;
        key ^= en_passant_key(to);
    }

    // 8. The fifty-move clock (a capture resets it below too) and no capture target yet.
    b.halfmove_clock = pawn_move ? 0 : b.halfmove_clock + 1;
    b.last_target = 0;

    // 9. Capture.
    int capture_square = kind == MOVE_EN_PASSANT ? to ^ 16 : to;
    int victim = b.cells[capture_square];
    if (victim != EMPTY) {
        // A Chess960 castle, the one castle with a man on its target: the king "takes" its own
        // rook. Told by the position's rules, as unmake tells it.
        if (kind == MOVE_CASTLE && b.chess960) {
            apply_castle_960(b, from, to, me, key);
            check_board(b, "apply_move", move);
            return;
        }
        undo.captured = true;
        undo.capture_square = capture_square;
        undo.capture_piece = victim;
        undo.capture_slot = b.list_slot[capture_square];
        remove_man(b, capture_square, victim, key);
        b.last_target = to;
        b.halfmove_clock = 0;
    }

    // 10. Promotion: the pawn leaves, the new piece ends its type group in the list.
    if (kind == MOVE_PROMOTE) {
        undo.pawn_slot = b.list_slot[from];
        apply_promotion(b, move, from, to, mover, key);
        check_board(b, "apply_move", move);
        return;
    }

    // 11. Any other move.
    move_man(b, from, to, mover, key);

    // 12. Castling also moves the rook; the rights went in step 5 through the king's square.
    if (kind == MOVE_CASTLE) {
        int rook_from, rook_to;
        castle_rook_squares(to, rook_from, rook_to);
        move_man(b, rook_from, rook_to, ORTHOGONAL_BIT | (me + 1), key);
    }
    b.hash_key = key;
    check_board(b, "apply_move", move);
}

[[gnu::always_inline]] inline void revert_move_inline(board_t& b, int move, const undo_t& undo) {
    // 1. The mover's side, the move's squares and the man now on the to-square.
    int me = undo.side;
    int from = move_from(move), to = move_to(move);
    int kind = move_kind(move);
    int man = b.cells[to];

    // 2. The man goes back to its from-square.
    if (kind == MOVE_PROMOTE) {
        // The promoted piece goes, the pawn returns to its old index.
        revert_promotion(b, from, to, man, me, undo.pawn_slot);
    } else {
        // Castling: the rook first, then the king as an ordinary move.
        if (kind == MOVE_CASTLE && b.chess960) {
            revert_castle_960(b, from, to, me);
            std::memcpy(&b.side, &undo.side, STATE_BYTES);
            check_board(b, "revert_move", move);
            return;
        }
        if (kind == MOVE_CASTLE) {
            int rook_from, rook_to;
            castle_rook_squares(to, rook_from, rook_to);
            shift_man(b, rook_to, rook_from, ORTHOGONAL_BIT | (me + 1));
        }
        shift_man(b, to, from, man);
    }

    // 3. The captured man returns to its old index.
    if (undo.captured) restore_man(b, undo.capture_square, undo.capture_piece, undo.capture_slot);

    // 4. The saved block, history_size included: make added exactly one entry.
    std::memcpy(&b.side, &undo.side, STATE_BYTES);
    check_board(b, "revert_move", move);
}

} // namespace make_detail

using make_detail::apply_move_inline;
using make_detail::revert_move_inline;
