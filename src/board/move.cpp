// Make and unmake out of line (their code is in board/make.h), the promotions' part of them, the
// null move, and the text form of moves.
#include <cstring>

#include "board/keys.h"
#include "board/make.h"
#include "board/move.h"
#ifdef ZORVAN_CHECK_BOARD
#include "base/util.h"
#endif

namespace make_detail {

// Takes the promoted piece off `to` again; counters only.
inline void unpromote(board_t& b, int to, int p) {
    // The slot is read before list_remove and cleared after it. men_count, kind_count and
    // material_sum have no copy in undo_t, so they are counted back here. The piece-square sums
    // and the hashes do have one, and are left alone.
    int c = colour_of(p);
    int slot = b.list_slot[to];
    int* list = b.pieces[c];
    int& count = b.piece_count[c];
    list_remove(b, list, count, slot);
    b.list_slot[to] = -1;
    b.cells[to] = EMPTY;
    b.occupied[c] ^= square_bit[to];
    b.men_count--;
    b.kind_count[piece_index12[p]]--;
    b.material_sum[c] -= piece_value[p];
}

#ifdef ZORVAN_CHECK_BOARD
void check_board(const board_t& b, const char* where, int move) {
    if (board_is_ok(b)) return;
    // Eight bytes exceed the six move_to_text asks for, so text is filled for any move, the null
    // move included.
    char text[8];
    move_to_text(move, text, sizeof(text));
    fatal_error("%s(%s): the board is inconsistent\n", where, text);
}
#endif

[[gnu::noinline]] void apply_promotion(board_t& b, int move, int from, int to, int mover,
                                       uint64_t key) {
    int me = colour_of(mover);
    remove_man(b, from, mover, key);
    int piece = promotion_piece_of(move);
    int* list = b.pieces[me];
    // Finds the slot that keeps the list in descending order of man codes, which the generators'
    // runs by kind depend on. With king, queen, rook, knight and a new rook, slot goes from 4 to 3
    // past the knight and stops behind the equal rook. The king in slot 0 ends the walk, as there
    // is no other lower bound.
    int slot = b.piece_count[me];
    while (b.cells[list[slot - 1]] < piece) slot--;
    list_insert(b, list, b.piece_count[me], slot, to);
    b.cells[to] = piece;
    b.occupied[me] ^= square_bit[to];
    b.men_count++;
    int index = piece_index12[piece];
    // n is the count with the new piece included, and it selects the material key below: a second
    // queen makes n 2 and toggles the key at offset 1 of her kind's block of 16.
    int n = ++b.kind_count[index];
    b.material_sum[me] += piece_value[piece];
    const int16_t* e = pst_entry(piece, to);
    b.pst_opening += e[0];
    b.pst_endgame += e[1];
    // This assigns rather than toggles, so a change made to b.hash_key but not carried in key
    // would be lost.
    b.hash_key = key ^ man_key(piece, to);
    b.material_hash ^= random_keys[16 * index + n - 1];
    b.last_target = to;
}

[[gnu::noinline]] void revert_promotion(board_t& b, int from, int to, int piece, int me,
                                        int pawn_slot) {
    unpromote(b, to, piece);
    restore_man(b, from, pawn_code[me], pawn_slot);
}

} // namespace make_detail

int promotion_piece_of(int move) {
    // Valid for promotions only: a target index of 56 or more is the eighth rank, hence White, and
    // any other is taken as Black's.
    int colour_flag = move_to_index(move) >= 56 ? WHITE_FLAG : BLACK_FLAG;
    return promotion_piece[move_promotion_code(move)] | colour_flag;
}

void apply_move(board_t& b, int move, undo_t& undo) { apply_move_inline(b, move, undo); }

void revert_move(board_t& b, int move, const undo_t& undo) { revert_move_inline(b, move, undo); }

void apply_null_move(board_t& b, null_undo_t& saved) {
    // 1. Save what revert_null_move restores.
    saved.side = b.side;
    saved.en_passant = b.en_passant;
    saved.halfmove_clock = b.halfmove_clock;
    saved.last_target = b.last_target;
    saved.last_mover = b.last_mover;
    saved.hash_key = b.hash_key;
    // 2. History of keys for the repetition test.
    b.key_history[b.history_size++] = b.hash_key;
    // 3. Side to move.
    b.hash_key ^= random_keys[KEY_WHITE_TO_MOVE];
    b.side ^= 1;
    // 4. The old en-passant target goes.
    if (b.en_passant != 0) {
        // The key is looked up from the target, so this must come before the target is zeroed.
        b.hash_key ^= en_passant_key(b.en_passant);
        b.en_passant = 0;
    }
    // 5. A clock of 0 keeps the repetition test from looking back across the null move.
    b.halfmove_clock = 0;
    b.last_target = 0;
    b.last_mover = 0;
    make_detail::check_board(b, "apply_null_move", MOVE_NULL);
}

void revert_null_move(board_t& b, const null_undo_t& saved) {
    b.side = saved.side;
    b.en_passant = saved.en_passant;
    b.halfmove_clock = saved.halfmove_clock;
    b.last_target = saved.last_target;
    b.last_mover = saved.last_mover;
    b.hash_key = saved.hash_key;
    // The count is not in null_undo_t; stepping it back drops the one key pushed by
    // apply_null_move, provided every move made since has been unmade.
    b.history_size--;
    make_detail::check_board(b, "revert_null_move", MOVE_NULL);
}

namespace make_detail {

namespace {

// Moves the king and rook of `me` between two pairs of squares that may overlap: both lifted,
// then both put down, the list slots following them.
void castle_960_shift(board_t& b, int king_from, int rook_from, int king_to, int rook_to, int me) {
    const int king = b.cells[king_from], rook = b.cells[rook_from];
    const int king_slot = b.list_slot[king_from], rook_slot = b.list_slot[rook_from];
    b.cells[king_from] = b.cells[rook_from] = EMPTY;
    b.list_slot[king_from] = b.list_slot[rook_from] = -1;
    b.cells[king_to] = king;
    b.cells[rook_to] = rook;
    b.list_slot[king_to] = king_slot;
    b.list_slot[rook_to] = rook_slot;
    b.pieces[me][king_slot] = king_to;
    b.pieces[me][rook_slot] = rook_to;
    b.occupied[me] = (b.occupied[me] & ~(square_bit[king_from] | square_bit[rook_from])) |
                     square_bit[king_to] | square_bit[rook_to];
}

} // namespace

void apply_castle_960(board_t& b, int king, int rook, int me, uint64_t key) {
    int king_to, rook_to;
    castle_960_targets(king, rook, me, king_to, rook_to);
    const int king_man = b.cells[king], rook_man = b.cells[rook];
    castle_960_shift(b, king, rook, king_to, rook_to, me);
    key ^= man_key(king_man, king) ^ man_key(king_man, king_to) ^ man_key(rook_man, rook) ^
           man_key(rook_man, rook_to);
    const int16_t *kf = pst_entry(king_man, king), *kt = pst_entry(king_man, king_to);
    const int16_t *rf = pst_entry(rook_man, rook), *rt = pst_entry(rook_man, rook_to);
    b.pst_opening += kt[0] - kf[0] + rt[0] - rf[0];
    b.pst_endgame += kt[1] - kf[1] + rt[1] - rf[1];
    b.hash_key = key;
}

void revert_castle_960(board_t& b, int king, int rook, int me) {
    int king_to, rook_to;
    castle_960_targets(king, rook, me, king_to, rook_to);
    castle_960_shift(b, king_to, rook_to, king, rook, me);
}

} // namespace make_detail

bool move_to_text(int move, char* buffer, int size) {
    // Five characters and the terminator, as in "e7e8q"; a smaller buffer is left untouched.
    if (size < 6) return false;
    if (move == MOVE_NULL) {
        std::memcpy(buffer, "null", 5);
        return true;
    }
    int from = move_from_index(move), to = move_to_index(move);
    int n = 0;
    // Index 12 gives file 4 and rank 1, so "e2".
    buffer[n++] = static_cast<char>('a' + (from & 7));
    buffer[n++] = static_cast<char>('1' + (from >> 3));
    buffer[n++] = static_cast<char>('a' + (to & 7));
    buffer[n++] = static_cast<char>('1' + (to >> 3));
    // The whole kind is compared, because MOVE_EN_PASSANT contains the MOVE_PROMOTE bit too.
    if (move_kind(move) == MOVE_PROMOTE)
        // Black's letters are the lower-case ones.
        buffer[n++] = piece_letter(promotion_piece[move_promotion_code(move)] | BLACK_FLAG);
    buffer[n] = '\0';
    return true;
}

int move_from_text(const board_t& board, const char* text, int* length) {
    if (length != nullptr) *length = 0;
    for (int i = 0; i < 4; i++) {
        char lo = (i & 1) ? '1' : 'a', hi = (i & 1) ? '8' : 'h';
        if (text[i] < lo || text[i] > hi) return MOVE_NONE;
    }
    int from_index = (text[1] - '1') * 8 + (text[0] - 'a');
    int to_index = (text[3] - '1') * 8 + (text[2] - 'a');
    int move = move_make(from_index, to_index);
    int consumed = 4;
    char c = text[4];
    if (c != ' ' && c != '\0') {
        const char* letters = "nbrq";
        const char* hit = std::strchr(letters, c);
        if (hit == nullptr) return MOVE_NONE;
        move |= MOVE_PROMOTE | static_cast<int>(hit - letters) << 12;
        consumed = 5;
    }
    if (length != nullptr) *length = consumed;
    // A promotion letter on a king or en-passant move would clash with those kinds; such a text
    // stays a promotion, which no legal move list holds.
    if (consumed == 5) return move;
    int from = square_of_index[from_index], to = square_of_index[to_index];
    int man = board.cells[from];
    // Chess960 writes a castle as the king taking its own rook; elsewhere it is the king's
    // two-square step.
    if (board.chess960) {
        if ((man & KING_BIT) && board.cells[to] == (ORTHOGONAL_BIT | (man & 3)))
            move |= MOVE_CASTLE;
    } else if ((man & KING_BIT) && square_rank(from) == square_rank(to) &&
               (to - from == 2 || to - from == -2)) {
        move |= MOVE_CASTLE;
    }
    if ((man & PAWN_BITS) && board.en_passant != 0 && to == board.en_passant)
        move |= MOVE_EN_PASSANT;
    return move;
}
