// Zorvan's endgame tablebases: every position of two kings and up to three further men, solved
// by distance to mate. Shared by the generator (make_tablebases) and the library the engine loads
// through its bitbase binding (egbbso.so, egbbdll.dll).
//
// Squares are 0..63 with a1 = 0, b1 = 1 .. h8 = 63. Castling and en passant are never part of a
// position: the probe interface passes neither.
//
// Endings. A table holds one material with White as the stronger side: more men, or with as
// many men the more valuable ones (queen, rook, bishop, knight, pawn in that order, compared man
// by man from each side's most valuable). Three men are never shared out evenly, so there the
// count alone decides. Its name lists White's men then Black's, kings included ("KQKR", "KRPKR"). A
// position with Black stronger is looked up with the colours swapped (ranks mirrored, side to move
// swapped). KK needs no table.
//
// Index of a position in its table (one array per side to move), the men in index order (White's
// first, each side's by value):
//   index = ((king_pair * span(man 1) + slot(man 1)) * span(man 2) + slot(man 2)) * ...
// so that the four-men tables keep the index they had before the five-men ones came. A pawn's slot
// is its square - 8 (48 squares, ranks 2 to 7), any other man's is its square. The kings choose one
// of the board's symmetries first: with pawns only the file mirror, so that the White king stands
// on files a to d (1806 king pairs); without pawns all eight, so that the White king stands in the
// triangle a1-d1-d4 and, with it on the diagonal a1-h8, the Black king on or below that diagonal
// (462 king pairs). When both kings stand on that diagonal, the position and its mirror image
// across it share the king pair: the smaller index of the two is the position's. Like men (two or
// three) are held in the order of their slots. So every position has one index, and an index that
// no position maps to is left unused.
//
// Entries, from the side to move's view: 0 a draw, TB_ENTRY_NONE for no position (unused, or the
// side not to move in check), otherwise the distance to mate in plies plus one: an odd distance
// is a win (the side to move mates), an even one a loss (0: checkmated now). 16 bits, since five
// men mate in more than 253 plies.
//
// The file of an ending, "<name in lower case>.ztb", holds them in compressed blocks: format.h.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int TB_QUEEN = 0, TB_ROOK = 1, TB_BISHOP = 2, TB_KNIGHT = 3, TB_PAWN = 4;
constexpr int TB_KING = 5; // only for tb_attacks: the kings are not among the men
constexpr int TB_TYPES = 5;
constexpr int TB_MEN_MAX = 3; // men besides the kings
// Room in the list of endings: every set of up to TB_MEN_MAX men with White the stronger side,
// 145 of them (5 of three men, 30 of four, 110 of five), each table of the generator and each
// file of the library indexed by its place.
constexpr int TB_ENDINGS_MAX = 150;
// The canonical placements of the two kings: with pawns only the file mirror folds the board
// (the White king on files a to d), without pawns all eight symmetries do.
constexpr int TB_KING_PAIRS_PAWNS = 1806;
constexpr int TB_KING_PAIRS_NO_PAWNS = 462;

using tb_entry_t = uint16_t;
constexpr tb_entry_t TB_ENTRY_DRAW = 0;
constexpr tb_entry_t TB_ENTRY_NONE = 0xFFFF;
constexpr int TB_ENTRY_DISTANCE_MAX = 0xFFFD;

// A position as the tables see it: the kings, up to three further men and the side to move.
struct tb_position_t {
    int side; // 0 White to move, 1 Black
    int king[2];
    int count;
    int colour[TB_MEN_MAX];
    int type[TB_MEN_MAX];
    int square[TB_MEN_MAX];
};

struct tb_ending_t {
    char name[8];
    int count;
    int colour[TB_MEN_MAX]; // the men in index order
    int type[TB_MEN_MAX];
    bool pawns;
    uint64_t size; // entries per side to move
};

// Where a position lives: its ending, the side-to-move array and the index in it.
struct tb_place_t {
    int ending; // -1 for two bare kings
    int side;
    uint64_t index;
};

extern tb_ending_t tb_endings[];
extern int tb_ending_count;

// The endings of five men, as many as the tables hold: the large ones, each solved with every
// thread, whose files hold one side to move.
inline bool tb_five_men(int ending) { return tb_endings[ending].count == TB_MEN_MAX; }

// Fills the symmetry and king-pair tables and the list of endings; call once before anything.
void tb_init();
// The ending of a set of men (either colouring), -1 for none (two bare kings); swapped tells
// whether its table sees them with the colours swapped (always the same for one set of men).
int tb_ending_of(int count, const int colour[], const int type[], bool* swapped = nullptr);
// The ending named (case ignored) or -1.
int tb_ending_find(const char* name);
// Places a position; false when it is no position at all: two men on one square, kings side by
// side, a pawn on the first or last rank. The side not to move in check is left to the entry.
bool tb_locate(const tb_position_t& position, tb_place_t& place);
// The position of an index in an ending (kings and men on their slots, maybe overlapping).
tb_position_t tb_decode(int ending, int side, uint64_t index);
// Whether an index holds a position: it is the index of the position it decodes to, and the
// side not to move is not in check.
bool tb_index_is_position(int ending, int side, uint64_t index);
// Sets the entries of count indices from from of one side to move that are no position to
// TB_ENTRY_NONE.
void tb_mark_no_positions(int ending, int side, tb_entry_t* entries, uint64_t count,
                          uint64_t from = 0);

// Whether a man of a colour on from attacks square to, with men on the squares of occupied.
bool tb_attacks(int colour, int type, int from, int to, uint64_t occupied);
// Whether the side not to move has its king attacked (a position that cannot arise).
bool tb_opponent_in_check(const tb_position_t& position);
uint64_t tb_occupied(const tb_position_t& position);

// The probe answer of an entry: 0 a draw, 30000 - d a win in d plies, -(30000 - d) a loss.
int tb_score(uint16_t entry);
