// Endgame recognisers (is_recognized_draw) and draw scaling (apply_draw_scaling).
#include "eval/recognize.h"

#include <cstdlib>

namespace {

// The men of a one-pawn ending seen from S, the pawn's owner (see the header).
struct normal_view_t {
    int king;        // K: S's king
    int piece;       // S's piece besides the king, or 0
    int pawn;        // P
    int other_king;  // A
    int other_piece; // the other side's piece, or 0
    bool pawn_side_to_move;
};

int file_of(int square) { return square & 15; }
int rank_of(int square) { return square >> 4; }

normal_view_t normal_view(const board_t& board, int side) {
    const int other = side ^ 1;
    int mirror = 0;
    if (file_of(board.pawns[side][0]) >= 8) mirror ^= 0x0F; // files e..h onto d..a
    if (side == BLACK) mirror ^= 0xF0;                      // Black moves up the board
    auto map = [mirror](int square) { return square == 0 ? 0 : square ^ mirror; };
    normal_view_t view;
    view.king = map(board.pieces[side][0]);
    view.piece = board.piece_count[side] > 1 ? map(board.pieces[side][1]) : 0;
    view.pawn = map(board.pawns[side][0]);
    view.other_king = map(board.pieces[other][0]);
    view.other_piece = board.piece_count[other] > 1 ? map(board.pieces[other][1]) : 0;
    view.pawn_side_to_move = board.side == side;
    return view;
}

int pawn_side(const board_t& board) { return board.pawn_count[WHITE] > 0 ? WHITE : BLACK; }

bool has_bishop_on_colour(const board_t& board, int colour, int square_colour_wanted) {
    for (int i = 1; i < board.piece_count[colour]; i++) {
        const int square = board.pieces[colour][i];
        if (piece_type6[board.cells[square]] == 2 && square_colour(square) == square_colour_wanted)
            return true;
    }
    return false;
}

// The squares X of the pawn's path: its file from the square in front up to `last_row`.
bool bishop_controls_path(const normal_view_t& v, int bishop) {
    for (int x = v.pawn + 16; rank_of(x) <= 11; x += 16) {
        if (bishop == x) return true;
        const int step = line_step[x - bishop];
        if (step != 15 && step != 17 && step != -15 && step != -17) continue;
        int t = bishop + step;
        while (t != x && t != v.other_king) t += step;
        if (t == x) return true;
    }
    return false;
}

bool knight_controls_path(const normal_view_t& v, int knight) {
    const int last_row = file_of(v.pawn) == 4 ? 10 : 11;
    for (int x = v.pawn + 16; rank_of(x) <= last_row; x += 16)
        if (knight == x || (attackers_mask[x - knight] & KNIGHT_BIT)) return true;
    return false;
}

// Is the king on the next square beyond P on the line from the queen through P?
bool king_beyond_pawn(const normal_view_t& v, int queen) {
    const int step = line_step[v.pawn - queen];
    return step != 0 && v.king - v.pawn == step;
}

bool queen_pawn_draw(const normal_view_t& v) {
    const int k = v.king, queen = v.other_piece;
    const bool queen_to_move = !v.pawn_side_to_move;
    int limit;
    if (v.pawn == A7) {
        if (k == B7 || k == B8) {
            limit = queen_to_move ? 4 : 3;
        } else if (k == C7 || k == C8 || k == A8) {
            // With the king on c7 or c8 the queen on a8 holds; otherwise as with the king on a8.
            if ((k != A8 && queen == A8) || (queen_to_move && file_of(queen) != 5)) return false;
            limit = 4;
        } else {
            return false;
        }
        return distance[v.other_king - A8] > limit;
    }
    if (v.pawn == C7) {
        if (k == A7 || k == A8) {
            if (queen == C8 || (queen_to_move && file_of(queen) != 5)) return false;
            limit = 3;
        } else if (k == B7 || k == B8) {
            limit = king_beyond_pawn(v, queen) ? 4 : 3;
            if (v.pawn_side_to_move) limit--;
        } else if (k == C8) {
            limit = queen_to_move ? 5 : 4;
        } else if (k == D7 || k == D8) {
            limit = king_beyond_pawn(v, queen) ? 5 : 4;
            if (v.pawn_side_to_move) limit--;
        } else if (k == E7 || k == E8) {
            if (queen == C8 || (queen_to_move && file_of(queen) != 7)) return false;
            limit = 4;
        } else {
            return false;
        }
        return distance[v.other_king - C8] > limit;
    }
    return false;
}

bool rook_pawn_draw(const normal_view_t& v) {
    const int k = v.king, p = v.pawn, rook = v.other_piece;
    const int q = 11 << 4 | file_of(p);
    // 1. Only with the king next to its pawn, or one file-step apart and in time
    const int kp = distance[k - p];
    const bool near =
        kp == 1 || (kp == 2 && abs(rank_of(k) - rank_of(p)) <= 1 &&
                    (v.pawn_side_to_move || file_of(rook) == (file_of(k) + file_of(p)) / 2));
    if (!near) return false;
    // 2. Moves the pawn side needs
    int n = distance[k - q] + distance[p - q];
    if (k == q) n++;
    // 3. The king in front costs a tempo; in front of a rook pawn it is stuck
    if (k == p + 16) {
        if (file_of(p) == 4) return false;
        n++;
    }
    // 4. A rook that neither stops the pawn nor guards the promotion square loses time
    if (file_of(rook) != file_of(p) && rank_of(rook) != 11) n--;
    // 5. The pawn side to move is a tempo ahead
    if (v.pawn_side_to_move) n--;
    // 6. Drawn when the pawn side needs fewer moves than the rook's king to the promotion square
    return n < distance[v.other_king - q];
}

bool rook_pawn_rook_draw(const normal_view_t& v) {
    const int p = v.pawn, a = v.other_king, defender = v.other_piece;
    const int q = 11 << 4 | file_of(p);
    if (a == q) return file_of(defender) > file_of(p);
    if (file_of(a) == file_of(p) && rank_of(a) > rank_of(p)) return true;
    if (v.piece == q && rank_of(p) == 10 && (a == G7 || a == H7) &&
        file_of(defender) == file_of(p)) {
        const int kp = distance[v.king - p];
        return rank_of(defender) >= 7 ? kp >= 3 : kp >= 2;
    }
    return false;
}

// Step 2 of apply_draw_scaling: the kind rules; true means draw.
bool kind_rule_draw(const board_t& board, int kind) {
    switch (kind) {
    case KIND_KQKP:
    case KIND_KPKQ: return queen_pawn_draw(normal_view(board, pawn_side(board)));
    case KIND_KRKP:
    case KIND_KPKR: return rook_pawn_draw(normal_view(board, pawn_side(board)));
    case KIND_KBKP:
    case KIND_KPKB: {
        const normal_view_t v = normal_view(board, pawn_side(board));
        return bishop_controls_path(v, v.other_piece);
    }
    case KIND_KNKP:
    case KIND_KPKN: {
        const normal_view_t v = normal_view(board, pawn_side(board));
        return knight_controls_path(v, v.other_piece);
    }
    case KIND_KNPK:
    case KIND_KKNP: {
        const normal_view_t v = normal_view(board, pawn_side(board));
        return v.pawn == A7 && distance[v.other_king - A8] <= 1;
    }
    case KIND_KRPKR:
    case KIND_KRKRP: return rook_pawn_rook_draw(normal_view(board, pawn_side(board)));
    case KIND_KBPKB:
    case KIND_KBKBP: {
        const normal_view_t v = normal_view(board, pawn_side(board));
        if (square_colour(v.piece) == square_colour(v.other_piece)) return false;
        return bishop_controls_path(v, v.other_piece);
    }
    default: return false;
    }
}

} // namespace

bool king_pawn_draw(int pawn, int attacker_king, int defender_king, bool attacker_to_move) {
    const int p = pawn, k = attacker_king, d = defender_king;
    const int row = rank_of(p);
    const bool diagonal_behind = k == p - 15 || k == p - 17;
    // Steps 1 to 4 answer yes or fall through to the rook-pawn test of step 5.
    if (d == p + 16) {
        // 1. Defender right in front
        if (row <= 9) return true;
        if (attacker_to_move ? diagonal_behind : !diagonal_behind) return true;
    } else if (d == p + 32) {
        // 2. Defender two squares in front
        if (row <= 8 || !attacker_to_move) return true;
        if (k != p - 1 && k != p + 1) return true;
    } else if (k == p - 1 || k == p + 1) {
        // 3. Attacker beside the pawn, defender in opposition
        if (d == k + 32 && attacker_to_move) return true;
    } else if (k == p + 15 || k == p + 16 || k == p + 17) {
        // 4. Attacker one rank in front, defender in opposition
        if (row <= 7 && d == k + 32 && attacker_to_move) return true;
    }
    // 5. Rook pawn: the defender reaches the corner, or shuts the attacker in on the a-file
    if (file_of(p) != 4) return false;
    if (distance[d - A8] <= 1) return true;
    if (file_of(k) == 4) {
        const int r = row == 5 ? 6 : row;
        return file_of(d) == 6 && rank_of(d) > r;
    }
    return false;
}

bool is_recognized_draw(const board_t& board, int thread) {
    material_entry_t material;
    material_probe(material, board, thread);
    if (!(material.flags & MATERIAL_DRAW_CANDIDATE)) return false;
    switch (material.endgame_kind) {
    case KIND_KK:
    case KIND_KBK:
    case KIND_KKB:
    case KIND_KNK:
    case KIND_KKN: return true;
    case KIND_KPK:
    case KIND_KKP: {
        const normal_view_t v = normal_view(board, pawn_side(board));
        return king_pawn_draw(v.pawn, v.king, v.other_king, v.pawn_side_to_move);
    }
    case KIND_KBKB:
        return square_colour(board.pieces[WHITE][1]) == square_colour(board.pieces[BLACK][1]);
    case KIND_KBPK:
    case KIND_KKBP: {
        const normal_view_t v = normal_view(board, pawn_side(board));
        return file_of(v.pawn) == 4 && distance[v.other_king - A8] <= 1 &&
               square_colour(v.piece) != square_colour(A8);
    }
    default: return false;
    }
}

void apply_draw_scaling(const board_t& board, const material_entry_t& material,
                        const pawn_entry_t& pawns, int scale[2]) {
    // 1. Side flags
    for (int colour = 0; colour < 2; colour++) {
        const int flags = material.side_flags[colour];
        if (!(flags & (SIDE_PAWNS_BISHOPS | SIDE_PAWNS_BISHOP | SIDE_KNIGHT_PAWN))) continue;
        const int enemy_king = board.pieces[colour ^ 1][0];
        const int enemy_king_rank = rank_of(enemy_king) ^ rank_flip[colour];
        const int s = pawns.single_square[colour];
        if ((flags & SIDE_PAWNS_BISHOPS) && s != 0 && (file_of(s) == 4 || file_of(s) == 11)) {
            const int promotion = (11 ^ rank_flip[colour]) << 4 | file_of(s);
            if (distance[enemy_king - promotion] <= 1 &&
                !has_bishop_on_colour(board, colour, square_colour(promotion)))
                scale[colour] = 0;
        }
        if ((flags & SIDE_PAWNS_BISHOP) && s != 0 && file_of(enemy_king) == file_of(s) &&
            enemy_king_rank > rank_of(s) &&
            !has_bishop_on_colour(board, colour, square_colour(enemy_king)))
            scale[colour] = 1;
        if (flags & SIDE_KNIGHT_PAWN) {
            const int pawn = board.pawns[colour][0];
            const int pawn_rank = rank_of(pawn) ^ rank_flip[colour];
            if (file_of(enemy_king) == file_of(pawn) && enemy_king_rank > pawn_rank &&
                pawn_rank <= 9)
                scale[colour] = 1;
        }
    }
    // 2. Endgame kinds
    if (material.endgame_kind != KIND_NONE && kind_rule_draw(board, material.endgame_kind))
        scale[WHITE] = scale[BLACK] = 1;
}
