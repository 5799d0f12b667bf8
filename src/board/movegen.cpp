// Pseudo-legal move generators. Men are visited in list order (pieces, then pawns), steps in
// the order of their step lists, rays nearest first, promotions queen, knight, rook, bishop and
// pawn captures towards the lower file first: the picker keeps ties in this order.
#include "board/movegen.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "board/attack.h"

namespace {

// Appends to a move list through a local count: stores into the list then cannot be taken
// for stores into the board, so the generators keep their board reads in registers.
struct writer_t {
    uint16_t* move;
    int n;

    explicit writer_t(move_list_t& list) : move(list.move), n(list.size) {}
    void put(int value) { append_move(move, n, value); }
    void add(int from, int to, int flags = 0) {
        put(square_index_of[from] << 6 | square_index_of[to] | flags);
    }
    // A move by square indices.
    void add_index(int from, int to) { put(from << 6 | to); }
    void promotions(int from, int to) {
        int base = square_index_of[from] << 6 | square_index_of[to];
        for (int flags : PROMOTION_ORDER) put(base | flags);
    }
    void man(int) {}
    void pawn_move(int from, int to) {
        if (square_is_promotion[to])
            promotions(from, to);
        else
            add(from, to);
    }
    // The capture generator's hooks; the men's kinds matter only to the ranked writer. A
    // piece's capture comes with square indices, a pawn's with squares.
    void capture(int from, int to, int, int) { put(from << 6 | to); }
    void pawn_capture(int from, int to, int) { pawn_move(from, to); }
    void promotion_push(int from, int to) { promotions(from, to); }
};

// Ranks of the promotions without capture in PROMOTION_ORDER: the new piece's type - 5.
constexpr int PROMOTION_RANK[4] = {-1, -4, -2, -3};

// [man code]: the rank of a capture of the man by a pawn, piece_type6 * 6 + 5; a piece of type
// t takes it with that rank less t.
int8_t victim_rank[256];

// Writes rank << 32 | move words, the rank being the victim/attacker order, while the men's
// codes are at hand rather than read back from the board through the move.
struct ranked_writer_t {
    int64_t* word;
    int n;

    // No test of the list's size: set-up refuses more than 16 men a side, and no man has more
    // than 12 captures and promotions (a pawn's two captures and its push, each four times), so
    // a list never holds more than 192.
    void put(int value, int rank) {
        word[n++] = static_cast<int64_t>(static_cast<uint64_t>(static_cast<int64_t>(rank)) << 32 |
                                         static_cast<uint64_t>(value));
    }
    // Forced inline: called out of line (the generator is large), it keeps the writer in memory
    // and costs a call per capture found. `attacker` is the piece's type (piece_type6).
    [[gnu::always_inline]] void capture(int from, int to, int attacker, int victim) {
        put(from << 6 | to, victim_rank[victim] - attacker);
    }
    void pawn_capture(int from, int to, int victim) {
        int base = square_index_of[from] << 6 | square_index_of[to];
        int rank = victim_rank[victim]; // a pawn's type is 0
        if (square_is_promotion[to])
            for (int flags : PROMOTION_ORDER) put(base | flags, rank);
        else
            put(base, rank);
    }
    void promotion_push(int from, int to) {
        int base = square_index_of[from] << 6 | square_index_of[to];
        for (int i = 0; i < 4; i++) put(base | PROMOTION_ORDER[i], PROMOTION_RANK[i]);
    }
};

// [slider kind (code >> 5 & 3)][delta (king - from) + 119]: bit i set when the man's i-th line
// crosses a square from which it would attack the king, so that the quiet-check generator walks
// only those lines. Kind 0 is the knight's: bit i set when its i-th step lands on a square
// from which it would attack the king, so that it tries only those steps.
uint8_t quiet_check_lines[4][239];

// Calls f(step) for the man's steps in list order. Each kind gets its own copy of the loop
// with the steps as constants, which the compiler unrolls.
// f gets the step and its index in the list.
template <typename F, std::size_t... I>
inline void each_step(const int* steps, F& f, std::index_sequence<I...>) {
    (f(steps[I], static_cast<int>(I)), ...);
}

template <typename F> inline void for_each_step(int p, F&& f) {
    switch (p & (KNIGHT_BIT | SLIDER_BITS | KING_BIT)) {
    case KNIGHT_BIT: each_step(knight_steps, f, std::make_index_sequence<8>()); break;
    case DIAGONAL_BIT: each_step(bishop_steps, f, std::make_index_sequence<4>()); break;
    case ORTHOGONAL_BIT: each_step(rook_steps, f, std::make_index_sequence<4>()); break;
    case SLIDER_BITS: each_step(queen_steps, f, std::make_index_sequence<8>()); break;
    default: each_step(king_steps, f, std::make_index_sequence<8>()); break;
    }
}

inline bool on_second_rank(int sq, int me) { return (square_rank(sq) ^ rank_flip[me]) == 5; }
inline bool on_seventh_rank(int sq, int me) { return (square_rank(sq) ^ rank_flip[me]) == 10; }

// The castling passage test: the opponent's pawns on the two capturing squares, then every
// man of its list, the king included.
inline bool passage_attacked(const board_t& board, int square) {
    return square_attacked_by(board, square, board.side ^ 1);
}

} // namespace

uint64_t rank_takes_no_less;

void movegen_tables_init() {
    for (int p = 0; p < 256; p++)
        victim_rank[p] = static_cast<int8_t>(piece_type6[p] < 0 ? 0 : piece_type6[p] * 6 + 5);
    rank_takes_no_less = 0;
    for (int victim = 0; victim < 6; victim++)
        for (int attacker = 0; attacker < 6; attacker++) {
            // Man codes of each type, for their values.
            constexpr int CODES[6] = {WHITE_PAWN, WHITE_KNIGHT, WHITE_BISHOP,
                                      WHITE_ROOK, WHITE_QUEEN,  WHITE_KING};
            if (piece_value[CODES[victim]] >= piece_value[CODES[attacker]])
                rank_takes_no_less |= uint64_t{1} << (victim * 6 - attacker + 5);
        }
    for (int delta = -119; delta <= 119; delta++) {
        int steps = 0;
        for (int i = 0; i < 8; i++) {
            const int d = delta - knight_steps[i];
            if (d >= -119 && d <= 119 && d != 0 && (attackers_mask[d] & KNIGHT_BIT))
                steps |= 1 << i;
        }
        quiet_check_lines[0][delta + 119] = static_cast<uint8_t>(steps);
    }
    for (int kind = 1; kind < 4; kind++) {
        const int bits = kind << 5;
        const int* steps = kind == 1 ? bishop_steps : kind == 2 ? rook_steps : queen_steps;
        for (int delta = -119; delta <= 119; delta++) {
            int lines = 0;
            for (int i = 0; steps[i] != 0; i++)
                for (int n = 1; n <= 7; n++) {
                    // Past the table's range the square is off the board, where the walk stops.
                    const int d = delta - n * steps[i];
                    if (d < -119 || d > 119) break;
                    if (d != 0 && (bits & attackers_mask[d])) lines |= 1 << i;
                }
            quiet_check_lines[kind][delta + 119] = static_cast<uint8_t>(lines);
        }
    }
}

void board_tables_init() {
    board_static_tables_init();
    movegen_tables_init();
}

void list_all_moves(move_list_t& list, const board_t& board) {
    // 1. An empty list.
    list.size = 0;
    writer_t w(list);
    const int* cells = board.cells;
    int me = board.side;
    int of = (me ^ 1) + 1;

    // 2. Pieces.
    for (const int* lp = board.pieces[me]; *lp != 0; lp++) {
        int from = *lp;
        int p = cells[from];
        if (p & SLIDER_BITS) {
            for_each_step(p, [&](int d, int) {
                int t = from + d;
                for (; cells[t] == EMPTY; t += d) w.add(from, t);
                if (cells[t] & of) w.add(from, t);
            });
        } else {
            for_each_step(p, [&](int d, int) {
                int t = from + d;
                if (cells[t] == EMPTY || (cells[t] & of)) w.add(from, t);
            });
        }
    }

    // 3. Pawns.
    int step = pawn_step[me];
    for (const int* lp = board.pawns[me]; *lp != 0; lp++) {
        int from = *lp;
        int t = from + step;
        if (cells[t - 1] & of) w.pawn_move(from, t - 1);
        if (cells[t + 1] & of) w.pawn_move(from, t + 1);
        if (cells[t] == EMPTY) {
            w.pawn_move(from, t);
            if (on_second_rank(from, me) && cells[t + step] == EMPTY) w.add(from, t + step);
        }
    }

    list.size = w.n;
    // 4. En passant.
    if (board.en_passant != 0) append_en_passant(list, board, board.en_passant);
    // 5. Castling.
    append_castles(list, board);
}

void append_en_passant(move_list_t& list, const board_t& board, int target) {
    int me = board.side;
    int b = target - pawn_step[me];
    writer_t w(list);
    if (board.cells[b + 1] == pawn_code[me]) w.add(b + 1, target, MOVE_EN_PASSANT);
    if (board.cells[b - 1] == pawn_code[me]) w.add(b - 1, target, MOVE_EN_PASSANT);
    list.size = w.n;
}

namespace {

// Chess960: the king goes to the g- or c-file and the rook to the f- or d-file of their rank,
// from wherever they stand. Every square either of them crosses or lands on must be empty but
// for the two of them, and no square of the king's way may be attacked, its destination
// included, with both of them off the board: a rook that shielded the king's way gives no shield
// once it has moved, and a king between an attacker and its path does not block the attack on a
// square it has left. So the generator alone settles legality (move_keeps_king_safe passes
// such a castle). Written as the king taking its own rook; this runs only out of check.
void append_castles_960(move_list_t& list, const board_t& board) {
    const int me = board.side;
    const int king = board.pieces[me][0];
    writer_t w(list);
    for (int right = 2 * me; right < 2 * me + 2; right++) {
        if ((board.castle_rights & (1 << right)) == 0) continue;
        const int rook = board.castle_rook_square[right];
        int king_to, rook_to;
        castle_960_targets(king, rook, me, king_to, rook_to);
        const int low = std::min(std::min(king, rook), std::min(king_to, rook_to));
        const int high = std::max(std::max(king, rook), std::max(king_to, rook_to));
        bool free = true;
        for (int s = low; s <= high && free; s++)
            free = s == king || s == rook || board.cells[s] == EMPTY;
        const uint64_t gone = square_bit[king] | square_bit[rook];
        // The destination even when the king stands on it already: the rook leaving may open a
        // line onto it.
        free = free && !square_attacked_through(board, king_to, me ^ 1, gone);
        const int step = king_to > king ? 1 : -1;
        for (int s = king + step; free && king != king_to && s != king_to; s += step)
            free = !square_attacked_through(board, s, me ^ 1, gone);
        if (free) w.add(king, rook, MOVE_CASTLE);
    }
    list.size = w.n;
}

} // namespace

void append_castles(move_list_t& list, const board_t& board) {
    int rights = board.castle_rights;
    if (rights == 0) return;
    if (board.chess960) return append_castles_960(list, board);
    const int* c = board.cells;
    writer_t w(list);
    // The king's own square is safe (this runs only out of check); its destination is left
    // to the legality test.
    if (board.side == WHITE) {
        if ((rights & CASTLE_WHITE_KING) && c[F1] == EMPTY && c[G1] == EMPTY &&
            !passage_attacked(board, F1))
            w.add(E1, G1, MOVE_CASTLE);
        if ((rights & CASTLE_WHITE_QUEEN) && c[D1] == EMPTY && c[C1] == EMPTY && c[B1] == EMPTY &&
            !passage_attacked(board, D1))
            w.add(E1, C1, MOVE_CASTLE);
    } else {
        if ((rights & CASTLE_BLACK_KING) && c[F8] == EMPTY && c[G8] == EMPTY &&
            !passage_attacked(board, F8))
            w.add(E8, G8, MOVE_CASTLE);
        if ((rights & CASTLE_BLACK_QUEEN) && c[D8] == EMPTY && c[C8] == EMPTY && c[B8] == EMPTY &&
            !passage_attacked(board, D8))
            w.add(E8, C8, MOVE_CASTLE);
    }
    list.size = w.n;
}

namespace {

// The capture generator's parts. A slider's line captures its nearest man when that man is
// the opponent's: read off the occupancy bits, a line costs a few instructions whatever its
// length, and a man with no enemy on any of its lines or steps costs one test. `type` is the
// attacker's piece_type6, the same for a whole run of the men list, `from` its square index.
template <int D, typename W>
inline void line_capture(W& w, const int* cells, int from, int type, uint64_t occupied,
                         uint64_t enemies) {
    const uint64_t line = line_bits[line_slot(D)][from];
    if ((line & enemies) == 0) return;
    const uint64_t men = line & occupied;
    const int nearest = nearest_man<D>(men);
    if (enemies >> nearest & 1) w.capture(from, nearest, type, cells[square_of_index[nearest]]);
}

template <const int* S, typename W, std::size_t... I>
inline void line_captures(W& w, const int* cells, int from, int type, uint64_t occupied,
                          uint64_t enemies, std::index_sequence<I...>) {
    (line_capture<S[I]>(w, cells, from, type, occupied, enemies), ...);
}

// A knight's or king's targets taken lowest square first: its steps, in list order, go up the
// board one after another, so that is step order.
template <typename W>
inline void step_captures(W& w, const int* cells, int from, int type, uint64_t targets) {
    for (; targets != 0; targets &= targets - 1) {
        const int to = std::countr_zero(targets);
        w.capture(from, to, type, cells[square_of_index[to]]);
    }
}

template <typename W> inline void captures_of(W& w, const board_t& board) {
    const int* cells = board.cells;
    int me = board.side;
    int of = (me ^ 1) + 1;
    const uint64_t enemies = board.occupied[me ^ 1];
    const uint64_t occupied = enemies | board.occupied[me];
    // 1. Pieces, kind by kind: walking the runs needs no branch on the kind.
    const int* list = board.pieces[me];
    const auto [queens_end, rooks_end, bishops_end, knights_end] = piece_runs(board, me);
    auto index = [&](int i) { return square_index_of[list[i]]; };
    const int king = index(0);
    // The runs' piece types: king 5, queens 4, rooks 3, bishops 2, knights 1.
    step_captures(w, cells, king, 5, king_bits[king] & enemies);
    // A queen or a rook nearly always has an enemy somewhere on its lines (a pawn on its file,
    // at least): for them a test of all their lines at once would only add to the lines' own.
    int i = 1;
    for (; i < queens_end; i++)
        line_captures<queen_steps>(w, cells, index(i), 4, occupied, enemies,
                                   std::make_index_sequence<8>());
    for (; i < rooks_end; i++)
        line_captures<rook_steps>(w, cells, index(i), 3, occupied, enemies,
                                  std::make_index_sequence<4>());
    for (; i < bishops_end; i++) {
        const int from = index(i);
        if ((bishop_lines[from] & enemies) == 0) continue;
        line_captures<bishop_steps>(w, cells, from, 2, occupied, enemies,
                                    std::make_index_sequence<4>());
    }
    for (; i < knights_end; i++) {
        const int from = index(i);
        step_captures(w, cells, from, 1, knight_bits[from] & enemies);
    }
    // 2. Pawn captures, then the promotion pushes, pawn by pawn in list order. Most pawns have
    // neither, which the bits show: only the pawns that take or stand on the relative seventh
    // rank before an empty square are visited, marked by their slot in the list.
    constexpr uint64_t FILE_A = 0x0101010101010101ull, FILE_H = FILE_A << 7;
    const uint64_t pawns = board.pawn_bits[me];
    const uint64_t empty = ~occupied;
    const uint64_t movers = me == WHITE ? (enemies >> 7 & ~FILE_A) | (enemies >> 9 & ~FILE_H) |
                                              (0x00FF000000000000ull & empty >> 8)
                                        : (enemies << 9 & ~FILE_A) | (enemies << 7 & ~FILE_H) |
                                              (0xFF00ull & empty << 8);
    uint64_t takers = pawns & movers;
    if (takers == 0) return;
    uint32_t slots = 0;
    for (; takers != 0; takers &= takers - 1)
        slots |= uint32_t{1} << board.list_slot[square_of_index[std::countr_zero(takers)]];
    int step = pawn_step[me];
    for (; slots != 0; slots &= slots - 1) {
        int from = board.pawns[me][std::countr_zero(slots)];
        int t = from + step;
        if (cells[t - 1] & of) w.pawn_capture(from, t - 1, cells[t - 1]);
        if (cells[t + 1] & of) w.pawn_capture(from, t + 1, cells[t + 1]);
        if (on_seventh_rank(from, me) && cells[t] == EMPTY) w.promotion_push(from, t);
    }
}

template <typename W> void captures_into(W& out, const board_t& board) {
    // Worked on as a local copy, as quiet_into does: through the reference, the list's pointer
    // and count were loaded and stored around every capture.
    W w = out;
    captures_of(w, board);
    out = w;
}

} // namespace

void list_captures(move_list_t& list, const board_t& board) {
    writer_t w(list);
    captures_into(w, board);
    list.size = w.n;
}

int list_captures_ranked(int64_t* word, const board_t& board) {
    ranked_writer_t w{word, 0};
    captures_into(w, board);
    return w.n;
}

namespace {

// Writes history slot << 16 | move words for the quiet stage: the slot's piece part is set once
// per man rather than read back from the board through every move.
struct slot_writer_t {
    int64_t* word;
    int n;
    int slot_base;

    void man(int p) { slot_base = piece_index12[p] * 64; }
    void add(int from, int to) { add_index(square_index_of[from], square_index_of[to]); }
    void add_index(int from, int to) {
        if (n < MOVE_LIST_SIZE)
            word[n++] = static_cast<int64_t>(slot_base + to) << 16 | (from << 6 | to);
    }
};

// The squares of a line before its first man, read off the occupancy bits. `from` is a square
// index.
template <int D> inline uint64_t line_before_first_man(int from, uint64_t occupied) {
    constexpr int slot = line_slot(D);
    uint64_t ray = line_bits[slot][from];
    const uint64_t men = ray & occupied;
    if (men != 0) {
        const int first = nearest_man<D>(men);
        ray ^= line_bits[slot][first] | uint64_t{1} << first;
    }
    return ray;
}

// Drops a line's nearest square from `ray`: for the steps that go up the board, its lowest bit.
template <int D> inline uint64_t without_nearest(uint64_t ray) {
    return D > 0 ? ray & (ray - 1) : ray ^ uint64_t { 1 } << nearest_man<D>(ray);
}

// A slider's quiet moves along one line, nearest first.
template <int D, typename W> inline void line_quiets(W& w, int from, uint64_t occupied) {
    for (uint64_t ray = line_before_first_man<D>(from, occupied); ray != 0;
         ray = without_nearest<D>(ray))
        w.add_index(from, nearest_man<D>(ray));
}

template <const int* S, typename W, std::size_t... I>
inline void lines_quiets(W& w, int from, uint64_t occupied, std::index_sequence<I...>) {
    (line_quiets<S[I]>(w, from, occupied), ...);
}

// A knight's or king's quiet moves, lowest square first, which is step order (see
// step_captures).
template <typename W> inline void step_quiets(W& w, int from, uint64_t targets) {
    for (; targets != 0; targets &= targets - 1) w.add_index(from, std::countr_zero(targets));
}

template <typename W> void quiet_into(W& out, const board_t& board) {
    // The writer is worked on as a local copy: one reached through the reference would have its
    // count loaded and stored around every move (the generator is not inlined into its callers).
    W w = out;
    const int* cells = board.cells;
    int me = board.side;
    // 1. Pieces, kind by kind as the capture generator walks them.
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    const int* list = board.pieces[me];
    const auto [queens_end, rooks_end, bishops_end, knights_end] = piece_runs(board, me);
    auto index = [&](int i) { return square_index_of[list[i]]; };
    w.man(cells[list[0]]);
    step_quiets(w, index(0), king_bits[index(0)] & ~occupied);
    int i = 1;
    for (; i < queens_end; i++) {
        w.man(cells[list[i]]);
        lines_quiets<queen_steps>(w, index(i), occupied, std::make_index_sequence<8>());
    }
    for (; i < rooks_end; i++) {
        w.man(cells[list[i]]);
        lines_quiets<rook_steps>(w, index(i), occupied, std::make_index_sequence<4>());
    }
    for (; i < bishops_end; i++) {
        w.man(cells[list[i]]);
        lines_quiets<bishop_steps>(w, index(i), occupied, std::make_index_sequence<4>());
    }
    for (; i < knights_end; i++) {
        w.man(cells[list[i]]);
        step_quiets(w, index(i), knight_bits[index(i)] & ~occupied);
    }
    // 2. Pawn pushes that do not promote.
    int step = pawn_step[me];
    w.man(pawn_code[me]);
    for (const int* lp = board.pawns[me]; *lp != 0; lp++) {
        int from = *lp;
        if (on_seventh_rank(from, me)) continue;
        int t = from + step;
        if (cells[t] != EMPTY) continue;
        w.add(from, t);
        if (on_second_rank(from, me) && cells[t + step] == EMPTY) w.add(from, t + step);
    }
    out = w;
}

} // namespace

void list_quiet_moves(move_list_t& list, const board_t& board) {
    writer_t w(list);
    quiet_into(w, board);
    list.size = w.n;
}

int list_quiet_slotted(int64_t* word, const board_t& board) {
    slot_writer_t w{word, 0, 0};
    quiet_into(w, board);
    return w.n;
}

namespace {

// What the enemy king's lines tell the quiet-check generator, read off the occupancy bits: the
// squares from which a slider would attack the king (each line up to and with its first man),
// and the own men that stand alone between the king and an own slider of the line's kind.
struct king_lines_t {
    uint64_t open[2];   // [0] the diagonal lines, [1] the orthogonal ones
    uint64_t uncovers;  // the candidates' square indices
    int candidate[8];   // their squares, in the list order of the sliders behind them
    int behind_slot[8]; // that slider's slot in the men list
    int count;
};

template <int D>
inline void king_line(king_lines_t& lines, const int* cells, const int* list_slot, int king,
                      uint64_t occupied, uint64_t own) {
    constexpr int slot = line_slot(D);
    constexpr bool orthogonal = D == -16 || D == -1 || D == 1 || D == 16;
    const uint64_t line = line_bits[slot][king];
    const uint64_t men = line & occupied;
    if (men == 0) {
        lines.open[orthogonal] |= line;
        return;
    }
    const int first = nearest_man<D>(men);
    lines.open[orthogonal] |= line ^ line_bits[slot][first];
    const uint64_t rest = men ^ uint64_t { 1 } << first;
    if ((own >> first & 1) == 0 || rest == 0) return;
    const int second = nearest_man<D>(rest);
    const int slider = square_of_index[second];
    if ((own >> second & 1) == 0 ||
        (cells[slider] & (orthogonal ? ORTHOGONAL_BIT : DIAGONAL_BIT)) == 0)
        return;
    // Kept in the order of the sliders in the men list: that is the order of their moves.
    int i = lines.count++;
    for (; i > 0 && lines.behind_slot[i - 1] > list_slot[slider]; i--) {
        lines.candidate[i] = lines.candidate[i - 1];
        lines.behind_slot[i] = lines.behind_slot[i - 1];
    }
    lines.candidate[i] = square_of_index[first];
    lines.behind_slot[i] = list_slot[slider];
    lines.uncovers |= uint64_t{1} << first;
}

template <std::size_t... I>
inline void king_lines_read(king_lines_t& lines, const board_t& board, int king, int me,
                            std::index_sequence<I...>) {
    const uint64_t own = board.occupied[me];
    const uint64_t occupied = own | board.occupied[me ^ 1];
    (king_line<queen_steps[I]>(lines, board.cells, board.list_slot, king, occupied, own), ...);
}

// A slider's quiet checks along one of its lines: the empty squares before the line's first man
// that lie on an open line of the king, nearest first.
template <int D>
inline void line_checks(writer_t& w, int from, uint64_t occupied, uint64_t targets) {
    for (uint64_t ray = line_before_first_man<D>(from, occupied) & targets; ray != 0;
         ray = without_nearest<D>(ray))
        w.put(from << 6 | nearest_man<D>(ray));
}

template <const int* S, std::size_t... I>
inline void lines_checks(writer_t& w, int from, int lines, uint64_t occupied, uint64_t targets,
                         std::index_sequence<I...>) {
    ((lines >> I & 1 ? line_checks<S[I]>(w, from, occupied, targets) : void()), ...);
}

} // namespace

void list_quiet_checks(move_list_t& list, const board_t& board) {
    writer_t w(list);
    const int* cells = board.cells;
    int me = board.side;
    int step = pawn_step[me];
    int k = board.pieces[me ^ 1][0];

    // 1. The king's lines: where a slider would check it, and the discovered-check candidates.
    king_lines_t lines;
    lines.open[0] = lines.open[1] = lines.uncovers = 0;
    lines.count = 0;
    king_lines_read(lines, board, square_index_of[k], me, std::make_index_sequence<8>());
    const int n = lines.count;
    const int* candidates = lines.candidate;

    // 2. Moves of the candidates that leave the line.
    for (int i = 0; i < n; i++) {
        int s = candidates[i];
        int p = cells[s];
        int line = line_step[s - k];
        if (p & PAWN_BITS) {
            if (!on_seventh_rank(s, me) && cells[s + step] == EMPTY &&
                line_step[s + step - k] != line) {
                w.add(s, s + step);
                if (on_second_rank(s, me) && cells[s + 2 * step] == EMPTY) w.add(s, s + 2 * step);
            }
        } else if (p & SLIDER_BITS) {
            // Off the line it uncovers the check; along the line it attacks the king itself.
            for_each_step(p, [&](int d, int) {
                for (int t = s + d; cells[t] == EMPTY; t += d) w.add(s, t);
            });
        } else {
            for_each_step(p, [&](int d, int) {
                int t = s + d;
                if (cells[t] == EMPTY && line_step[t - k] != line) w.add(s, t);
            });
        }
    }

    // 3. Direct checks by pieces that are not candidates, kind by kind in the runs of the men
    // list (its order): no branch on the kind.
    const uint64_t occupied = board.occupied[WHITE] | board.occupied[BLACK];
    const int* men = board.pieces[me];
    const auto [queens_end, rooks_end, bishops_end, knights_end] = piece_runs(board, me);
    const int base = k + 119;
    for (int i = 1; i < queens_end; i++) {
        const int from = men[i], index = square_index_of[from];
        if (lines.uncovers >> index & 1) continue;
        lines_checks<queen_steps>(w, index, quiet_check_lines[3][base - from], occupied,
                                  lines.open[0] | lines.open[1], std::make_index_sequence<8>());
    }
    for (int i = queens_end; i < rooks_end; i++) {
        const int from = men[i], index = square_index_of[from];
        if (lines.uncovers >> index & 1) continue;
        lines_checks<rook_steps>(w, index, quiet_check_lines[2][base - from], occupied,
                                 lines.open[1], std::make_index_sequence<4>());
    }
    for (int i = rooks_end; i < bishops_end; i++) {
        const int from = men[i], index = square_index_of[from];
        if (lines.uncovers >> index & 1) continue;
        lines_checks<bishop_steps>(w, index, quiet_check_lines[1][base - from], occupied,
                                   lines.open[0], std::make_index_sequence<4>());
    }
    for (int i = bishops_end; i < knights_end; i++) {
        const int from = men[i];
        if (lines.uncovers >> square_index_of[from] & 1) continue;
        // Only the steps onto its checking squares, in step order.
        for (int steps = quiet_check_lines[0][base - from]; steps != 0; steps &= steps - 1) {
            int t = from + knight_steps[std::countr_zero(static_cast<unsigned>(steps))];
            if (cells[t] == EMPTY) w.add(from, t);
        }
    }

    // 4. Direct checks by pawns: a push onto one of the two squares from which a pawn attacks
    // the king, the higher file first.
    int own = pawn_code[me];
    for (int side = 1; side >= -1; side -= 2) {
        int target = k - step + side;
        if (cells[target] != EMPTY) continue;
        if (cells[target - step] == own) {
            w.add(target - step, target);
        } else if (cells[target - step] == EMPTY && cells[target - 2 * step] == own &&
                   on_second_rank(target - 2 * step, me)) {
            w.add(target - 2 * step, target);
        }
    }
    list.size = w.n;
}
