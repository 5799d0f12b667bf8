// The probing library: the two operations of the engine's bitbase binding, over the files of
// make_tablebases.
//
// load_egbb_5men only looks at the headers, so that it returns at once. An ending's entries are
// read on its first probe, checked against the header's checksum and kept until the library is
// loaded again. The thread that claims an ending reads it; a probe of an ending that is being
// read meanwhile, like one of a missing or damaged ending, answers "not known". Probes take no
// lock: each ending's state is one atomic, and its entries are published before it turns ready.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tablebase.h"

#ifdef _WIN32
#define EGBB_EXPORT extern "C" __declspec(dllexport)
#else
#define EGBB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr int UNKNOWN = 99999;
constexpr size_t NAME_SIZE = 4096;

enum : int { ABSENT, PRESENT, READING, READY, DAMAGED };

struct ending_file_t {
    std::atomic<int> state{ABSENT};
    char name[NAME_SIZE];
    uint64_t checksum = 0;
    std::unique_ptr<uint8_t[]> entries;
};

ending_file_t files[TB_ENDINGS_MAX];
bool initialised = false;

void report_damaged(const ending_file_t& file) {
    std::fprintf(stderr, "tablebase %s is damaged: its ending is not probed\n", file.name);
}

// Reads an ending's entries whole and checks them, and that the file is still the one whose
// header was read at load.
bool read_entries(ending_file_t& file, int ending) {
    uint64_t checksum = 0;
    std::unique_ptr<uint8_t[]> entries(new (std::nothrow) uint8_t[2 * tb_endings[ending].size]);
    bool ok = entries != nullptr && tb_file_read(file.name, ending, entries.get(), checksum) &&
              checksum == file.checksum;
    if (ok) file.entries = std::move(entries);
    return ok;
}

// The entries of an ending, or nullptr when they cannot be had (now).
const uint8_t* entries_of(int ending) {
    ending_file_t& file = files[ending];
    int state = file.state.load(std::memory_order_acquire);
    if (state == READY) return file.entries.get();
    if (state != PRESENT) return nullptr;
    if (!file.state.compare_exchange_strong(state, READING, std::memory_order_acq_rel))
        return nullptr;
    if (!read_entries(file, ending)) {
        report_damaged(file);
        file.state.store(DAMAGED, std::memory_order_release);
        return nullptr;
    }
    file.state.store(READY, std::memory_order_release);
    return file.entries.get();
}

// The engine's man codes: White 2 queen .. 6 pawn, Black 8 .. 12.
bool man_of(int code, int& colour, int& type) {
    if (code >= 2 && code <= 6)
        colour = 0;
    else if (code >= 8 && code <= 12)
        colour = 1;
    else
        return false;
    type = code - (colour == 0 ? 2 : 8);
    return true;
}

bool square_ok(int square) { return square >= 0 && square < 64; }

} // namespace

EGBB_EXPORT int load_egbb_5men(char* path, int cache_size, int options) {
    (void)cache_size; // the entries are read whole, ending by ending, as they are needed
    (void)options;
    if (!initialised) {
        tb_init();
        initialised = true;
    }
    int found = 0;
    for (int ending = 0; ending < tb_ending_count; ending++) {
        ending_file_t& file = files[ending];
        file.state.store(ABSENT, std::memory_order_relaxed);
        file.entries.reset();
        if (path == nullptr || !tb_file_name(file.name, NAME_SIZE, path, ending)) continue;
        if (tb_file_read(file.name, ending, nullptr, file.checksum)) {
            file.state.store(PRESENT, std::memory_order_release);
            found++;
        } else {
            // A file that is there but cannot be read as an ending is damaged; a missing one is
            // simply not probed.
            FILE* f = std::fopen(file.name, "rb");
            if (f != nullptr) {
                std::fclose(f);
                report_damaged(file);
                file.state.store(DAMAGED, std::memory_order_release);
            }
        }
    }
    return found;
}

// Scores from the side to move's view: 0 a draw, 30000 - d a mate in d plies, -(30000 - d)
// mated in d plies; 99999 for what is not held (five men, a missing or damaged ending) and for
// what is no position (bad codes or squares, two men on one square, touching kings, a pawn on
// the first or last rank, the side not to move in check).
EGBB_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int man1, int square1,
                                int man2, int square2, int man3, int square3) {
    if (!initialised) return UNKNOWN;
    if (man3 != 0) return UNKNOWN;
    (void)square3;
    if ((side != 0 && side != 1) || !square_ok(white_king) || !square_ok(black_king))
        return UNKNOWN;
    tb_position_t p{};
    p.side = side;
    p.king[0] = white_king;
    p.king[1] = black_king;
    const int codes[2] = {man1, man2};
    const int squares[2] = {square1, square2};
    for (int i = 0; i < 2; i++) {
        if (codes[i] == 0) continue;
        int n = p.count++;
        if (!man_of(codes[i], p.colour[n], p.type[n]) || !square_ok(squares[i])) return UNKNOWN;
        p.square[n] = squares[i];
    }
    tb_place_t place;
    if (!tb_locate(p, place)) return UNKNOWN;
    if (place.ending < 0) return 0;
    const uint8_t* entries = entries_of(place.ending);
    if (entries == nullptr) return UNKNOWN;
    uint8_t entry = entries[uint64_t(place.side) * tb_endings[place.ending].size + place.index];
    if (entry == TB_NONE) return UNKNOWN;
    return tb_score(entry);
}
