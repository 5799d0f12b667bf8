// The probing library: the two operations of the engine's bitbase binding, over the files of
// make_tablebases.
//
// load_egbb_5men opens each ending's file once and reads its header and block index, so that it
// returns at once; the blocks are read when a probe needs them. Decoded blocks live in one cache
// of the size the engine gives, shared by every thread: a fixed array of slots, each guarded by
// a tag that holds the block it has and a version that every rewrite moves on. A probe reads
// the tag, the entry and the tag again, and takes the entry when the tag did not change, so a
// probe that hits takes no lock and writes nothing. A thread that misses reads and decodes the
// block itself (the file is read at an offset, so threads share the descriptor freely), answers
// from its copy, and puts it into the slot unless another thread is writing there just then.
//
// A block whose checksum or code does not hold, like a header or index that does not, makes its
// ending answer "not known" from then on, and the library says so once on standard error.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_read.h"
#include "format.h"
#include "moves.h"
#include "tablebase.h"

#ifdef _WIN32
#define EGBB_EXPORT extern "C" __declspec(dllexport)
#else
#define EGBB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr int UNKNOWN = 99999;
constexpr size_t NAME_SIZE = 4096;
// The range of the engine's "Bitbases Cache Size" option, 16 to 1024 MB.
constexpr int64_t CACHE_MIN = int64_t(16) << 20, CACHE_MAX = int64_t(1024) << 20;

enum : int { ABSENT, READY, DAMAGED };

struct ending_file_t {
    std::atomic<int> state{ABSENT};
    char name[NAME_SIZE];
    tb_read_file_t file;
    // Each block's offset, then the file's size after the last: 4 bytes a block, so that the
    // full set's 5 million blocks take 21 MB. A block's checksum is read with the block.
    std::vector<uint32_t> offsets;
    uint32_t block_count = 0;
    int held = TB_BOTH_SIDES; // the side to move the file holds, or both
    uint64_t entries = 0;     // held in the file
};

ending_file_t files[TB_ENDINGS_MAX];
bool initialised = false;

// The cache: slot_count (a multiple of WAYS) slots of TB_BLOCK_ENTRIES entries and a tag each. A
// tag is 0 for an empty slot, else BUSY while a thread writes the slot, the block's key in bits 32
// to 62 and a version in bits 0 to 31. The version tells a reader that the slot was rewritten while
// it read, even with the same block again (only 2^32 rewrites during one read could fool it). The
// arrays come zeroed from calloc, so the pages of slots never used take no memory.
constexpr uint64_t BUSY = uint64_t(1) << 63;
uint64_t* tags = nullptr;
uint16_t* slots = nullptr;
uint64_t slot_count = 0;

// A key: the ending + 1 above 23 bits of block number, 31 bits in all (up to 255 endings of up to
// 2^23 blocks, 34G entries: the five-men endings hold 145 endings of at most 400M entries).
constexpr int BLOCK_BITS = 23;
static_assert(TB_ENDINGS_MAX < 255);
uint64_t key_of(int ending, uint64_t block) { return (uint64_t(ending) + 1) << BLOCK_BITS | block; }

// A block may live in any slot of one set of WAYS, so that a few busy blocks whose keys meet on
// the same set do not push each other out at every probe. The tags of a set are adjacent: a
// probe reads them from one or two cache lines.
constexpr uint64_t WAYS = 8;
uint64_t set_of(uint64_t key) { return ((key * 0x9E3779B97F4A7C15) >> 32) % (slot_count / WAYS); }
std::atomic<uint64_t> misses{0};

void cache_free() {
    std::free(tags);
    std::free(slots);
    tags = nullptr;
    slots = nullptr;
    slot_count = 0;
}

// The engine unloads the library before it loads another (a new "Bitbases Path"): the cache and
// the open files go with it.
struct unload_t {
    ~unload_t() {
        cache_free();
        for (ending_file_t& file : files) tb_read_close(file.file);
    }
} unload;

// The cache size that the engine means: the option's range holds anything else. A size that
// is 0 or negative (the engine's MB x 2^20 past 2047 MB wraps round in 32 bits) cannot be
// meant at all, so it gets the smallest.
int64_t cache_bytes_of(int cache_size) {
    if (cache_size <= 0) return CACHE_MIN;
    return std::clamp(int64_t(cache_size), CACHE_MIN, CACHE_MAX);
}

bool cache_allocate(int64_t bytes) {
    const uint64_t slot_bytes = sizeof(uint64_t) + TB_BLOCK_ENTRIES * sizeof(uint16_t);
    slot_count = uint64_t(bytes) / slot_bytes / WAYS * WAYS;
    tags = static_cast<uint64_t*>(std::calloc(size_t(slot_count), sizeof(uint64_t)));
    slots = static_cast<uint16_t*>(
        std::calloc(size_t(slot_count) * TB_BLOCK_ENTRIES, sizeof(uint16_t)));
    if (tags == nullptr || slots == nullptr) {
        cache_free();
        return false;
    }
    return true;
}

void report_damaged(const ending_file_t& file) {
    std::fprintf(stderr, "tablebase %s is damaged: its ending is not probed\n", file.name);
}

// Marks an ending damaged; the thread that does it first reports it.
void mark_damaged(ending_file_t& file) {
    if (file.state.exchange(DAMAGED, std::memory_order_acq_rel) == READY) report_damaged(file);
}

// Opens an ending's file and reads its header and block index; false when it is not sound.
bool open_ending(ending_file_t& file, int ending) {
    uint8_t header[TB_FILE_HEADER_SIZE];
    tb_file_info_t info;
    if (!tb_read_at(file.file, header, sizeof header, 0) ||
        !tb_file_header_check(header, ending, info) ||
        tb_read_size(file.file) != int64_t(info.file_size) ||
        info.block_count > (uint32_t(1) << BLOCK_BITS))
        return false;
    std::vector<uint8_t> head(header, header + TB_FILE_HEADER_SIZE);
    head.resize(TB_FILE_HEADER_SIZE + tb_file_index_size(info.block_count));
    if (!tb_read_at(file.file, head.data() + TB_FILE_HEADER_SIZE, head.size() - TB_FILE_HEADER_SIZE,
                    TB_FILE_HEADER_SIZE) ||
        !tb_file_index_check(head.data(), info))
        return false;
    // A file of 4 GiB or more is no file the generator writes (the largest ending holds less
    // than 1.2 GB of raw entries).
    if (info.file_size >> 32 != 0) return false;
    std::vector<uint64_t> offsets(size_t(info.block_count) + 1);
    std::vector<uint32_t> checksums(info.block_count);
    tb_file_index_read(head.data(), info, offsets.data(), checksums.data());
    file.offsets.assign(offsets.begin(), offsets.end());
    file.block_count = info.block_count;
    file.held = info.held;
    file.entries = info.entries();
    return true;
}

// Reads and decodes a block of an ending into entries; false when it is damaged.
bool read_block(ending_file_t& file, uint64_t block, tb_entry_t* entries) {
    const uint64_t from = block * TB_BLOCK_ENTRIES;
    const uint32_t count = uint32_t(std::min<uint64_t>(TB_BLOCK_ENTRIES, file.entries - from));
    return tb_block_read(file.file, file.block_count, uint32_t(block), file.offsets[block],
                         file.offsets[block + 1], entries, count);
}

// The entry at an index of the entries an ending's file holds (White to move first when it holds
// both); false when the ending cannot answer.
bool entry_of(int ending, uint64_t at, tb_entry_t& entry) {
    ending_file_t& file = files[ending];
    if (file.state.load(std::memory_order_acquire) != READY) return false;
    const uint64_t block = at / TB_BLOCK_ENTRIES;
    const uint64_t key = key_of(ending, block);
    const uint64_t set = WAYS * set_of(key);
    for (uint64_t slot = set; slot < set + WAYS; slot++) {
        std::atomic_ref<uint64_t> tag(tags[slot]);
        const uint64_t before = tag.load(std::memory_order_acquire);
        if (before >> 32 != key) continue; // BUSY is bit 63, outside every key
        // The entry is read with acquire, so the tag read after it cannot be older than the
        // write the entry came from: a writer marks the tag BUSY before it stores an entry
        // (with release), so a changed entry shows as a changed tag.
        entry = std::atomic_ref<uint16_t>(slots[slot * TB_BLOCK_ENTRIES + at % TB_BLOCK_ENTRIES])
                    .load(std::memory_order_acquire);
        if (tag.load(std::memory_order_relaxed) == before) return true;
    }
    tb_entry_t decoded[TB_BLOCK_ENTRIES];
    if (!read_block(file, block, decoded)) {
        mark_damaged(file);
        return false;
    }
    entry = decoded[at % TB_BLOCK_ENTRIES];
    // The block goes into an empty slot of its set, else into one of them by turns: without a
    // write on every hit there is no telling which one was used last.
    uint64_t slot = set + misses.fetch_add(1, std::memory_order_relaxed) % WAYS;
    for (uint64_t way = set; way < set + WAYS; way++)
        if (std::atomic_ref<uint64_t>(tags[way]).load(std::memory_order_relaxed) == 0) {
            slot = way;
            break;
        }
    std::atomic_ref<uint64_t> tag(tags[slot]);
    uint64_t old = tag.load(std::memory_order_relaxed);
    if ((old & BUSY) == 0 &&
        tag.compare_exchange_strong(old, old | BUSY, std::memory_order_acquire)) {
        const uint32_t count =
            uint32_t(std::min<uint64_t>(TB_BLOCK_ENTRIES, file.entries - block * TB_BLOCK_ENTRIES));
        uint16_t* cached = slots + slot * TB_BLOCK_ENTRIES;
        for (uint32_t i = 0; i < count; i++)
            std::atomic_ref<uint16_t>(cached[i]).store(decoded[i], std::memory_order_release);
        tag.store(key << 32 | ((old + 1) & 0xFFFFFFFF), std::memory_order_release);
    }
    return true;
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

// The entry of a placed position that is one (the side not to move not in check); false when an
// ending it needs cannot answer. For the side to move a five-men file leaves out, the best of
// its moves: each leads into the side held or into an ending of fewer men or pawns, so the
// recursion ends after a promotion or two.
bool entry_of_position(const tb_position_t& p, const tb_place_t& place, tb_entry_t& entry) {
    if (place.ending < 0) {
        entry = TB_ENTRY_DRAW;
        return true;
    }
    const ending_file_t& file = files[place.ending];
    if (file.held == TB_BOTH_SIDES)
        return entry_of(place.ending,
                        uint64_t(place.side) * tb_endings[place.ending].size + place.index, entry);
    if (file.held == place.side) return entry_of(place.ending, place.index, entry);
    if (file.state.load(std::memory_order_acquire) != READY) return false;
    tb_best_t best;
    bool known = tb_for_each_move(p, [&](const tb_position_t& child, bool) {
        tb_place_t to;
        if (!tb_locate(child, to) || tb_opponent_in_check(child)) return true; // illegal
        tb_entry_t value;
        if (!entry_of_position(child, to, value)) return false;
        best.add(value);
        return true;
    });
    if (known) entry = best.entry(tb_in_check(p));
    return known;
}

} // namespace

EGBB_EXPORT int load_egbb_5men(char* path, int cache_size, int options) {
    (void)options;
    if (!initialised) {
        tb_init();
        initialised = true;
    }
    // Blocks of the files loaded before must not answer for the new ones: a new, empty cache.
    cache_free();
    const bool cached = cache_allocate(cache_bytes_of(cache_size));
    int found = 0;
    for (int ending = 0; ending < tb_ending_count; ending++) {
        ending_file_t& file = files[ending];
        file.state.store(ABSENT, std::memory_order_relaxed);
        tb_read_close(file.file);
        file.offsets.clear();
        file.block_count = 0;
        file.held = TB_BOTH_SIDES;
        file.entries = 0;
        if (!cached || path == nullptr || !tb_file_name(file.name, NAME_SIZE, path, ending) ||
            !tb_read_open(file.name, file.file))
            continue; // a missing file is simply not probed
        if (open_ending(file, ending)) {
            file.state.store(READY, std::memory_order_release);
            found++;
        } else {
            report_damaged(file);
            file.state.store(DAMAGED, std::memory_order_release);
            tb_read_close(file.file);
        }
    }
    return found;
}

// Scores from the side to move's view: 0 a draw, 30000 - d a mate in d plies, -(30000 - d)
// mated in d plies; 99999 for what is not held (a missing or damaged ending) and for
// what is no position (bad codes or squares, two men on one square, touching kings, a pawn on
// the first or last rank, the side not to move in check).
EGBB_EXPORT int probe_egbb_5men(int side, int white_king, int black_king, int man1, int square1,
                                int man2, int square2, int man3, int square3) {
    if (!initialised) return UNKNOWN;
    if ((side != 0 && side != 1) || !square_ok(white_king) || !square_ok(black_king))
        return UNKNOWN;
    tb_position_t p{};
    p.side = side;
    p.king[0] = white_king;
    p.king[1] = black_king;
    const int codes[TB_MEN_MAX] = {man1, man2, man3};
    const int squares[TB_MEN_MAX] = {square1, square2, square3};
    for (int i = 0; i < TB_MEN_MAX; i++) {
        if (codes[i] == 0) continue;
        int n = p.count++;
        if (!man_of(codes[i], p.colour[n], p.type[n]) || !square_ok(squares[i])) return UNKNOWN;
        p.square[n] = squares[i];
    }
    tb_place_t place;
    if (!tb_locate(p, place)) return UNKNOWN;
    if (place.ending < 0) return 0;
    // The files hold no mark of what is no position: the rules tell it.
    if (tb_opponent_in_check(p)) return UNKNOWN;
    tb_entry_t entry;
    return entry_of_position(p, place, entry) ? tb_score(entry) : UNKNOWN;
}
