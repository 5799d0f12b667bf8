// Endgame recognisers and draw scaling for small endgames named by the material entry.
//
// The rules look at a normalised view for S, the side that owns the single pawn: mirrored left
// to right when S's pawn stands on files e..h, top to bottom when S is Black, so that S always
// moves up the board with its pawn on files a..d.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/pawns.h"

// A position the searches score as a draw without searching it: bare kings, a lone minor piece,
// and the king-and-pawn, same-coloured bishops and wrong-bishop endings the recognisers know.
bool is_recognized_draw(const board_t& board, int thread);
// May lower scale[WHITE] and scale[BLACK] (filled by the caller from the material entry).
void apply_draw_scaling(const board_t& board, const material_entry_t& material,
                        const pawn_entry_t& pawns, int scale[2]);
// Whether apply_draw_scaling has a rule for this material at all: a side flag it reads or an
// endgame kind. Nearly every evaluation has neither, and the caller then skips the call and the
// clamp to the material's scale factors that follows it.
inline bool draw_scaling_applies(const material_entry_t& material) {
    constexpr int rule_flags = SIDE_PAWNS_BISHOPS | SIDE_PAWNS_BISHOP | SIDE_KNIGHT_PAWN;
    return ((material.side_flags[WHITE] | material.side_flags[BLACK]) & rule_flags) != 0 ||
           material.endgame_kind != KIND_NONE;
}
// The king-and-pawn test on normalised squares (pawn moving up on files a..d).
bool king_pawn_draw(int pawn, int attacker_king, int defender_king, bool attacker_to_move);
