#include "format.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <vector>

#include "tablebase.h"

namespace {

const char MAGIC[8] = {'Z', 'O', 'R', 'V', 'A', 'N', 'T', 'B'};
constexpr int LENGTH_MAX = 15; // code lengths fit the 4 bits that store them
constexpr int FAST_BITS = 9;   // codes up to this long are found by one look-up
// Blocks whose values spread wider than this are stored raw: the code lengths alone would cost
// more than the codes save, and the decoder's tables stay on the stack.
constexpr uint32_t VALUES_MAX = 4096;
// Copies of 2^k to 2^(k+1) - 1 entries, k up to 12: runs as long as a block.
constexpr uint32_t COPY_SYMBOLS = 13;
static_assert(TB_BLOCK_ENTRIES < 1u << COPY_SYMBOLS);
constexpr uint32_t COPY_RUN_MAX = (1u << COPY_SYMBOLS) - 1;
constexpr uint32_t SPAN_MAX = 255; // stored in a byte
constexpr uint32_t SYMBOLS_MAX = TB_REPEAT_SYMBOLS + COPY_SYMBOLS + VALUES_MAX;

void put_u16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}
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

// Code lengths of at most LENGTH_MAX bits for the symbols' counts (0 for an unused symbol).
// Huffman's lengths; when a rare symbol comes out too long the counts are halved (keeping every
// used one at least 1) and the code built again, which flattens it within a few rounds.
void code_lengths(std::vector<uint64_t> counts, std::vector<uint8_t>& lengths) {
    const size_t n = counts.size();
    lengths.assign(n, 0);
    for (;;) {
        std::vector<uint64_t> weight;
        std::vector<int> parent;
        using item_t = std::pair<uint64_t, int>;
        std::priority_queue<item_t, std::vector<item_t>, std::greater<item_t>> queue;
        std::vector<int> leaf(n, -1);
        for (size_t s = 0; s < n; s++)
            if (counts[s] > 0) {
                leaf[s] = int(weight.size());
                queue.push({counts[s], int(weight.size())});
                weight.push_back(counts[s]);
                parent.push_back(-1);
            }
        if (queue.size() == 1) { // one symbol still needs a code of one bit
            for (size_t s = 0; s < n; s++)
                if (leaf[s] >= 0) lengths[s] = 1;
            return;
        }
        while (queue.size() > 1) {
            item_t a = queue.top();
            queue.pop();
            item_t b = queue.top();
            queue.pop();
            int node = int(weight.size());
            weight.push_back(a.first + b.first);
            parent.push_back(-1);
            parent[size_t(a.second)] = node;
            parent[size_t(b.second)] = node;
            queue.push({a.first + b.first, node});
        }
        int longest = 0;
        for (size_t s = 0; s < n; s++) {
            if (leaf[s] < 0) continue;
            int depth = 0;
            for (int node = leaf[s]; parent[size_t(node)] >= 0; node = parent[size_t(node)])
                depth++;
            lengths[s] = uint8_t(std::min(depth, 255));
            longest = std::max(longest, depth);
        }
        if (longest <= LENGTH_MAX) return;
        for (uint64_t& c : counts)
            if (c > 0) c = (c + 1) / 2;
    }
}

// The canonical code of each symbol from the lengths: shorter codes first, then by symbol.
void canonical_codes(const uint8_t* lengths, uint32_t n, uint32_t* codes) {
    uint32_t count[LENGTH_MAX + 1] = {}, next[LENGTH_MAX + 2] = {};
    for (uint32_t s = 0; s < n; s++) count[lengths[s]]++;
    count[0] = 0;
    for (int l = 1; l <= LENGTH_MAX; l++) next[l + 1] = (next[l] + count[l]) << 1;
    for (uint32_t s = 0; s < n; s++)
        if (lengths[s] > 0) codes[s] = next[lengths[s]]++;
}

struct bit_writer_t {
    uint8_t* out;
    size_t size = 0;
    uint64_t buffer = 0;
    int bits = 0;
    void put(uint32_t value, int length) {
        buffer = buffer << length | value;
        bits += length;
        while (bits >= 8) {
            bits -= 8;
            out[size++] = uint8_t(buffer >> bits);
        }
    }
    void flush() {
        if (bits > 0) out[size++] = uint8_t(buffer << (8 - bits));
        bits = 0;
    }
};

size_t store_raw(const tb_entry_t* entries, uint32_t count, uint8_t* out) {
    out[0] = 0;
    for (uint32_t i = 0; i < count; i++) put_u16(out + 1 + 2 * i, entries[i]);
    return 1 + 2 * size_t(count);
}

// The block coded with copies of the entries span back (kind 2), or without them for span 0.
size_t encode_with(const tb_entry_t* entries, uint32_t count, uint8_t* out, uint32_t span) {
    const size_t raw = 1 + 2 * size_t(count);
    if (count == 0) return store_raw(entries, count, out);
    const uint32_t low = *std::min_element(entries, entries + count);
    const uint32_t high = *std::max_element(entries, entries + count);
    const uint32_t values = high - low + 1;
    if (values > VALUES_MAX || span > SPAN_MAX) return store_raw(entries, count, out);
    // Symbols: a repeat of 2^k to 2^(k+1) - 1 is symbol k; with a span, a copy of as many
    // entries from span back is TB_REPEAT_SYMBOLS + k; value v comes after them.
    const uint32_t copies = span > 0 ? COPY_SYMBOLS : 0;
    const uint32_t first_value = uint32_t(TB_REPEAT_SYMBOLS) + copies;
    const uint32_t symbols = first_value + values;
    struct token_t {
        uint32_t symbol, extra, bits;
    };
    std::vector<token_t> tokens;
    std::vector<uint64_t> counts(symbols, 0);
    auto run_token = [](uint32_t base, uint32_t run) {
        const uint32_t k = uint32_t(std::bit_width(run) - 1);
        return token_t{base + k, run - (1u << k), k};
    };
    for (uint32_t i = 0; i < count;) {
        uint32_t j = i + 1;
        while (j < count && entries[j] == entries[i]) j++;
        // A copy from the row before, where it runs longer than the value's own repeat.
        uint32_t copy = 0;
        if (span > 0 && i >= span)
            while (i + copy < count && copy < COPY_RUN_MAX &&
                   entries[i + copy] == entries[i + copy - span])
                copy++;
        if (copy >= 2 && copy > j - i) {
            tokens.push_back(run_token(uint32_t(TB_REPEAT_SYMBOLS), copy));
            i += copy;
            continue;
        }
        tokens.push_back({first_value + entries[i] - low, 0, 0});
        if (j - i > 1) tokens.push_back(run_token(0, j - i - 1));
        i = j;
    }
    for (const token_t& t : tokens) counts[t.symbol]++;
    std::vector<uint8_t> lengths;
    code_lengths(counts, lengths);
    std::vector<uint32_t> codes(symbols, 0);
    canonical_codes(lengths.data(), symbols, codes.data());

    uint64_t bits = 0;
    for (const token_t& t : tokens) bits += lengths[t.symbol] + t.bits;
    const size_t head = span > 0 ? 6 : 5;
    const size_t table = (symbols + 1) / 2;
    const size_t size = head + table + size_t((bits + 7) / 8);
    if (size >= raw) return store_raw(entries, count, out);

    out[0] = span > 0 ? 2 : 1;
    if (span > 0) out[1] = uint8_t(span);
    put_u16(out + head - 4, low);
    put_u16(out + head - 2, values);
    std::memset(out + head, 0, table);
    for (uint32_t s = 0; s < symbols; s++)
        out[head + s / 2] |= uint8_t(lengths[s] << (s % 2 == 0 ? 4 : 0));
    bit_writer_t writer{out + head + table};
    for (const token_t& t : tokens) {
        writer.put(codes[t.symbol], lengths[t.symbol]);
        if (t.bits > 0) writer.put(t.extra, int(t.bits));
    }
    writer.flush();
    return head + table + writer.size;
}

} // namespace

size_t tb_block_encode(const tb_entry_t* entries, uint32_t count, uint8_t* out, uint32_t span) {
    const size_t size = encode_with(entries, count, out, span);
    if (span == 0 || out[0] != 2) return size;
    // Where the rows hardly repeat, the copies' code lengths cost more than they save.
    std::unique_ptr<uint8_t[]> plain(new uint8_t[1 + 2 * size_t(count)]);
    const size_t plain_size = encode_with(entries, count, plain.get(), 0);
    if (plain_size >= size) return size;
    std::memcpy(out, plain.get(), plain_size);
    return plain_size;
}

bool tb_block_decode(const uint8_t* data, size_t size, tb_entry_t* entries, uint32_t count) {
    if (size < 1) return false;
    if (data[0] == 0) {
        if (size != 1 + 2 * size_t(count)) return false;
        for (uint32_t i = 0; i < count; i++) entries[i] = tb_entry_t(get_le(data + 1 + 2 * i, 2));
        return true;
    }
    if ((data[0] != 1 && data[0] != 2) || size < 6) return false;
    const size_t head = data[0] == 2 ? 6 : 5;
    const uint32_t span = data[0] == 2 ? data[1] : 0;
    if (data[0] == 2 && span == 0) return false;
    const uint32_t low = uint32_t(get_le(data + head - 4, 2));
    const uint32_t values = uint32_t(get_le(data + head - 2, 2));
    if (values == 0 || values > VALUES_MAX || low + values - 1 > 0xFFFF) return false;
    const uint32_t first_value = uint32_t(TB_REPEAT_SYMBOLS) + (span > 0 ? COPY_SYMBOLS : 0);
    const uint32_t symbols = first_value + values;
    const size_t table = (symbols + 1) / 2;
    if (size < head + table) return false;

    // The canonical code: how many codes of each length, the symbols in code order, and the
    // first code of each length.
    uint8_t lengths[SYMBOLS_MAX];
    uint32_t per_length[LENGTH_MAX + 1] = {};
    for (uint32_t s = 0; s < symbols; s++) {
        lengths[s] = uint8_t(data[head + s / 2] >> (s % 2 == 0 ? 4 : 0) & 15);
        per_length[lengths[s]]++;
    }
    per_length[0] = 0;
    uint32_t first[LENGTH_MAX + 2] = {}, start[LENGTH_MAX + 2] = {};
    int64_t room = 1; // codes still free at the current length: more used than free is no code
    for (int l = 1; l <= LENGTH_MAX; l++) {
        room = room * 2 - per_length[l];
        if (room < 0) return false;
        first[l + 1] = (first[l] + per_length[l]) << 1;
        start[l + 1] = start[l] + per_length[l];
    }
    uint16_t ordered[SYMBOLS_MAX];
    uint32_t filled[LENGTH_MAX + 2];
    std::memcpy(filled, start, sizeof filled);
    for (uint32_t s = 0; s < symbols; s++)
        if (lengths[s] > 0) ordered[filled[lengths[s]]++] = uint16_t(s);
    // One look-up for the short codes: symbol + 1 and length, 0 for a longer (or no) code.
    uint16_t fast_symbol[1 << FAST_BITS] = {};
    uint8_t fast_length[1 << FAST_BITS] = {};
    for (int l = 1; l <= FAST_BITS; l++)
        for (uint32_t i = 0; i < per_length[l]; i++) {
            const uint32_t code = first[l] + i;
            const uint32_t from = code << (FAST_BITS - l), to = (code + 1) << (FAST_BITS - l);
            for (uint32_t c = from; c < to; c++) {
                fast_symbol[c] = uint16_t(ordered[start[l] + i] + 1);
                fast_length[c] = uint8_t(l);
            }
        }

    const uint8_t* in = data + head + table;
    const uint8_t* end = data + size;
    const uint64_t available = 8 * uint64_t(end - in);
    uint64_t used = 0, buffer = 0;
    int bits = 0;
    uint32_t out = 0;
    while (out < count) {
        // The longest token is a 15-bit code and 14 bits of excess; past the end come zeros,
        // and the count of bits used tells such a block apart at the end.
        while (bits <= 56) {
            buffer |= uint64_t(in < end ? *in++ : 0) << (56 - bits);
            bits += 8;
        }
        uint32_t symbol, length;
        const uint32_t peek = uint32_t(buffer >> (64 - FAST_BITS));
        if (fast_length[peek] != 0) {
            symbol = fast_symbol[peek] - 1u;
            length = fast_length[peek];
        } else {
            const uint32_t wide = uint32_t(buffer >> (64 - LENGTH_MAX));
            length = FAST_BITS + 1;
            for (;; length++) {
                if (length > uint32_t(LENGTH_MAX)) return false;
                const uint32_t code = wide >> (LENGTH_MAX - length);
                if (code - first[length] < per_length[length]) {
                    symbol = ordered[start[length] + code - first[length]];
                    break;
                }
            }
        }
        buffer <<= length;
        bits -= int(length);
        used += length;
        if (symbol >= first_value) {
            entries[out++] = tb_entry_t(low + symbol - first_value);
            continue;
        }
        // A run: a repeat of the entry before, or a copy of the entries span back.
        const bool copy = symbol >= uint32_t(TB_REPEAT_SYMBOLS);
        const uint32_t k = copy ? symbol - uint32_t(TB_REPEAT_SYMBOLS) : symbol;
        uint32_t run = 1u << k;
        if (k > 0) {
            run += uint32_t(buffer >> (64 - k));
            buffer <<= k;
            bits -= int(k);
            used += k;
        }
        if (run > count - out) return false;
        if (copy) {
            if (out < span) return false;
            for (uint32_t i = 0; i < run; i++, out++) entries[out] = entries[out - span];
        } else {
            if (out == 0) return false;
            const tb_entry_t value = entries[out - 1];
            for (uint32_t i = 0; i < run; i++) entries[out++] = value;
        }
    }
    return used <= available && available - used < 8;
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

bool tb_index_is_position(int ending, int side, uint64_t index) {
    tb_position_t p = tb_decode(ending, side, index);
    tb_place_t place;
    return tb_locate(p, place) && place.index == index && place.side == side &&
           !tb_opponent_in_check(p);
}

namespace {

// Bytes 0 to 55 and 60 to 63 of the header, then the block index.
uint32_t header_checksum(const uint8_t* header, const uint8_t* index, size_t index_size) {
    std::vector<uint8_t> bytes(header, header + 56);
    bytes.insert(bytes.end(), header + 60, header + 64);
    bytes.insert(bytes.end(), index, index + index_size);
    return checksum32(bytes.data(), bytes.size());
}

uint32_t block_count_of(uint64_t entries) {
    return uint32_t((entries + TB_BLOCK_ENTRIES - 1) / TB_BLOCK_ENTRIES);
}

} // namespace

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

bool tb_file_index_check(const uint8_t header[TB_FILE_HEADER_SIZE], const uint8_t* index,
                         const tb_file_info_t& info) {
    const size_t index_size = tb_file_index_size(info.block_count);
    if (header_checksum(header, index, index_size) != get_le(header + 56, 4)) return false;
    // Blocks follow one another from the index's end to the file's end, none too long.
    uint64_t at = TB_FILE_HEADER_SIZE + index_size;
    for (uint32_t b = 0; b < info.block_count; b++) {
        const uint64_t offset = get_le(index + 8 * size_t(b), 8);
        const uint64_t next =
            b + 1 < info.block_count ? get_le(index + 8 * size_t(b + 1), 8) : info.file_size;
        if (offset != at || next <= offset || next - offset > TB_BLOCK_BYTES_MAX) return false;
        at = next;
    }
    return true;
}

void tb_file_index_read(const uint8_t* index, const tb_file_info_t& info, uint64_t* offsets,
                        uint32_t* checksums) {
    for (uint32_t b = 0; b < info.block_count; b++) {
        offsets[b] = get_le(index + 8 * size_t(b), 8);
        checksums[b] = uint32_t(get_le(index + 8 * size_t(info.block_count) + 4 * size_t(b), 4));
    }
    offsets[info.block_count] = info.file_size;
}

namespace {

// The blocks of count entries, each coded, one after another; sizes[b] is block b's size.
void encode_blocks(const tb_entry_t* entries, uint64_t count, uint32_t span,
                   std::vector<uint8_t>& bytes, std::vector<uint32_t>& sizes) {
    std::vector<tb_entry_t> block(TB_BLOCK_ENTRIES);
    std::unique_ptr<uint8_t[]> coded(new uint8_t[TB_BLOCK_BYTES_MAX]);
    for (uint64_t from = 0; from < count; from += TB_BLOCK_ENTRIES) {
        const uint32_t n = uint32_t(std::min<uint64_t>(TB_BLOCK_ENTRIES, count - from));
        tb_entry_t previous = TB_ENTRY_DRAW;
        for (uint32_t i = 0; i < n; i++) {
            const tb_entry_t entry = entries[from + i];
            block[i] = previous = entry == TB_ENTRY_NONE ? previous : entry;
        }
        const size_t size = tb_block_encode(block.data(), n, coded.get(), span);
        bytes.insert(bytes.end(), coded.get(), coded.get() + size);
        sizes.push_back(uint32_t(size));
    }
}

} // namespace

namespace {

// The entries of a row of the index: the slots of its last man, whose square varies fastest.
uint32_t span_of(int ending) {
    const tb_ending_t& e = tb_endings[ending];
    return e.type[e.count - 1] == TB_PAWN ? 48 : 64;
}

// The header, the block index and the blocks of a file.
bool write_file(const char* file_name, int ending, int held, const std::vector<uint8_t>& bytes,
                const std::vector<uint32_t>& sizes, uint64_t checksum) {
    const uint64_t size = tb_endings[ending].size;
    const uint32_t blocks = uint32_t(sizes.size());
    const size_t index_size = tb_file_index_size(blocks);
    std::vector<uint8_t> head(TB_FILE_HEADER_SIZE + index_size, 0);
    uint8_t* header = head.data();
    uint8_t* index = header + TB_FILE_HEADER_SIZE;
    uint64_t at = head.size();
    size_t from = 0;
    for (uint32_t b = 0; b < blocks; b++) {
        put_u64(index + 8 * size_t(b), at);
        put_u32(index + 8 * size_t(blocks) + 4 * size_t(b),
                tb_block_checksum(bytes.data() + from, sizes[b]));
        at += sizes[b];
        from += sizes[b];
    }
    std::memcpy(header, MAGIC, 8);
    put_u32(header + 8, TB_FORMAT_VERSION);
    put_u32(header + 12, TB_FILE_HEADER_SIZE);
    std::memcpy(header + 16, tb_endings[ending].name, 8);
    put_u64(header + 24, size);
    put_u64(header + 32, checksum);
    put_u32(header + 40, TB_BLOCK_ENTRIES);
    put_u32(header + 44, blocks);
    put_u64(header + 48, at);
    put_u32(header + 60, uint32_t(held));
    put_u32(header + 56, header_checksum(header, index, index_size));
    FILE* file = std::fopen(file_name, "wb");
    if (file == nullptr) return false;
    bool ok = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
              std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

} // namespace

bool tb_store(const char* file_name, int ending, const tb_entry_t* white, const tb_entry_t* black) {
    const uint64_t size = tb_endings[ending].size;
    const uint32_t span = span_of(ending);
    const uint64_t checksum = tb_entries_checksum(black, size, tb_entries_checksum(white, size));
    // A five-men file holds one side to move, the one whose blocks come out smaller: the
    // library answers for the other from its moves.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sizes;
    int held = TB_BOTH_SIDES;
    if (tb_endings[ending].count == TB_MEN_MAX) {
        std::vector<uint8_t> black_bytes;
        std::vector<uint32_t> black_sizes;
        encode_blocks(white, size, span, bytes, sizes);
        encode_blocks(black, size, span, black_bytes, black_sizes);
        held = 0;
        if (black_bytes.size() < bytes.size()) {
            bytes.swap(black_bytes);
            sizes.swap(black_sizes);
            held = 1;
        }
    } else {
        // Both sides run on as one sequence, across a block where the first ends.
        std::vector<tb_entry_t> both(white, white + size);
        both.insert(both.end(), black, black + size);
        encode_blocks(both.data(), 2 * size, span, bytes, sizes);
    }
    return write_file(file_name, ending, held, bytes, sizes, checksum);
}

bool tb_store_held(const char* file_name, int ending, int held, const tb_entry_t* entries,
                   uint64_t checksum) {
    const uint64_t size = tb_endings[ending].size;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> sizes;
    encode_blocks(entries, held == TB_BOTH_SIDES ? 2 * size : size, span_of(ending), bytes, sizes);
    return write_file(file_name, ending, held, bytes, sizes, checksum);
}

void tb_mark_no_positions(int ending, int side, tb_entry_t* entries, uint64_t count,
                          uint64_t from) {
    for (uint64_t i = 0; i < count; i++)
        if (!tb_index_is_position(ending, side, from + i)) entries[i] = TB_ENTRY_NONE;
}

namespace {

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
             tb_file_index_check(head.data(), head.data() + TB_FILE_HEADER_SIZE, info);
    }
    const uint64_t total = info.entries();
    std::vector<uint64_t> offsets(ok ? size_t(info.block_count) + 1 : 0);
    std::vector<uint32_t> checksums(ok ? info.block_count : 0);
    if (ok)
        tb_file_index_read(head.data() + TB_FILE_HEADER_SIZE, info, offsets.data(),
                           checksums.data());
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
