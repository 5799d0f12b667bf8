// A tablebase block per case, both ways. The input's first byte picks how the rest is read:
// - even: as a block's bytes, of as many entries as the next two bytes say. A damaged block is
//   almost always caught by its checksum first, but the decoder must still refuse or decode it
//   without reading or writing outside it; what it decodes must code and decode back the same.
// - odd: as entries, two bytes each, their values folded into the few hundred that distances
//   take (with long runs when bytes repeat): coded, with copies of the entries as far back as
//   the first byte's other bits say (none for 0), they must decode to themselves.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format.h"

namespace {

void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

void round_trip(const std::vector<tb_entry_t>& entries, uint32_t span) {
    std::vector<uint8_t> coded(1 + 2 * entries.size());
    const size_t size =
        tb_block_encode(entries.data(), uint32_t(entries.size()), coded.data(), span);
    check(size <= coded.size(), "a coded block is longer than a raw one");
    // Exactly the block's bytes, so that a read past them is seen by the sanitizer.
    std::vector<uint8_t> exact(coded.begin(), coded.begin() + long(size));
    std::vector<tb_entry_t> back(entries.size());
    check(tb_block_decode(exact.data(), exact.size(), back.data(), uint32_t(back.size())),
          "a coded block does not decode");
    check(back == entries, "a coded block decodes to other entries");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    if (data[0] % 2 == 0) {
        const uint32_t count = 1 + (uint32_t(data[1]) | uint32_t(data[2]) << 8) % TB_BLOCK_ENTRIES;
        std::vector<uint8_t> block(data + 3, data + size);
        std::vector<tb_entry_t> entries(count);
        if (tb_block_decode(block.data(), block.size(), entries.data(), count))
            round_trip(entries, data[0] % 4 == 0 ? 0 : 48);
        return 0;
    }
    // The span from the first byte's other bits: none, or 1 to 127.
    const uint32_t span = data[0] >> 1;
    std::vector<tb_entry_t> entries;
    for (size_t i = 1; i + 1 < size && entries.size() < TB_BLOCK_ENTRIES; i += 2)
        entries.push_back(tb_entry_t((data[i] | data[i + 1] << 8) % 600));
    if (!entries.empty()) round_trip(entries, span);
    return 0;
}
