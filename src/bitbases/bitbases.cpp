#include "bitbases/bitbases.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "platform/platform.h"

std::atomic<bool> bitbases_available{false};

static void* bitbase_library = nullptr;
static probe_egbb_5men_t probe_egbb_5men = nullptr;
// The library may keep the directory pointer it is given, so it gets a copy that lives as long as
// the binding rather than the caller's option text, which a later "setoption" replaces.
static char bitbase_directory[BITBASE_NAME_SIZE];

static void bitbases_release() {
    bitbases_available.store(false, std::memory_order_relaxed);
    probe_egbb_5men = nullptr;
    platform_library_close(bitbase_library);
    bitbase_library = nullptr;
}

bool bitbases_load(const char* path, int64_t cache_size) {
    // 1. The old library goes first, whatever becomes of the new one: a failed load must not
    // leave a stale binding behind.
    bitbases_release();
    // 2. The file name: the directory followed directly by the platform's name, so the
    // directory carries its own trailing slash. One that does not fit is refused, never cut.
    char file_name[BITBASE_NAME_SIZE];
    int length = std::snprintf(file_name, sizeof file_name, "%s%s", path, PLATFORM_BITBASE_LIBRARY);
    if (length < 0 || length >= BITBASE_NAME_SIZE) return false;
    std::memcpy(bitbase_directory, path, std::strlen(path) + 1);
    // 3. Load and bind both exports; a library missing one is of no use and is closed again.
    void* library = platform_library_open(file_name);
    if (library == nullptr) return false;
    auto load =
        reinterpret_cast<load_egbb_5men_t>(platform_library_symbol(library, "load_egbb_5men"));
    auto probe =
        reinterpret_cast<probe_egbb_5men_t>(platform_library_symbol(library, "probe_egbb_5men"));
    if (load == nullptr || probe == nullptr) {
        platform_library_close(library);
        return false;
    }
    // 4. The library takes its cache size as an int: the option is not range-checked, so a
    // size beyond that is held at the largest one it can be told.
    int cache_bytes = cache_size < 0 ? 0 : cache_size > INT_MAX ? INT_MAX : int(cache_size);
    load(bitbase_directory, cache_bytes, 1);
    bitbase_library = library;
    probe_egbb_5men = probe;
    bitbases_available.store(true, std::memory_order_relaxed);
    return true;
}

int bitbases_probe(int side, int white_king, int black_king, const int pieces[3],
                   const int squares[3]) {
    probe_egbb_5men_t probe = probe_egbb_5men;
    if (probe == nullptr) return BITBASE_UNKNOWN;
    return probe(side, white_king, black_king, pieces[0], squares[0], pieces[1], squares[1],
                 pieces[2], squares[2]);
}

int bitbase_man_code(int colour, int man) { return (colour == WHITE ? 6 : 12) - piece_type6[man]; }

int bitbase_probe_board(const board_t& board) {
    int men[3] = {0, 0, 0};
    int squares[3] = {0, 0, 0};
    int n = 0;
    for (int colour = WHITE; colour <= BLACK; colour++) {
        for (int i = 1; i < board.piece_count[colour] && n < 3; i++, n++) {
            int square = board.pieces[colour][i];
            men[n] = bitbase_man_code(colour, board.cells[square]);
            squares[n] = square_index_of[square];
        }
        for (int i = 0; i < board.pawn_count[colour] && n < 3; i++, n++) {
            int square = board.pawns[colour][i];
            men[n] = bitbase_man_code(colour, board.cells[square]);
            squares[n] = square_index_of[square];
        }
    }
    return bitbases_probe(board.side, square_index_of[board.pieces[WHITE][0]],
                          square_index_of[board.pieces[BLACK][0]], men, squares);
}
