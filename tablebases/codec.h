// The code of one block of entries: what a block's bytes are, apart from where the file keeps
// them. Each block is coded on its own, so that a reader decodes the one it needs.
//
// A block starts with its kind: 0 raw (the entries as u16), 1 or 2 coded. A coded block holds a
// canonical prefix code of its own over its symbols: a value (an entry); a repeat of the entry
// before it, 2^k to 2^(k+1) - 1 times, the k bits of the excess following the code; and in a
// block of kind 2, a copy of the entries one row back (span entries, the slots of the index's
// last man: 64, or 48 for a pawn), 2^k to 2^(k+1) - 1 of them, k up to 12, coded the same way.
// A row is the last man's squares with the others fixed, and moving a man one square rarely
// changes a distance, so most of a row repeats the one before: in pawn endings the copies save
// a sixth of the file. After the kind byte: for kind 2 the span in a byte; u16 the smallest
// value, u16 the number of values from it; the code lengths (4 bits each, 0 for a symbol not
// used) of the TB_REPEAT_SYMBOLS repeats, then (kind 2) of the 13 copies, then of each value;
// then the codes, most significant bit first, with up to 7 zero bits to end the byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tablebase.h"

constexpr int TB_REPEAT_SYMBOLS = 15; // repeats up to 2^15 - 1, for blocks of up to 2^15
// The longest copy: a block of up to this many entries can be one copy of the row before.
constexpr uint32_t TB_COPY_RUN_MAX = (1u << 13) - 1;

// Encodes count (at most 2^15) entries as a block into out, which has room for 1 + 2 x count
// bytes (a coded block never exceeds a raw one); returns the block's size. Entries that are no
// position must already be filled in. With a span (1 to 255), runs equal to the entries span
// back may be coded as copies.
size_t tb_block_encode(const tb_entry_t* entries, uint32_t count, uint8_t* out, uint32_t span = 0);
// Decodes a block of count entries; false when its bytes are not such a block.
bool tb_block_decode(const uint8_t* data, size_t size, tb_entry_t* entries, uint32_t count);
