// The recursive searches below the root and the parameters they read at every node.
#pragma once

#include <cstdint>

#include "board/attack.h"
#include "board/board.h"
#include "board/move.h"

constexpr int NODE_PV = 0;
constexpr int NODE_CUT = 1;
constexpr int NODE_ALL = -1;

// Filled once per search from the options; read-only while threads search.
struct search_params_t {
    bool null_enabled;
    bool null_fail_high_only;
    int null_reduction; // plies the null move's search is reduced by
    bool verification_enabled;
    bool verification_endgame_only;
    int verification_reduction; // plies the verification of a null-move cut-off is reduced by
    bool history_pruning;
    // History success rate, out of HISTORY_RATIO_MAX, below which a late quiet move is pruned
    // at depths up to 6 (the limit halves as the depth grows).
    int history_threshold;
    bool futility_pruning;
    int futility_margin;          // futility pruning's margin over the evaluation at depth 1
    int extended_futility_margin; // its margin at depths 2 to 5 (100 more at odd depths)
    bool delta_pruning;
    int delta_margin;           // delta pruning's margin over the stand-pat value
    int quiescence_check_plies; // quiescence plies in which quiet checks are searched
};

extern search_params_t search_params;

void search_params_read();
int history_threshold_from_percent(int percent);
// Combo texts, compared ignoring case; an unknown text reads as the middle choice.
void null_mode_from_text(const char* text, bool& enabled, bool& fail_high_only);
void verification_mode_from_text(const char* text, bool& enabled, bool& endgame_only);

struct search_frame_t;

// What new_depth_for_move finds out about a move: the child's depth, and the facts the parent
// hands over in the child's frame.
struct move_depth_t {
    int depth;
    bool capture_extended; // a recapture given its ply back
    bool gives_no_check;   // proved: the child need not look for checkers
};

// The node at height reads what its parent handed over in frames[height].
int search_full_width(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int node_type, int thread);
// capture_extended: the move that reached the node was itself a recapture given its ply back.
move_depth_t new_depth_for_move(int depth, int move, board_t& board, bool single_reply, bool in_pv,
                                bool capture_extended);
int search_verify(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                  int hash_move, int& best_move, int thread);
int search_quiescence(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int thread);
bool is_passed_pawn_move(const board_t& board, int move);
// find_checkers, skipped (no checkers) where the parent proved its move gives no check.
void search_find_checkers(checkers_t& checkers, const board_t& board, const search_frame_t& frame);

// Shared by the full-width and the quiescence search.
// Fifty-move rule (a mate on the hundredth ply still counts) and a repetition at even distance.
bool search_draw_by_rule(const board_t& board);
// Narrows the window to the mate values still reachable; returns the node's value when that
// alone decides it, else VALUE_NONE.
int mate_distance_prune(const board_t& board, int& alpha, int& beta, int height);
// pv = move followed by the child's variation (its terminating 0 included).
void pv_join(uint16_t* pv, int move, const uint16_t* child);
