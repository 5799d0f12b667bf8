// Binding of the outside five-men bitbase library, loaded at run time from the "Bitbases Path"
// directory followed by the platform's file name (PLATFORM_BITBASE_LIBRARY).
//
// The library exports, with C linkage:
//   int load_egbb_5men(char* path, int cache_size_bytes, int load_options);
//       called once after loading with the directory and options 1; its result is ignored.
//   int probe_egbb_5men(int side, int white_king, int black_king,
//                       int piece1, int square1, int piece2, int square2,
//                       int piece3, int square3);
//       side 0 White, 1 Black; squares 0..63 (a1 = 0, h8 = 63); piece codes White 2 queen,
//       3 rook, 4 bishop, 5 knight, 6 pawn, Black 8..12 in the same order; unused slots (0, 0).
//       The score is from the side to move's view; 99999 means "not known".
//
// A library lacking either export, and a path whose full file name does not fit the 256-byte
// name buffer, count as not loaded. The library runs inside the engine with its rights.
// Probes come from every search thread without a lock; loading happens only between searches.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/board.h"

constexpr int BITBASE_UNKNOWN = 99999;
constexpr int BITBASE_NAME_SIZE = 256;

using load_egbb_5men_t = int (*)(char* path, int cache_size, int load_options);
using probe_egbb_5men_t = int (*)(int side, int white_king, int black_king, int piece1, int square1,
                                  int piece2, int square2, int piece3, int square3);

extern std::atomic<bool> bitbases_available;

// Releases a library loaded before, then loads the one in path; true when it is bound.
// Prints nothing: the caller reports a failure.
bool bitbases_load(const char* path, int64_t cache_size);
// Scores a position from the side to move's view; BITBASE_UNKNOWN when it has no answer or no
// library is bound.
int bitbases_probe(int side, int white_king, int black_king, const int pieces[3],
                   const int squares[3]);

// The library's code of a man of the board: queen 2 .. pawn 6 for White, 8 .. 12 for Black.
int bitbase_man_code(int colour, int man);
// Scores the board's position through the library (at most five men: the kings and three
// others); BITBASE_UNKNOWN as bitbases_probe.
int bitbase_probe_board(const board_t& board);
