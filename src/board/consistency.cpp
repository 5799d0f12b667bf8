// board_is_ok: recounts every derived field from the squares and compares; the tests call it
// after make and unmake over whole trees.
#include "board/board.h"
#include "board/keys.h"
#include "board/psqt_table.h"

bool board_is_ok(const board_t& b) {
    // Squares: the margin is off board, real squares hold nothing or a man.
    for (int s = 0; s < 256; s++) {
        int p = b.cells[s];
        if (!square_on_board(s)) {
            if (p != OFF_BOARD) return false;
        } else if (p != EMPTY && piece_index12[p] < 0) {
            return false;
        }
    }
    if (b.side != WHITE && b.side != BLACK) return false;
    if (b.castle_rights < 0 || b.castle_rights > 15) return false;
    if (b.halfmove_clock < 0) return false;
    if (b.history_size < 0 || b.history_size >= KEY_HISTORY_SIZE) return false;

    int kind_count[12] = {};
    int material[2] = {0, 0};
    int ranks[2][16] = {};
    int men = 0, opening = 0, endgame = 0;
    uint64_t occupied[2] = {0, 0};
    uint64_t pawn_bits[2] = {0, 0};
    for (int i = 0; i < 64; i++) {
        int sq = square_of_index[i];
        int p = b.cells[sq];
        if (p == EMPTY) {
            if (b.list_slot[sq] != -1) return false;
            continue;
        }
        int c = (p & 3) - 1;
        occupied[c] |= square_bit[sq];
        int slot = b.list_slot[sq];
        bool pawn = (p & PAWN_BITS) != 0;
        const int* list = pawn ? b.pawns[c] : b.pieces[c];
        int count = pawn ? b.pawn_count[c] : b.piece_count[c];
        if (slot < 0 || slot >= count || list[slot] != sq) return false;
        kind_count[piece_index12[p]]++;
        men++;
        if (!(p & KING_BIT)) material[c] += piece_value[p];
        if (pawn) ranks[c][square_file(sq)] |= rank_bit[square_rank(sq) ^ rank_flip[c]];
        if (pawn) pawn_bits[c] |= square_bit[sq];
        opening += piece_square_table[piece_index12[p]][i][0];
        endgame += piece_square_table[piece_index12[p]][i][1];
    }

    for (int c = 0; c < 2; c++) {
        // Lists: terminated, of the right colour and kind, king first, types not increasing.
        if (b.piece_count[c] < 1 || b.pawn_count[c] < 0 || b.pawn_count[c] > 8) return false;
        if (b.piece_count[c] + b.pawn_count[c] > 16) return false;
        if (b.pieces[c][b.piece_count[c]] != 0 || b.pawns[c][b.pawn_count[c]] != 0) return false;
        if (b.cells[b.pieces[c][0]] != (KING_BIT | (c + 1))) return false;
        int last_type = 6;
        for (int i = 0; i < b.piece_count[c]; i++) {
            int p = b.cells[b.pieces[c][i]];
            if ((p & (c + 1)) == 0 || (p & PAWN_BITS)) return false;
            if (piece_type6[p] > last_type) return false;
            last_type = piece_type6[p];
        }
        for (int i = 0; i < b.pawn_count[c]; i++)
            if (b.cells[b.pawns[c][i]] != pawn_code[c]) return false;
        if (b.material_sum[c] != material[c]) return false;
        if (b.occupied[c] != occupied[c] || b.pawn_bits[c] != pawn_bits[c]) return false;
        for (int col = 0; col < 16; col++)
            if (b.pawn_ranks[c][col] != ranks[c][col]) return false;
    }
    if (kind_count[10] != 1 || kind_count[11] != 1) return false;
    for (int i = 0; i < 12; i++)
        if (b.kind_count[i] != kind_count[i]) return false;
    if (b.men_count != men) return false;
    if (b.pst_opening != opening || b.pst_endgame != endgame) return false;

    // Castling rights only with the king and rook at home: each right's rook where the set-up
    // found it, and its king on the first rank, where castle_mask keeps it while the right lasts.
    const int* c = b.cells;
    for (int right = 0; right < 4; right++) {
        if ((b.castle_rights & (1 << right)) == 0) continue;
        const int colour = right / 2;
        const int rook = b.castle_rook_square[right];
        const int king = b.pieces[colour][0];
        if (c[rook] != (colour == WHITE ? WHITE_ROOK : BLACK_ROOK) ||
            square_rank(king) != square_rank(rook) || b.castle_mask[king] & (3 << (2 * colour)))
            return false;
    }

    // An en-passant target is set only when a pawn of the side to move can take onto it.
    if (b.en_passant != 0) {
        int t = b.en_passant;
        int me = b.side;
        if (!square_on_board(t) || square_rank(t) != (me == WHITE ? 9 : 6)) return false;
        if (c[t] != EMPTY || c[t ^ 16] != pawn_code[me ^ 1]) return false;
        if (c[(t ^ 16) - 1] != pawn_code[me] && c[(t ^ 16) + 1] != pawn_code[me]) return false;
    }

    return b.hash_key == position_key_compute(b) && b.pawn_hash == pawn_key_compute(b) &&
           b.material_hash == material_key_compute(b);
}
