#include "format.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tablebase.h"

namespace {

const char MAGIC[8] = {'Z', 'O', 'R', 'V', 'A', 'N', 'T', 'B'};

void put_u32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; i++) out[i] = uint8_t(value >> (8 * i));
}
void put_u64(uint8_t* out, uint64_t value) {
    for (int i = 0; i < 8; i++) out[i] = uint8_t(value >> (8 * i));
}
// 32 bits of tb_checksum with its high half folded in: the low half alone never sees the high four
// bytes of a word, since the low bits of a product depend on the low bits of its factors only.
uint32_t checksum32(const uint8_t* data, size_t size) {
    const uint64_t hash = tb_checksum(data, size);
    return uint32_t(hash ^ hash >> 32);
}

uint64_t get_le(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; i--) value = value << 8 | in[i];
    return value;
}

// Bytes 0 to 55 and 60 to 63 of the header, then the block index of block_count blocks.
uint32_t header_checksum(const uint8_t* head, uint32_t block_count) {
    std::vector<uint8_t> bytes(head, head + 56);
    bytes.insert(bytes.end(), head + 60,
                 head + TB_FILE_HEADER_SIZE + tb_file_index_size(block_count));
    return checksum32(bytes.data(), bytes.size());
}

uint32_t block_count_of(uint64_t entries) {
    return uint32_t((entries + TB_BLOCK_ENTRIES - 1) / TB_BLOCK_ENTRIES);
}

// Block b's offset in the file and its checksum, from head (the header and the block index).
uint64_t block_offset(const uint8_t* head, uint32_t block_count, uint32_t b) {
    return get_le(head + tb_block_index_entry(block_count, b).offset_at, 8);
}
uint32_t block_checksum(const uint8_t* head, uint32_t block_count, uint32_t b) {
    return uint32_t(get_le(head + tb_block_index_entry(block_count, b).checksum_at, 4));
}

// The entries of a row of the index: the slots of its last man, whose square varies fastest.
uint32_t span_of(int ending) {
    const tb_ending_t& e = tb_endings[ending];
    return e.type[e.count - 1] == TB_PAWN ? 48 : 64;
}

// Writes the file of count entries, the first first_count of them from first and the rest from
// second (two sides run on as one sequence, across a block where the first ends), coded a block
// at a time straight into the file: room for the header and the block index goes first, and
// they are written into it once the blocks are out, so that writing takes no memory beyond a
// block and the index. Returns the file's size, 0 when it cannot be written.
uint64_t write_file(const char* file_name, int ending, int held, const tb_entry_t* first,
                    uint64_t first_count, const tb_entry_t* second, uint64_t count,
                    uint64_t checksum) {
    const uint32_t blocks = block_count_of(count);
    const uint32_t span = span_of(ending);
    std::vector<uint8_t> head(TB_FILE_HEADER_SIZE + tb_file_index_size(blocks), 0);
    FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) return 0;
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size();
    std::vector<tb_entry_t> block(TB_BLOCK_ENTRIES);
    std::unique_ptr<uint8_t[]> coded(new uint8_t[TB_BLOCK_BYTES_MAX]);
    uint64_t at = head.size();
    for (uint32_t b = 0; ok && b < blocks; b++) {
        const uint64_t from = uint64_t(b) * TB_BLOCK_ENTRIES;
        const uint32_t n = uint32_t(std::min<uint64_t>(TB_BLOCK_ENTRIES, count - from));
        // An entry that is no position goes as the one before it: it lengthens a run.
        tb_entry_t previous = TB_ENTRY_DRAW;
        for (uint32_t i = 0; i < n; i++) {
            const uint64_t k = from + i;
            const tb_entry_t entry = k < first_count ? first[k] : second[k - first_count];
            block[i] = previous = entry == TB_ENTRY_NONE ? previous : entry;
        }
        const size_t size = tb_block_encode(block.data(), n, coded.get(), span);
        const tb_index_entry_t entry = tb_block_index_entry(blocks, b);
        put_u64(head.data() + entry.offset_at, at);
        put_u32(head.data() + entry.checksum_at, tb_block_checksum(coded.get(), size));
        ok = std::fwrite(coded.get(), 1, size, file) == size;
        at += size;
    }
    uint8_t* header = head.data();
    std::memcpy(header, MAGIC, 8);
    put_u32(header + 8, TB_FORMAT_VERSION);
    put_u32(header + 12, TB_FILE_HEADER_SIZE);
    std::memcpy(header + 16, tb_endings[ending].name, 8);
    put_u64(header + 24, tb_endings[ending].size);
    put_u64(header + 32, checksum);
    put_u32(header + 40, TB_BLOCK_ENTRIES);
    put_u32(header + 44, blocks);
    put_u64(header + 48, at);
    put_u32(header + 60, uint32_t(held));
    put_u32(header + 56, header_checksum(header, blocks));
    ok = ok && std::fseek(file, 0, SEEK_SET) == 0 &&
         std::fwrite(head.data(), 1, head.size(), file) == head.size();
    ok = std::fclose(file) == 0 && ok;
    return ok ? at : 0;
}

// Reads and checks a file and decodes what it holds into out (info.entries() entries), or only
// checks every block when out is null; false when it is missing or damaged. The blocks are read
// one after another, so that reading a file takes no more memory than its block index beside
// the entries.
bool load_held(const char* file_name, int ending, tb_entry_t* out, tb_file_info_t& info) {
    FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr) return false;
    auto read = [&](uint8_t* to, size_t size) { return std::fread(to, 1, size, file) == size; };
    std::vector<uint8_t> head(TB_FILE_HEADER_SIZE);
    bool ok = read(head.data(), head.size()) && tb_file_header_check(head.data(), ending, info);
    const size_t index_size = ok ? tb_file_index_size(info.block_count) : 0;
    ok = ok && info.file_size >= TB_FILE_HEADER_SIZE + index_size;
    if (ok) {
        head.resize(TB_FILE_HEADER_SIZE + index_size);
        ok = read(head.data() + TB_FILE_HEADER_SIZE, index_size) &&
             tb_file_index_check(head.data(), info);
    }
    const uint64_t total = info.entries();
    std::vector<uint64_t> offsets(ok ? size_t(info.block_count) + 1 : 0);
    std::vector<uint32_t> checksums(ok ? info.block_count : 0);
    if (ok) tb_file_index_read(head.data(), info, offsets.data(), checksums.data());
    std::vector<tb_entry_t> scratch(out == nullptr ? TB_BLOCK_ENTRIES : 0);
    std::vector<uint8_t> block(TB_BLOCK_BYTES_MAX);
    for (uint32_t b = 0; ok && b < info.block_count; b++) {
        // The index check has the blocks follow one another to the file's end.
        const size_t block_size = size_t(offsets[b + 1] - offsets[b]);
        const uint64_t from = uint64_t(b) * TB_BLOCK_ENTRIES;
        const uint32_t count = uint32_t(std::min<uint64_t>(TB_BLOCK_ENTRIES, total - from));
        ok = read(block.data(), block_size) &&
             tb_block_checksum(block.data(), block_size) == checksums[b] &&
             tb_block_decode(block.data(), block_size, out == nullptr ? scratch.data() : out + from,
                             count);
    }
    // Nothing may follow the last block.
    uint8_t more;
    ok = ok && std::fread(&more, 1, 1, file) == 0 && std::ferror(file) == 0;
    std::fclose(file);
    if (!ok) return false;
    if (out == nullptr || info.held != TB_BOTH_SIDES) return true;
    tb_mark_no_positions(ending, 0, out, info.size);
    tb_mark_no_positions(ending, 1, out + info.size, info.size);
    return tb_entries_checksum(out, 2 * info.size) == info.checksum;
}

} // namespace

uint64_t tb_checksum(const uint8_t* data, size_t size) {
    constexpr uint64_t PRIME = 0x100000001b3;
    uint64_t hash = 0xcbf29ce484222325;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word = 0;
        for (int b = 7; b >= 0; b--) word = word << 8 | data[i + size_t(b)];
        hash = (hash ^ word) * PRIME;
    }
    for (; i < size; i++) hash = (hash ^ data[i]) * PRIME;
    return hash;
}

bool tb_file_name(char* out, size_t out_size, const char* directory, int ending) {
    char name[8];
    size_t i = 0;
    for (; tb_endings[ending].name[i] != 0; i++)
        name[i] = char(std::tolower(static_cast<unsigned char>(tb_endings[ending].name[i])));
    name[i] = 0;
    int length = std::snprintf(out, out_size, "%s%s.ztb", directory, name);
    return length > 0 && size_t(length) < out_size;
}

uint32_t tb_block_checksum(const uint8_t* data, size_t size) { return checksum32(data, size); }

uint64_t tb_entries_checksum(const tb_entry_t* entries, uint64_t count, uint64_t hash) {
    constexpr uint64_t PRIME = 0x100000001b3;
    uint64_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const uint64_t word = uint64_t(entries[i]) | uint64_t(entries[i + 1]) << 16 |
                              uint64_t(entries[i + 2]) << 32 | uint64_t(entries[i + 3]) << 48;
        hash = (hash ^ word) * PRIME;
    }
    for (; i < count; i++) {
        hash = (hash ^ (entries[i] & 0xFF)) * PRIME;
        hash = (hash ^ (entries[i] >> 8)) * PRIME;
    }
    return hash;
}

uint64_t tb_file_info_t::entries() const { return held == TB_BOTH_SIDES ? 2 * size : size; }

bool tb_file_header_check(const uint8_t header[TB_FILE_HEADER_SIZE], int ending,
                          tb_file_info_t& info) {
    if (std::memcmp(header, MAGIC, 8) != 0) return false;
    if (get_le(header + 8, 4) != TB_FORMAT_VERSION || get_le(header + 12, 4) != TB_FILE_HEADER_SIZE)
        return false;
    if (std::memcmp(header + 16, tb_endings[ending].name, 8) != 0) return false;
    if (get_le(header + 24, 8) != tb_endings[ending].size) return false;
    const uint64_t held = get_le(header + 60, 4);
    if (held > uint64_t(TB_BOTH_SIDES)) return false;
    info.held = int(held);
    info.size = tb_endings[ending].size;
    if (get_le(header + 40, 4) != TB_BLOCK_ENTRIES ||
        get_le(header + 44, 4) != block_count_of(info.entries()))
        return false;
    info.checksum = get_le(header + 32, 8);
    info.block_count = uint32_t(get_le(header + 44, 4));
    info.file_size = get_le(header + 48, 8);
    return true;
}

bool tb_file_index_check(const uint8_t* head, const tb_file_info_t& info) {
    const uint32_t blocks = info.block_count;
    if (header_checksum(head, blocks) != get_le(head + 56, 4)) return false;
    // Blocks follow one another from the index's end to the file's end, none too long.
    uint64_t at = TB_FILE_HEADER_SIZE + tb_file_index_size(blocks);
    for (uint32_t b = 0; b < blocks; b++) {
        const uint64_t offset = block_offset(head, blocks, b);
        const uint64_t next = b + 1 < blocks ? block_offset(head, blocks, b + 1) : info.file_size;
        if (offset != at || next <= offset || next - offset > TB_BLOCK_BYTES_MAX) return false;
        at = next;
    }
    return true;
}

void tb_file_index_read(const uint8_t* head, const tb_file_info_t& info, uint64_t* offsets,
                        uint32_t* checksums) {
    for (uint32_t b = 0; b < info.block_count; b++) {
        offsets[b] = block_offset(head, info.block_count, b);
        checksums[b] = block_checksum(head, info.block_count, b);
    }
    offsets[info.block_count] = info.file_size;
}

bool tb_block_read(const tb_read_file_t& file, uint32_t block_count, uint32_t block,
                   uint64_t offset, uint64_t end, tb_entry_t* entries, uint32_t count) {
    uint8_t data[TB_BLOCK_BYTES_MAX], stored[4];
    const size_t size = size_t(end - offset);
    if (end < offset || size > sizeof data || !tb_read_at(file, data, size, offset) ||
        !tb_read_at(file, stored, sizeof stored,
                    tb_block_index_entry(block_count, block).checksum_at))
        return false;
    return tb_block_checksum(data, size) == uint32_t(get_le(stored, 4)) &&
           tb_block_decode(data, size, entries, count);
}

bool tb_store(const char* file_name, int ending, const tb_entry_t* white, const tb_entry_t* black) {
    const uint64_t size = tb_endings[ending].size;
    const uint64_t checksum = tb_entries_checksum(black, size, tb_entries_checksum(white, size));
    if (!tb_file_holds_one_side(ending))
        return write_file(file_name, ending, TB_BOTH_SIDES, white, size, black, 2 * size,
                          checksum) != 0;
    // A five-men file holds one side to move, the one whose blocks come out smaller: the
    // library answers for the other from its moves. Black's goes beside White's under a name
    // of its own, and the smaller takes the file's name.
    const std::string black_name = std::string(file_name) + ".black";
    const uint64_t white_size =
        write_file(file_name, ending, 0, white, size, nullptr, size, checksum);
    const uint64_t black_size = white_size == 0 ? 0
                                                : write_file(black_name.c_str(), ending, 1, black,
                                                             size, nullptr, size, checksum);
    if (black_size == 0 || black_size >= white_size) {
        std::remove(black_name.c_str());
        return black_size != 0;
    }
    // Where a rename does not replace a file (the Windows C library's), the one it would replace
    // goes first.
    if (std::remove(file_name) == 0 && std::rename(black_name.c_str(), file_name) == 0) return true;
    std::remove(black_name.c_str());
    return false;
}

bool tb_load_held(const char* file_name, int ending, tb_entry_t* entries, tb_file_info_t& info) {
    return load_held(file_name, ending, entries, info);
}

bool tb_file_check(const char* file_name, int ending, tb_file_info_t& info) {
    return load_held(file_name, ending, nullptr, info);
}

bool tb_file_info(const char* file_name, int ending, tb_file_info_t& info) {
    FILE* file = std::fopen(file_name, "rb");
    if (file == nullptr) return false;
    uint8_t header[TB_FILE_HEADER_SIZE];
    const bool ok = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    return ok && tb_file_header_check(header, ending, info);
}

bool tb_load_all(const char* file_name, int ending, tb_entry_t* entries, tb_file_info_t* held) {
    tb_file_info_t info;
    if (!tb_file_info(file_name, ending, info)) return false;
    // A caller that cannot fill in a side left out has no use for the file.
    if (info.held != TB_BOTH_SIDES && held == nullptr) return false;
    const uint64_t size = info.size;
    if (!load_held(file_name, ending, entries + (info.held == 1 ? size : 0), info)) return false;
    if (info.held != TB_BOTH_SIDES) {
        tb_mark_no_positions(ending, info.held, entries + (info.held == 1 ? size : 0), size);
        tb_entry_t* other = entries + (info.held == 0 ? size : 0);
        std::fill(other, other + size, TB_ENTRY_NONE);
    }
    if (held != nullptr) *held = info;
    return true;
}
