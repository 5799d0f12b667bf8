// The recursive searches below the root and the parameters they read at every node.
#pragma once

#include <cstdint>

#include "board/board.h"
#include "board/move.h"

constexpr int NODE_PV = 0;
constexpr int NODE_CUT = 1;
constexpr int NODE_ALL = -1;

// Filled once per search from the options; read-only while threads search.
struct search_params_t {
    bool null_enabled;
    bool null_fail_high_only;
    int null_reduction;         // R
    bool verification_enabled;
    bool verification_endgame_only;
    int verification_reduction; // VR
    bool history_pruning;
    int history_threshold;      // T, 0..16384
    bool futility_pruning;
    int futility_margin;          // FM
    int extended_futility_margin; // EFM
    bool delta_pruning;
    int delta_margin;             // DM
    int quiescence_check_plies;   // QCP
};

extern search_params_t search_params;

void search_params_read();
int history_threshold_from_percent(int percent);
void order_root_moves(move_list_t& list, board_t& board, int thread);

int search_full_width(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int node_type, bool capture_extended, int thread);
int new_depth_for_move(int depth, int move, board_t& board, bool single_reply, bool in_pv,
                       int height, bool capture_extended_in, bool& capture_extended_out,
                       int thread);
int search_verify(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                  int hash_move, int& best_move, int thread);
int search_quiescence(board_t& board, int alpha, int beta, int depth, int height, uint16_t* pv,
                      int thread);
bool is_passed_pawn_move(const board_t& board, int move);
