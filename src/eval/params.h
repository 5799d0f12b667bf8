// The evaluation's parameters: the weights and switches read from the options, and their
// readers, which the shell runs at the moments the engine needs them: at the one-time
// initialisation (eval_init) and after every "setoption" outside a search, in the order pawn,
// material, (book), piece-square (build_piece_square_tables), remaining.
#pragma once

#include <cstdint>

// Weight of a percent option in 1/256 units.
constexpr int percent_to_weight(int percent) { return (percent * 256 + 50) / 100; }

// A percent option's weight. Values are stored unchecked; bounding them far outside the
// declared 0..400 keeps the weighted sums from overflowing without changing any usable value.
int option_get_weight(const char* name);

// The material and pawn entries and the piece-square table store weighted values in 16 bits;
// weights far beyond the option ranges would wrap them, so stores saturate (the sign and the
// order of scores survive).
inline int16_t saturate16(int v) { return (int16_t)(v > 32767 ? 32767 : v < -32767 ? -32767 : v); }

// Read from the options by the readers below; read-only while a search runs.
struct eval_params_t {
    int material_weight;
    int exchange_bonus;
    int pawn_weight;
    int piece_weight;
    int king_weight;
    int passed_weight;
    bool lazy_enabled;
    int lazy_margin;
    bool shelter_pattern;
};

inline eval_params_t eval_params;

void pawn_params_read();
void material_params_read();
// The remaining parameters; empties the activity cache, whose entries carry two of them.
void eval_params_read();
