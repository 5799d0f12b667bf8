// Static exchange evaluation over two attacker lists, each sorted by decreasing piece code so
// that the least valuable attacker is taken from the end. X-ray attackers join the lists only
// when the man in front of them has been taken.
#include "board/see.h"

#include <bit>

#include "board/attack.h"
#include "board/move.h"

namespace {

// Lists hold at most 15 squares; a sixteenth attacker (only with many promoted pieces) is
// left out, which keeps the array in bounds and only makes the estimate less complete.
constexpr int EXCHANGE_LIST_MAX = 15;

int exchange_reply(exchange_lists_t& lists, const board_t& board, int colour, int square,
                   int value);

} // namespace

namespace {

// exchange_insert with the list's length bound as an argument: the collection of the mover's
// side leaves the mover out and, to drop the same men the full list would, counts its slot.
// LIMITED false for a caller that knows the list cannot be full.
template <bool LIMITED = true>
inline void insert_below(exchange_lists_t& lists, const board_t& board, int colour, int square,
                         int limit) {
    int n = lists.count[colour];
    if (LIMITED && n >= limit) return;
    int* list = lists.square[colour];
    int p = board.cells[square];
    // A man of the same code as earlier entries lands behind them and is taken before them.
    while (n > 0 && board.cells[list[n - 1]] < p) {
        list[n] = list[n - 1];
        n--;
    }
    list[n] = square;
    lists.count[colour]++;
}

} // namespace

void exchange_insert(exchange_lists_t& lists, const board_t& board, int colour, int square) {
    insert_below(lists, board, colour, square, EXCHANGE_LIST_MAX);
}

void exchange_add_xray(exchange_lists_t& lists, const board_t& board, int from, int square) {
    int step = line_step[square - from];
    if (step == 0) return;
    // Walked by pointer, which spares the compiler a copy of the square at every step.
    const int* cell = board.cells + from - step;
    while (*cell == EMPTY) cell -= step;
    int p = *cell;
    // Off-board squares hold 16, which has no slider bit.
    if (p & step_sliders[step])
        exchange_insert(lists, board, (p & 3) - 1, static_cast<int>(cell - board.cells));
}

namespace {

// Attackers of `to` for one colour: pieces in list order (the king included), then the pawns
// on the higher file and the lower file. With SKIP, all but the man on `skip`, which is left out
// as if it had been inserted and removed again; without, the list's bound stays a constant. PAWNS
// false leaves the pawns out, for a caller that has looked at their squares already. Always
// inlined: a call of its own costs its callers more than the loop saves.
template <bool PAWNS, bool SKIP>
[[gnu::always_inline]] inline void collect_attackers(exchange_lists_t& lists, const board_t& board,
                                                     int colour, int to, int skip) {
    int limit = EXCHANGE_LIST_MAX;
    if (board.piece_count[colour] <= 10) {
        // Only the men on the square's lines and knight squares are tested, found from the
        // occupancy bits; those that attack are marked by their slot in the men list and
        // inserted in list order. With at most ten pieces the list never fills, so the bound
        // and the skipped man's place in it do not matter.
        uint64_t men = pieces_of(board, colour) & piece_reach[square_index_of[to]];
        if (SKIP) men &= ~square_bit[skip];
        uint32_t slots = 0;
        for (; men != 0; men &= men - 1) {
            const int from = square_of_index[std::countr_zero(men)];
            if (piece_attacks_walked(board, board.cells[from], from, to))
                slots |= uint32_t{1} << board.list_slot[from];
        }
        // Hence no test of the bound: the list holds at most the colour's pieces here.
        for (; slots != 0; slots &= slots - 1)
            insert_below<false>(lists, board, colour, board.pieces[colour][std::countr_zero(slots)],
                                limit);
    } else {
        // The walk is bounded by the piece count rather than the list's 0, which keeps the bound
        // in a register.
        const int* lp = board.pieces[colour];
        const int* end = lp + board.piece_count[colour];
        for (; lp != end; lp++) {
            const int from = *lp;
            if (!piece_attacks_walked(board, board.cells[from], from, to)) continue;
            if (!SKIP || from != skip)
                insert_below(lists, board, colour, from, limit);
            else if (lists.count[colour] < limit)
                limit--;
        }
    }
    if (!PAWNS) return;
    int s = to - pawn_step[colour];
    auto pawn_at = [&](int pawn) {
        if (board.cells[pawn] != pawn_code[colour]) return;
        if (!SKIP || pawn != skip)
            insert_below(lists, board, colour, pawn, limit);
        else if (lists.count[colour] < limit)
            limit--;
    };
    pawn_at(s + 1);
    pawn_at(s - 1);
}

int take_last(exchange_lists_t& lists, int colour) {
    return lists.square[colour][--lists.count[colour]];
}

int exchange_reply(exchange_lists_t& lists, const board_t& board, int colour, int to, int value) {
    // 1. The colour's least valuable attacker takes, uncovering the man behind it.
    if (lists.count[colour] == 0) return 0;
    int a = take_last(lists, colour);
    exchange_add_xray(lists, board, a, to);
    // 2. A king on the square is taken.
    if (value == 10000) return 10000;
    // 3. A pawn capturing onto the last rank promotes.
    int attacker = piece_value[board.cells[a]];
    if (attacker == 100 && square_is_promotion[to]) {
        value += 900;
        attacker = 1000;
    }
    // 4. The man taken less the other side's best reply; a side that would lose stops.
    int gain = value - exchange_reply(lists, board, colour ^ 1, to, attacker);
    return gain > 0 ? gain : 0;
}

} // namespace

namespace {

// The exchange of exchange_value. With BOUNDED, it may stop as soon as the value is known to
// lie on one side of `threshold`, returning a bound on that side instead: the callers that only
// compare with a threshold then skip the collection and the recaptures that cannot change the
// answer.
template <bool BOUNDED> int exchange_run(int move, const board_t& board, int threshold) {
    // 1. The move, and the value of the man that stands on the square after it.
    int from = move_from(move), to = move_to(move);
    int mover = board.cells[from];
    int me = (mover & 3) - 1, o = me ^ 1;
    int kind = move_kind(move);
    int value = piece_value[kind == MOVE_PROMOTE ? promotion_piece_of(move) : mover];

    // 2. What the move itself wins: the man taken, the pawn taken en passant, the promotion.
    int gain = piece_value[board.cells[to]];
    if (kind == MOVE_PROMOTE)
        gain += value - 100;
    else if (kind == MOVE_EN_PASSANT)
        gain += 100;

    // Bounds used below: a reply never counts below zero and never above the man it takes (plus
    // 900 when that capture promotes), so the value lies between gain - value - extra and
    // gain - max(0, value - attacker - extra), with value and attacker as step 6 leaves them.
    int extra = square_is_promotion[to] ? 900 : 0;
    if (BOUNDED && gain - value - extra >= threshold) return gain - value - extra;

    // 3. Bounded runs only: a pawn of o on the square's capture squares is the last entry of o's
    // list, its least valuable attacker, so the bounds follow from two lookups before any list is
    // built. (The pawn could miss the list only if it were full already, which takes more pieces
    // than the guard allows.)
    // When no pawn of o is there, o's collection below need not look for one again.
    bool o_pawns_absent = false;
    if (BOUNDED && board.piece_count[o] <= 12) {
        int s = to - pawn_step[o];
        o_pawns_absent = board.cells[s + 1] != pawn_code[o] && board.cells[s - 1] != pawn_code[o];
        if (!o_pawns_absent) {
            // A king walking onto a covered square.
            if (value == 10000) return gain - 10000;
            int worth = value, attacker = 100;
            if (square_is_promotion[to]) {
                worth += 900;
                attacker = 1000;
            }
            int least_loss = worth - attacker - extra;
            if (least_loss < 0) least_loss = 0;
            if (gain - least_loss < threshold) return gain - least_loss;
            if (gain - worth >= threshold) return gain - worth;
        }
    }

    // 4. The sliders uncovered by the move (behind the mover, and behind the pawn taken en
    // passant), then o's attackers: none, and the gain stands.
    exchange_lists_t lists;
    lists.count[0] = lists.count[1] = 0;
    exchange_add_xray(lists, board, from, to);
    if (kind == MOVE_EN_PASSANT) exchange_add_xray(lists, board, to ^ 16, to);
    if (BOUNDED && o_pawns_absent)
        collect_attackers<false, false>(lists, board, o, to, 0);
    else
        collect_attackers<true, false>(lists, board, o, to, 0);
    if (lists.count[o] == 0) return gain;

    // 5. A king walking onto an attacked square: needs only o's list to be non-empty, so it is
    // answered before the rest is built.
    if (value == 10000) return gain - 10000;
    int a = lists.square[o][lists.count[o] - 1];
    // 6. o's least valuable attacker, which promotes when a pawn takes on the last rank.
    int attacker = piece_value[board.cells[a]];
    if (attacker == 100 && square_is_promotion[to]) {
        value += 900;
        attacker = 1000;
    }
    // Bounded runs stop here when the bounds decide.
    if (BOUNDED) {
        int least_loss = value - attacker - extra;
        if (least_loss < 0) least_loss = 0;
        if (gain - least_loss < threshold) return gain - least_loss;
        if (gain - value >= threshold) return gain - value;
    }

    // 7. The attackers of the mover's side, without the mover: it already stands on the square.
    collect_attackers<true, true>(lists, board, me, to, from);

    // 8. o's attacker takes, uncovering the man behind it.
    take_last(lists, o);
    exchange_add_xray(lists, board, a, to);
    // 9. What the mover's side loses: the mover, less its best recapture; o does not take at a
    // loss.
    int loss = value - exchange_reply(lists, board, me, to, attacker);
    if (loss < 0) loss = 0;
    return gain - loss;
}

} // namespace

int exchange_value(int move, const board_t& board) { return exchange_run<false>(move, board, 0); }

bool exchange_at_least(int move, const board_t& board, int threshold) {
    return exchange_run<true>(move, board, threshold) >= threshold;
}

bool capture_is_safe(int move, const board_t& board) {
    int kind = move_kind(move);
    // 1. En passant takes a pawn with a pawn.
    if (kind == MOVE_EN_PASSANT) return true;
    // 2. An under-promotion is never counted safe.
    bool promotion = kind == MOVE_PROMOTE;
    if (promotion && move_promotion_code(move) != 3) return false;
    // 3. Taking a man worth at least the capturer, or taking while promoting to a queen.
    int victim = board.cells[move_to(move)];
    if (victim != EMPTY) {
        if (promotion) return true;
        if (piece_value[victim] >= piece_value[board.cells[move_from(move)]]) return true;
    }
    // 4. Otherwise the exchange decides.
    return exchange_at_least(move, board, 0);
}
