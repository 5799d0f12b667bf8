// FEN set-up, the rebuild of every derived field from the squares, and the key-history bound.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "base/util.h"
#include "board/attack.h"
#include "board/board.h"
#include "board/keys.h"
#include "board/psqt_table.h"

namespace {

[[noreturn]] void bad_fen(int pos) { fatal_error("board_from_fen(): bad FEN (pos=%d)\n", pos); }

[[noreturn]] void illegal_position() { fatal_error("board_init_list(): illegal position\n"); }

int man_code_of_letter(char c) {
    switch (c) {
    case 'P': return WHITE_PAWN;
    case 'p': return BLACK_PAWN;
    case 'N': return WHITE_KNIGHT;
    case 'n': return BLACK_KNIGHT;
    case 'B': return WHITE_BISHOP;
    case 'b': return BLACK_BISHOP;
    case 'R': return WHITE_ROOK;
    case 'r': return BLACK_ROOK;
    case 'Q': return WHITE_QUEEN;
    case 'q': return BLACK_QUEEN;
    case 'K': return WHITE_KING;
    case 'k': return BLACK_KING;
    default: return EMPTY;
    }
}

// The halfmove clock is read like a decimal conversion that stops at the first non-digit; it
// saturates instead of overflowing, since any value this large is past the fifty-move rule.
int read_clock(const char* text) {
    int value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        if (value > 100000000) value = 100000000;
    }
    return value;
}

// Attackers of the king of the side to move; set-up refuses three or more, which no game can
// reach and which the two-checker record cannot describe.
int count_checkers(const board_t& board) {
    int me = board.side, o = me ^ 1;
    int k = board.pieces[me][0];
    int s = k - pawn_step[o];
    int count = (board.cells[s + 1] == pawn_code[o]) + (board.cells[s - 1] == pawn_code[o]);
    for (int i = 1; board.pieces[o][i] != 0; i++) {
        int from = board.pieces[o][i];
        if (piece_attacks(board, board.cells[from], from, k)) count++;
    }
    return count;
}

// The castling field of a Chess960 FEN, in the two forms GUIs send, letters in any order: a
// rook's file ("HAha", "Bb"), or K Q k q for the outermost rook on that side of the king (X-FEN,
// which writes a file only for an inner rook). A right needs its king on its first rank and the
// rook there on that side; a letter whose men are not in place is read and dropped, as in the
// standard field. Returns the position after the field.
int read_castles_960(board_t& board, const char* text, int pos) {
    int kings[2] = {0, 0}, rooks[4] = {0, 0, 0, 0};
    if (text[pos] == '-') {
        castle_squares_set(board, kings, rooks);
        return pos + 1;
    }
    for (;; pos++) {
        const char letter = text[pos];
        int colour, file;
        if (letter >= 'A' && letter <= 'H')
            colour = WHITE, file = letter - 'A';
        else if (letter >= 'a' && letter <= 'h')
            colour = BLACK, file = letter - 'a';
        else if (letter == 'K' || letter == 'Q')
            colour = WHITE, file = letter == 'K' ? 8 : -1;
        else if (letter == 'k' || letter == 'q')
            colour = BLACK, file = letter == 'k' ? 8 : -1;
        else
            break;
        const int rank = colour == WHITE ? 0 : 7;
        const int king_code = colour == WHITE ? WHITE_KING : BLACK_KING;
        const int rook_code = colour == WHITE ? WHITE_ROOK : BLACK_ROOK;
        int king_file = -1;
        for (int f = 0; f < 8; f++)
            if (board.cells[square_make(f, rank)] == king_code) king_file = f;
        if (king_file < 0) continue;
        // K and Q: the outermost rook, searched from the board's edge inwards.
        if (file == 8 || file == -1) {
            const int step = file == 8 ? -1 : 1;
            for (int f = file == 8 ? 7 : 0; f != king_file; f += step)
                if (board.cells[square_make(f, rank)] == rook_code) {
                    file = f;
                    break;
                }
            if (file == 8 || file == -1) continue;
        }
        if (file == king_file || board.cells[square_make(file, rank)] != rook_code) continue;
        const int right = 2 * colour + (file > king_file ? 0 : 1);
        if (board.castle_rights & (1 << right)) continue; // the first letter for a right holds
        board.castle_rights |= 1 << right;
        kings[colour] = square_make(king_file, rank);
        rooks[right] = square_make(file, rank);
    }
    castle_squares_set(board, kings, rooks);
    return pos;
}

} // namespace

void board_from_fen(board_t& board, const char* text) {
    // 1. Empty board inside the margin.
    for (int s = 0; s < 256; s++) board.cells[s] = OFF_BOARD;
    for (int i = 0; i < 64; i++) board.cells[square_of_index[i]] = EMPTY;
    board.side = -1;
    board.castle_rights = 0;
    board.en_passant = 0;
    board.halfmove_clock = 0;

    // 2. Placement, rank 8 first; every rank must describe exactly eight squares.
    int pos = 0;
    for (int rank = 7; rank >= 0; rank--) {
        int file = 0;
        while (file < 8) {
            char c = text[pos];
            if (c >= '1' && c <= '8') {
                if (file + (c - '0') > 8) bad_fen(pos);
                file += c - '0';
            } else {
                int code = man_code_of_letter(c);
                if (code == EMPTY) bad_fen(pos);
                board.cells[square_make(file, rank)] = code;
                file++;
            }
            pos++;
        }
        if (rank > 0) {
            if (text[pos] != '/') bad_fen(pos);
            pos++;
        }
    }
    // 3. A blank after the placement.
    if (text[pos] != ' ') bad_fen(pos);
    pos++;

    // 4. Side to move.
    if (text[pos] == 'w')
        board.side = WHITE;
    else if (text[pos] == 'b')
        board.side = BLACK;
    else
        bad_fen(pos);
    pos++;
    if (text[pos] != ' ') bad_fen(pos);
    pos++;

    // 5. Castling: "-", or K Q k q in this order, each optional; a right whose king and rook
    // are not on their initial squares is dropped silently. Chess960 reads its own forms.
    const int* c = board.cells;
    board.chess960 = chess960;
    if (chess960) {
        pos = read_castles_960(board, text, pos);
    } else if (text[pos] == '-') {
        pos++;
    } else {
        if (text[pos] == 'K') {
            if (c[E1] == WHITE_KING && c[H1] == WHITE_ROOK)
                board.castle_rights |= CASTLE_WHITE_KING;
            pos++;
        }
        if (text[pos] == 'Q') {
            if (c[E1] == WHITE_KING && c[A1] == WHITE_ROOK)
                board.castle_rights |= CASTLE_WHITE_QUEEN;
            pos++;
        }
        if (text[pos] == 'k') {
            if (c[E8] == BLACK_KING && c[H8] == BLACK_ROOK)
                board.castle_rights |= CASTLE_BLACK_KING;
            pos++;
        }
        if (text[pos] == 'q') {
            if (c[E8] == BLACK_KING && c[A8] == BLACK_ROOK)
                board.castle_rights |= CASTLE_BLACK_QUEEN;
            pos++;
        }
    }
    if (!chess960) {
        const int kings[2] = {E1, E8}, rooks[4] = {H1, A1, H8, A8};
        castle_squares_set(board, kings, rooks);
    }
    if (text[pos] != ' ') bad_fen(pos);
    pos++;

    // 6. En passant: kept only when a capture onto the target is really possible, so that the
    // key matches the same position written with "-".
    if (text[pos] == '-') {
        pos++;
    } else {
        if (text[pos] < 'a' || text[pos] > 'h') bad_fen(pos);
        int file = text[pos] - 'a';
        pos++;
        if (text[pos] != (board.side == WHITE ? '6' : '3')) bad_fen(pos);
        pos++;
        int target = square_make(file, board.side == WHITE ? 5 : 2);
        int behind = target ^ 16;
        int mine = pawn_code[board.side];
        if (c[target] == EMPTY && c[behind] == pawn_code[board.side ^ 1] &&
            (c[behind - 1] == mine || c[behind + 1] == mine))
            board.en_passant = target;
    }

    // 7. Halfmove clock; the full-move number and anything after it are ignored.
    if (text[pos] == ' ' && text[pos + 1] >= '0' && text[pos + 1] <= '9')
        board.halfmove_clock = read_clock(text + pos + 1);

    // 8. Every derived field, with the position's legality checks.
    board_init_list(board);
}

void board_init_list(board_t& board) {
    // 1. No man listed yet.
    for (int s = 0; s < 256; s++) board.list_slot[s] = -1;
    board.men_count = 0;
    for (int i = 0; i < 12; i++) board.kind_count[i] = 0;

    // 2. Lists, counts and sums per colour, White first.
    for (int colour = 0; colour < 2; colour++) {
        int flag = colour + 1;
        board.material_sum[colour] = 0;
        board.occupied[colour] = 0;
        int* pieces = board.pieces[colour];
        int n = 0;
        for (int i = 0; i < 64; i++) {
            int sq = square_of_index[i];
            int p = board.cells[sq];
            if (p == EMPTY) continue;
            if (piece_index12[p] < 0) illegal_position();
            if ((p & flag) == 0) continue;
            board.occupied[colour] |= square_bit[sq];
            if ((p & PAWN_BITS) != 0) continue;
            if (n == 16) illegal_position();
            board.list_slot[sq] = n;
            pieces[n++] = sq;
            board.kind_count[piece_index12[p]]++;
            board.men_count++;
            if ((p & KING_BIT) == 0) board.material_sum[colour] += piece_value[p];
        }
        if (board.kind_count[10 + colour] != 1) illegal_position();
        // Printed after each colour's scan, so such a position prints the line twice.
        if (board.kind_count[4] >= 10) std::printf("illegal position!\n");

        pieces[n] = 0;
        board.piece_count[colour] = n;
        // Stable insertion sort by decreasing type: the king first, equal types in scan order.
        for (int i = 1; i < n; i++) {
            int sq = pieces[i];
            int type = piece_type6[board.cells[sq]];
            int j = i;
            while (j > 0 && piece_type6[board.cells[pieces[j - 1]]] < type) {
                pieces[j] = pieces[j - 1];
                board.list_slot[pieces[j]] = j;
                j--;
            }
            pieces[j] = sq;
            board.list_slot[sq] = j;
        }

        for (int col = 0; col < 16; col++) board.pawn_ranks[colour][col] = 0;
        board.pawn_bits[colour] = 0;
        int* pawns = board.pawns[colour];
        int m = 0;
        for (int i = 0; i < 64; i++) {
            int sq = square_of_index[i];
            if (board.cells[sq] != pawn_code[colour]) continue;
            if (m == 8 || square_is_promotion[sq]) illegal_position();
            board.list_slot[sq] = m;
            pawns[m++] = sq;
            board.kind_count[piece_index12[pawn_code[colour]]]++;
            board.men_count++;
            board.pawn_ranks[colour][square_file(sq)] |=
                rank_bit[square_rank(sq) ^ rank_flip[colour]];
            board.pawn_bits[colour] |= square_bit[sq];
            board.material_sum[colour] += 100;
        }
        pawns[m] = 0;
        board.pawn_count[colour] = m;
        if (n + m > 16) illegal_position();
    }

    // 3. No last move.
    board.last_target = 0;
    board.last_mover = 0;

    // 4. Piece-square sums.
    board.pst_opening = 0;
    board.pst_endgame = 0;
    for (int colour = 0; colour < 2; colour++) {
        for (int pass = 0; pass < 2; pass++) {
            const int* list = pass == 0 ? board.pieces[colour] : board.pawns[colour];
            for (int i = 0; list[i] != 0; i++) {
                int sq = list[i];
                const int16_t* entry =
                    piece_square_table[piece_index12[board.cells[sq]]][square_index_of[sq]];
                board.pst_opening += entry[0];
                board.pst_endgame += entry[1];
            }
        }
    }

    // 5. Zero keys for the plies the clock says were played without a repetition. A clock past
    // the history bound keeps its value for the fifty-move rule, but only the most recent
    // KEY_HISTORY_KEPT plies get entries: the draw rule ends a game long before that, so the
    // repetition test never looks so far back.
    int kept = board.halfmove_clock < KEY_HISTORY_KEPT ? board.halfmove_clock : KEY_HISTORY_KEPT;
    for (int i = 0; i < kept; i++) board.key_history[i] = 0;
    board.history_size = kept;

    // 6. The three keys.
    board.hash_key = position_key_compute(board);
    board.pawn_hash = pawn_key_compute(board);
    board.material_hash = material_key_compute(board);

    // 7. The side not to move must not be in check, and the side to move faces at most two
    // checkers.
    int o = board.side ^ 1;
    if (square_attacked_by(board, board.pieces[o][0], board.side)) illegal_position();
    if (count_checkers(board) > 2) illegal_position();
}

void board_compact_history(board_t& board) {
    if (board.history_size <= KEY_HISTORY_KEPT) return;
    // The repetition test looks back at most halfmove_clock entries, and never across a reset
    // of the clock; everything older can go.
    int keep = board.halfmove_clock;
    if (keep > KEY_HISTORY_KEPT) keep = KEY_HISTORY_KEPT;
    if (keep > board.history_size) keep = board.history_size;
    int drop = board.history_size - keep;
    for (int i = 0; i < keep; i++) board.key_history[i] = board.key_history[drop + i];
    board.history_size = keep;
}

// The key history must stay the last field for the prefix copy to take everything else.
static_assert(offsetof(board_t, key_history) + sizeof(board_t::key_history) == sizeof(board_t));

void board_copy(board_t& to, const board_t& from) {
    std::memcpy(&to, &from, offsetof(board_t, key_history));
    std::memcpy(to.key_history, from.key_history,
                static_cast<size_t>(from.history_size) * sizeof(uint64_t));
}
