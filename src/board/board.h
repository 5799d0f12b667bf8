// The position record, square and piece numbering, and the read-only tables that every board,
// search and evaluation routine indexes.
//
// Squares live on a 16 x 16 board with a four-square margin: square = (rank + 4) * 16 + file + 4,
// so a1 = 68 and h8 = 187, and no knight jump or slide from a real square leaves the array.
// Piece codes are bit sets (see the PIECE_* constants); tests look at bits, not whole codes.
// A board_t holds no pointers, so a byte copy is a complete copy (each search thread has one).
#pragma once

#include <bit>
#include <cstdint>

// Colours and colour flags (flag = colour + 1).
constexpr int WHITE = 0;
constexpr int BLACK = 1;

// Piece-code bits.
constexpr int WHITE_FLAG = 1;
constexpr int BLACK_FLAG = 2;
constexpr int WHITE_PAWN_BIT = 4;
constexpr int BLACK_PAWN_BIT = 8;
constexpr int KNIGHT_BIT = 16;
constexpr int DIAGONAL_BIT = 32;
constexpr int ORTHOGONAL_BIT = 64;
constexpr int KING_BIT = 128;
constexpr int PAWN_BITS = WHITE_PAWN_BIT | BLACK_PAWN_BIT;
constexpr int SLIDER_BITS = DIAGONAL_BIT | ORTHOGONAL_BIT;

constexpr int EMPTY = 0;
constexpr int OFF_BOARD = 16; // knight bit without a colour: never "a man of side c"

// Whole man codes.
constexpr int WHITE_PAWN = 5, BLACK_PAWN = 10;
constexpr int WHITE_KNIGHT = 17, BLACK_KNIGHT = 18;
constexpr int WHITE_BISHOP = 33, BLACK_BISHOP = 34;
constexpr int WHITE_ROOK = 65, BLACK_ROOK = 66;
constexpr int WHITE_QUEEN = 97, BLACK_QUEEN = 98;
constexpr int WHITE_KING = 129, BLACK_KING = 130;

// Square numbers of the 16 x 16 board.
constexpr int square_make(int file, int rank) { return (rank + 4) * 16 + file + 4; }
constexpr int square_file(int sq) { return sq & 15; } // column 4..11
constexpr int square_rank(int sq) { return sq >> 4; } // row 4..11
constexpr bool square_on_board(int sq) { return ((sq - 68) & ~0x77) == 0; }
constexpr int square_colour(int sq) { return (sq ^ (sq >> 4)) & 1; }

// clang-format off
enum : int {
    A1 = 68,  B1, C1, D1, E1, F1, G1, H1,
    A2 = 84,  B2, C2, D2, E2, F2, G2, H2,
    A3 = 100, B3, C3, D3, E3, F3, G3, H3,
    A4 = 116, B4, C4, D4, E4, F4, G4, H4,
    A5 = 132, B5, C5, D5, E5, F5, G5, H5,
    A6 = 148, B6, C6, D6, E6, F6, G6, H6,
    A7 = 164, B7, C7, D7, E7, F7, G7, H7,
    A8 = 180, B8, C8, D8, E8, F8, G8, H8,
};
// clang-format on

// Castling-right bits.
constexpr int CASTLE_WHITE_KING = 1;
constexpr int CASTLE_WHITE_QUEEN = 2;
constexpr int CASTLE_BLACK_KING = 4;
constexpr int CASTLE_BLACK_QUEEN = 8;

constexpr int KEY_HISTORY_SIZE = 4096;
// Bound on history_size outside a search: the search pushes one key per ply, at most a few
// hundred, on top of the game's. history_size >= min(halfmove_clock, KEY_HISTORY_KEPT) always
// holds, so the repetition test (which stops at the fifty-move rule) never reads below slot 0.
constexpr int KEY_HISTORY_KEPT = KEY_HISTORY_SIZE - 512;

struct board_t {
    // Derived from cells by board_init_list and kept up to date by make/unmake.
    uint64_t occupied[2];  // per colour, bit i = the man on square index i (a1 = 0, h8 = 63)
    uint64_t pawn_bits[2]; // per colour, the pawns among them
    int material_sum[2];   // per colour, piece_value of pawns and pieces, kings excluded
    int cells[256];        // piece code per square; 0 empty, 16 off board
    int list_slot[256];    // index of the man in pieces[] or pawns[]; -1 elsewhere
    int pieces[2][32];     // king at 0, then decreasing type; 0-terminated
    int piece_count[2];    // entries in pieces[c], king included
    int pawns[2][16];      // 0-terminated
    int pawn_count[2];
    int men_count;         // all men of both colours
    int kind_count[12];    // per 12-index
    int pawn_ranks[2][16]; // [colour][column]: bit r = relative rank r holds a pawn

    // Game state: set by FEN set-up, saved in undo_t, restored by unmake.
    int side;
    int castle_rights;
    int en_passant; // landing square of a possible en-passant capture, 0 if none
    int halfmove_clock;
    int history_size;
    int last_target; // to-square of the last capture or promotion, else 0
    int last_mover;  // piece code of the last mover; 0 after a null move and after set-up

    // Running sums and keys: saved in undo_t and copied back by unmake.
    int pst_opening;
    int pst_endgame;
    uint64_t hash_key;
    uint64_t pawn_hash;
    uint64_t material_hash;

    // Castling as board_from_fen set it up for this position's own kings and rooks: whether its
    // castles follow the Chess960 rules (the "UCI_Chess960" switch at set-up), the rook of each
    // right by its bit number (0 for none), and the rights a move from or to each square leaves
    // standing (its king's square clears both of its colour's, a rook's square its own).
    bool chess960;
    int castle_rook_square[4];
    uint8_t castle_mask[256];

    uint64_t key_history[KEY_HISTORY_SIZE]; // hash_key of earlier positions, oldest first
};

// Where each kind's run ends in pieces[c]: the list holds the king at 0, then the queens, rooks,
// bishops and knights, each kind in one run as long as its kind count, so a walk over one kind
// needs no test of the codes.
struct piece_runs_t {
    int queens_end;
    int rooks_end;
    int bishops_end;
    int knights_end;
};

inline piece_runs_t piece_runs(const board_t& board, int colour) {
    piece_runs_t runs;
    runs.queens_end = 1 + board.kind_count[8 + colour];
    runs.rooks_end = runs.queens_end + board.kind_count[6 + colour];
    runs.bishops_end = runs.rooks_end + board.kind_count[4 + colour];
    runs.knights_end = runs.bishops_end + board.kind_count[2 + colour];
    return runs;
}

// Tables indexed by a delta (target - from) in -119..119: the storage is offset so that the
// text's own indexing (distance[delta]) works unchanged.
inline int distance_storage[239];
inline int line_step_storage[239];
inline int any_step_storage[239];
inline int attackers_mask_storage[239];
inline int step_sliders_storage[35];
inline constexpr int* distance = distance_storage + 119;
inline constexpr int* line_step = line_step_storage + 119;
inline constexpr int* any_step = any_step_storage + 119;
inline constexpr int* attackers_mask = attackers_mask_storage + 119;
inline constexpr int* step_sliders = step_sliders_storage + 17;
// [delta + 119]: the line_slot of line_step[delta], -1 where line_step is 0.
inline int8_t line_slot_storage[239];
inline constexpr int8_t* delta_line_slot = line_slot_storage + 119;

// The occupancy bit of each square (0 off the board), and the squares along each line from a
// square to the edge, the square itself left out: [line_slot(step)][square index]. A line's
// nearest man is its set bit nearest the square, the lowest for the steps that go up the board.
extern uint64_t square_bit[256];
extern uint64_t line_bits[8][64];
extern uint8_t line_length[8][64]; // squares on the line
// By square index: a knight's and a king's targets, and the union of a bishop's or a rook's lines.
extern uint64_t knight_bits[64];
extern uint64_t king_bits[64];
extern uint64_t bishop_lines[64];
extern uint64_t rook_lines[64];
// The squares from which some piece (not a pawn) could attack the square: its lines and its
// knight squares, whatever stands between.
extern uint64_t piece_reach[64];
// The slot of a line's step, in queen_steps order.
constexpr int line_slot(int step) {
    return step == -17   ? 0
           : step == -16 ? 1
           : step == -15 ? 2
           : step == -1  ? 3
           : step == 1   ? 4
           : step == 15  ? 5
           : step == 16  ? 6
                         : 7;
}

// The square index of the man nearest to a square along its line of step D, given the line's
// men (at least one): the lowest bit for the steps that go up the board, the highest for the rest.
// The compiler's bit scans are undefined for no bits, which every caller rules out, so unlike
// the standard counts they carry no test for that case: a plain bit scan each.
template <int D> inline int nearest_man(uint64_t men) {
    return D > 0 ? __builtin_ctzll(men) : 63 - __builtin_clzll(men);
}

// The same for a slot known only at run time (slots 4..7 go up the board).
inline int nearest_man_on(int slot, uint64_t men) {
    return slot >= 4 ? __builtin_ctzll(men) : 63 - __builtin_clzll(men);
}
// The slider bit of each slot's line: the slots alternate between the kinds as the steps do.
inline constexpr int slot_sliders[8] = {DIAGONAL_BIT,   ORTHOGONAL_BIT, DIAGONAL_BIT,
                                        ORTHOGONAL_BIT, ORTHOGONAL_BIT, DIAGONAL_BIT,
                                        ORTHOGONAL_BIT, DIAGONAL_BIT};
// Whether nothing stands between the squares of indices `from` and `to`, which share the line
// of `slot` from `from`: the squares beyond `from` towards `to` that are also beyond `to`
// towards `from` (slot 7 - slot is the line's other direction) hold no man.
inline bool line_is_clear(const board_t& board, int slot, int from, int to) {
    return (line_bits[slot][from] & line_bits[7 - slot][to] &
            (board.occupied[WHITE] | board.occupied[BLACK])) == 0;
}

extern int square_of_index[64];
extern int square_index_of[256];
extern uint8_t square_is_promotion[256];
extern int piece_index12[256];
extern int piece_type6[256];
extern int piece_index4[256];
extern const int* piece_steps[256]; // 0-terminated step list, or nullptr
extern int piece_value[256];
extern uint64_t castle_key[16];
// Chess960, as the "UCI_Chess960" option sets it, for the positions set up from now on
// (board_t.chess960 holds it for each): the FEN's castling field may name the rooks by file, the
// king and rook land on the standard squares from wherever they start, and a castle is encoded
// and written as the king taking its own rook ("e1h1"). Off, castling is the standard one,
// encoded and written as the king's two-square move ("e1g1").
extern bool chess960;
// Sets the board's castle_mask and castle_rook_square for the kings on king[colour] and the
// rooks on rook[right's bit number], 0 for a right without a rook.
void castle_squares_set(board_t& board, const int king[2], const int rook[4]);
// The squares a Chess960 castle of `me` lands its king and rook on: the g- and f-files with a
// rook on the king's right, the c- and d-files with one on its left.
inline void castle_960_targets(int king, int rook, int me, int& king_to, int& rook_to) {
    const int rank_start = square_make(0, me == WHITE ? 0 : 7);
    king_to = rank_start + (rook > king ? 6 : 2);
    rook_to = rank_start + (rook > king ? 5 : 3);
}
// Defined here rather than in tables.cpp so that the compiler sees the constants: the
// generators and the evaluation then unroll their step loops with the offsets in the code.
inline constexpr int promotion_piece[4] = {KNIGHT_BIT, DIAGONAL_BIT, ORTHOGONAL_BIT, SLIDER_BITS};
inline constexpr int pawn_code[2] = {WHITE_PAWN, BLACK_PAWN};
inline constexpr int pawn_step[2] = {16, -16};
inline constexpr int rank_flip[2] = {0, 15};

// The step orders fix the order of generated moves.
inline constexpr int knight_steps[9] = {-33, -31, -18, -14, 14, 18, 31, 33, 0};
inline constexpr int bishop_steps[5] = {-17, -15, 15, 17, 0};
inline constexpr int rook_steps[5] = {-16, -1, 1, 16, 0};
inline constexpr int queen_steps[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};
inline constexpr int king_steps[9] = {-17, -16, -15, -1, 1, 15, 16, 17, 0};

// Pawn bit tables over a row or column number 0..15 (only 4..11 meaningful).
extern int rank_bit[16];
extern int bits_below[16];
extern int bits_upto[16];
extern int bits_above[16];
extern int bits_from[16];
extern int next_one[16];
extern int next_two[16];
extern int next_three[16];
// Tables over an 8-bit set.
extern int lowest_row[256];
extern int highest_row[256];
extern int bit_count[256];
extern int bit_mirror[256];

constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Fills every board table, the generators' own included, in the order they depend on one
// another: once, before the first set-up and before the evaluation builds its tables. (It
// lives with the generators, whose tables are built from the others.)
void board_tables_init();
// The tables that depend on nothing else: everything but the generators'.
void board_static_tables_init();
bool few_pieces_left(const board_t& board);
char piece_letter(int code);

// Set-up (fen.cpp). Both end the program on bad input.
void board_from_fen(board_t& board, const char* text);
void board_init_list(board_t& board);

// Drops the key-history entries the repetition test can no longer reach, so that
// history_size stays at most KEY_HISTORY_KEPT however many moves a game has; what the
// repetition and fifty-move tests see is unchanged. Call after each move played outside a search.
void board_compact_history(board_t& board);

// The same as to = from for everything a search reads: the key history is copied only up to
// history_size, since no entry above it is read before a move writes it (a whole copy moves
// 32 KB of stale keys at every root iteration).
void board_copy(board_t& to, const board_t& from);

// Recomputes every derived field from cells and compares: true when the board is consistent.
bool board_is_ok(const board_t& board);
