// The moves of a tablebase position, for the generator (which solves from them) and the library
// (which answers from them for the side to move that a file leaves out). Templates, so that each
// caller's visit is inlined into the loops: the generator runs them for every entry of an ending.
#pragma once

#include <cstdint>

#include "tablebase.h"

// [type][direction] steps as (file, rank); knights and kings jump once, the others slide.
constexpr int TB_STEPS[][8][2] = {
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}},   // queen
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},       // rook
    {{1, 1}, {1, -1}, {-1, 1}, {-1, -1}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},     // bishop
    {{1, 2}, {2, 1}, {-1, 2}, {-2, 1}, {1, -2}, {2, -1}, {-1, -2}, {-2, -1}}, // knight
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},         // pawn
    {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}},   // king
};
constexpr int TB_STEP_COUNT[] = {8, 4, 4, 8, 0, 8};

// Calls visit(square) for each square a man of type on from reaches by its steps, stopping a
// slide at the first occupied square (which is visited too, since it may be a capture).
template <typename Visit> void tb_step_squares(int type, int from, uint64_t occupied, Visit visit) {
    for (int d = 0; d < TB_STEP_COUNT[type]; d++) {
        int file = from & 7, rank = from >> 3;
        for (;;) {
            file += TB_STEPS[type][d][0];
            rank += TB_STEPS[type][d][1];
            if (file < 0 || file > 7 || rank < 0 || rank > 7) break;
            int square = rank * 8 + file;
            visit(square);
            if (type > TB_BISHOP || (occupied >> square & 1)) break;
        }
    }
}

inline void tb_remove_man(tb_position_t& p, int i) {
    for (int j = i; j + 1 < p.count; j++) {
        p.colour[j] = p.colour[j + 1];
        p.type[j] = p.type[j + 1];
        p.square[j] = p.square[j + 1];
    }
    p.count--;
}

// Whether the side to move has its king attacked.
inline bool tb_in_check(const tb_position_t& p) {
    tb_position_t other = p;
    other.side = 1 - p.side;
    return tb_opponent_in_check(other);
}

// Calls visit(child, leaves) for each move of the side to move, with the position it leads to
// and whether that is in another ending (a capture or a promotion); stops when visit returns
// false, and then returns false. The moves are pseudo-legal: a child with the side not to move
// in check comes from an illegal move, which the caller tells by the rules or by its entry.
template <typename Visit> bool tb_for_each_move(const tb_position_t& p, Visit visit) {
    const int us = p.side;
    const uint64_t occupied = tb_occupied(p);
    bool stopped = false;
    // The man on a square: -1 none, -2 a king, else its number.
    auto man_on = [&](int square) {
        if (square == p.king[0] || square == p.king[1]) return -2;
        for (int i = 0; i < p.count; i++)
            if (p.square[i] == square) return i;
        return -1;
    };
    auto add_move = [&](int mover, int to) { // mover -1: our king
        if (stopped) return;
        int target = man_on(to);
        if (target == -2) return;
        if (target >= 0 && p.colour[target] == us) return;
        tb_position_t child = p;
        child.side = 1 - us;
        if (mover < 0)
            child.king[us] = to;
        else
            child.square[mover] = to;
        if (target >= 0) {
            tb_remove_man(child, target);
            if (mover > target) mover--;
        }
        if (mover >= 0 && child.type[mover] == TB_PAWN && (to < 8 || to >= 56)) {
            for (int type = TB_QUEEN; type <= TB_KNIGHT && !stopped; type++) {
                child.type[mover] = type;
                stopped = !visit(child, true);
            }
            return;
        }
        stopped = !visit(child, target >= 0);
    };
    tb_step_squares(TB_KING, p.king[us], occupied, [&](int to) { add_move(-1, to); });
    for (int i = 0; i < p.count && !stopped; i++) {
        if (p.colour[i] != us) continue;
        const int from = p.square[i];
        if (p.type[i] != TB_PAWN) {
            tb_step_squares(p.type[i], from, occupied, [&](int to) { add_move(i, to); });
            continue;
        }
        const int forward = us == 0 ? 8 : -8;
        const int start_rank = us == 0 ? 1 : 6;
        int one = from + forward;
        if (!(occupied >> one & 1)) {
            add_move(i, one);
            int two = one + forward;
            if ((from >> 3) == start_rank && !(occupied >> two & 1)) add_move(i, two);
        }
        for (int side_step = -1; side_step <= 1; side_step += 2) {
            int file = (from & 7) + side_step;
            if (file < 0 || file > 7) continue;
            int to = one + side_step;
            int target = man_on(to);
            if (target >= 0 && p.colour[target] != us) add_move(i, to);
        }
    }
    return !stopped;
}

// The entry of a position from its children's entries, each from the child's side to move and
// TB_ENTRY_NONE skipped (an illegal move): the quickest win, else a draw, else the longest loss;
// with no legal move mated (in check) or stalemated.
struct tb_best_t {
    int win = 0, loss = 0; // distances, 0 for none
    bool draw = false;
    void add(tb_entry_t child) {
        if (child == TB_ENTRY_NONE) return;
        if (child == TB_ENTRY_DRAW) {
            draw = true;
            return;
        }
        const int d = child - 1;
        if (d % 2 == 0)
            win = win == 0 ? d + 1 : (d + 1 < win ? d + 1 : win);
        else
            loss = loss > d + 1 ? loss : d + 1;
    }
    tb_entry_t entry(bool in_check) const {
        if (win > 0) return tb_entry_t(win + 1);
        if (draw) return TB_ENTRY_DRAW;
        if (loss > 0) return tb_entry_t(loss + 1);
        return in_check ? tb_entry_t(1) : TB_ENTRY_DRAW;
    }
};
