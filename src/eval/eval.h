// The static evaluation: score pairs (opening, endgame) from White's point of view, blended by
// the material phase, scaled for drawish material and returned for the side to move.
#pragma once

#include "board/board.h"
#include "eval/material.h"
#include "eval/params.h" // the readers the shell runs after "setoption"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/recognize.h" // is_recognized_draw, which the searches call

int evaluate_position(const board_t& board, int alpha, int beta, int thread);
// Starts loading the cache lines evaluate_position will read for this board, so that they
// arrive while the search does its other work at the node. Has no effect on any result.
void eval_prefetch(const board_t& board, int thread);

// The one-time initialisation: the parameters (eval/params.h) and the tables.
void eval_init();
// Empties every thread's material, pawn and activity table (tools and tests only; the engine
// never does).
void eval_caches_clear();

// The figures of one evaluation, for the evaluate tool and the tests. Pairs are White's view;
// the figures of steps a draw or lazy return skips stay 0.
struct eval_trace_t {
    material_entry_t material;
    pawn_entry_t pawns;
    int pst[2];
    int tempo[2];
    int patterns[2];
    int activity[2];         // pieces and king safety weighted, as the activity cache holds them
    side_sums_t pieces;      // before the "Piece Activity" weight
    side_sums_t king_safety; // opening sums before the "King Safety" weight
    side_sums_t passed;      // before the "Passed Pawns" weight
    int scale[2];            // after draw scaling and the opposite-bishop rule
    bool draw_return;        // both scale factors 0: returned 0 at once
    bool lazy_return;        // the lazy cut fired
    int lazy;                // lazy score, side to move's view
    int opening;             // sums before blending
    int endgame;
    int blended;     // White's view, before scaling
    int final_score; // side to move's view, what evaluate_position returns
};

// evaluate_position, the same code and caches, that also fills trace.
int evaluate_position_traced(const board_t& board, int alpha, int beta, int thread,
                             eval_trace_t& trace);
