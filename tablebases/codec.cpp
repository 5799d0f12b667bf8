#include "codec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <queue>
#include <vector>

namespace {

constexpr int LENGTH_MAX = 15; // code lengths fit the 4 bits that store them
constexpr int FAST_BITS = 9;   // codes up to this long are found by one look-up
// Blocks whose values spread wider than this are stored raw: the code lengths alone would cost
// more than the codes save, and the decoder's tables stay on the stack.
constexpr uint32_t VALUES_MAX = 4096;
// Copies of 2^k to 2^(k+1) - 1 entries, k up to 12.
constexpr uint32_t COPY_SYMBOLS = 13;
constexpr uint32_t COPY_RUN_MAX = TB_COPY_RUN_MAX;
static_assert(COPY_RUN_MAX == (1u << COPY_SYMBOLS) - 1);
constexpr uint32_t SPAN_MAX = 255; // stored in a byte
constexpr uint32_t SYMBOLS_MAX = TB_REPEAT_SYMBOLS + COPY_SYMBOLS + VALUES_MAX;

void put_u16(uint8_t* out, uint32_t value) {
    out[0] = uint8_t(value);
    out[1] = uint8_t(value >> 8);
}
uint32_t get_u16(const uint8_t* in) { return uint32_t(in[0]) | uint32_t(in[1]) << 8; }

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
        for (uint32_t i = 0; i < count; i++) entries[i] = tb_entry_t(get_u16(data + 1 + 2 * i));
        return true;
    }
    if ((data[0] != 1 && data[0] != 2) || size < 6) return false;
    const size_t head = data[0] == 2 ? 6 : 5;
    const uint32_t span = data[0] == 2 ? data[1] : 0;
    if (data[0] == 2 && span == 0) return false;
    const uint32_t low = uint32_t(get_u16(data + head - 4));
    const uint32_t values = uint32_t(get_u16(data + head - 2));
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
