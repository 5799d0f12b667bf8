// The file of an ending: 16-bit entries in compressed blocks of a fixed number of entries, each
// of which can be found, read, checked and decoded without the others. The generator writes and
// reads whole files through tb_store and tb_load_all; the library reads one block at a time
// through the header, the block index and tb_block_decode.
//
// File "<name in lower case>.ztb" (kqkr.ztb), little-endian:
//   0  8 bytes  "ZORVANTB"
//   8  u32      format version (TB_FORMAT_VERSION)
//   12 u32      header size (64)
//   16 8 bytes  ending name, padded with zero bytes
//   24 u64      entries per side to move
//   32 u64      checksum of all the entries as solved (tb_entries_checksum, White to move first)
//   40 u32      entries per block (TB_BLOCK_ENTRIES)
//   44 u32      number of blocks
//   48 u64      size of the file
//   56 u32      checksum of bytes 0 to 55, 60 to 63 and of the block index (tb_checksum, its
//               two halves xored)
//   60 u32      the sides to move held: 0 White's, 1 Black's, 2 both
//   64          block index: a u64 offset in the file for each block, then a u32 checksum of each
//               block's bytes; a block ends where the next one starts (the last at the file's end)
//   then        the blocks
// The entries held run on as one sequence, White to move first, cut into blocks of
// TB_BLOCK_ENTRIES (the last one shorter). A five-men file holds one side to move, whichever
// codes smaller: the other side's entries follow from one move (tb_for_each_move), into the
// side held and into the endings of fewer men or pawns, which is how the library answers them.
// The other files hold both.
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
//
// An entry that is no position is stored as the entry before it (a draw at a block's start): it
// lengthens a repeat instead of breaking it. Readers tell such entries by the rules (tb_locate,
// and the side not to move in check), never by the stored value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tablebase.h"

constexpr uint32_t TB_FORMAT_VERSION = 3;
constexpr int TB_BOTH_SIDES = 2;
constexpr int TB_FILE_HEADER_SIZE = 64;
// 4096 entries a block: see the README's "Endgame bitbases" for the sizes measured.
constexpr uint32_t TB_BLOCK_ENTRIES = 4096;
constexpr int TB_REPEAT_SYMBOLS = 15; // repeats up to 2^15 - 1, for blocks of up to 2^15
// A coded block never exceeds a raw one, so this bounds every block.
constexpr size_t TB_BLOCK_BYTES_MAX = 1 + 2 * size_t(TB_BLOCK_ENTRIES);

// What the header tells of a file.
struct tb_file_info_t {
    uint64_t checksum;        // of the entries as solved, both sides
    int held;                 // the side to move held (0 White, 1 Black) or TB_BOTH_SIDES
    uint64_t size;            // entries per side to move
    uint64_t entries() const; // held in the file
    uint32_t block_count;
    uint64_t file_size;
};

// Writes an ending's entries, size for each side to move, as the file file_name.
bool tb_store(const char* file_name, int ending, const tb_entry_t* white, const tb_entry_t* black);
// Writes a file of the entries of one side to move (or both, White first: TB_BOTH_SIDES) with
// the checksum of all the entries as solved, as a file read back holds them: for coding again.
bool tb_store_held(const char* file_name, int ending, int held, const tb_entry_t* entries,
                   uint64_t checksum);
// Reads, checks and decodes a whole file into 2 x size entries, TB_ENTRY_NONE where the rules
// say no position is; false when it is missing, damaged or does not match its checksum. A side
// to move that the file leaves out comes back all TB_ENTRY_NONE, for a caller that passes info
// to fill it in from the moves and then check the whole against info->checksum; without info
// such a file is refused.
bool tb_load_all(const char* file_name, int ending, tb_entry_t* entries,
                 tb_file_info_t* info = nullptr);
// The same for what the file holds alone: info.entries() entries. Both sides come checked
// against the checksum of all of them; the one side of a five-men file as it is stored, with
// entries that are no position still to be marked (tb_mark_no_positions).
bool tb_load_held(const char* file_name, int ending, tb_entry_t* entries, tb_file_info_t& info);
// Sets the entries of count indices from from of one side to move that are no position to
// TB_ENTRY_NONE.
void tb_mark_no_positions(int ending, int side, tb_entry_t* entries, uint64_t count,
                          uint64_t from = 0);
// Reads and checks a file's header, block index and every block, keeping none of it.
bool tb_file_check(const char* file_name, int ending, tb_file_info_t& info);
// Reads and checks a file's header alone.
bool tb_file_info(const char* file_name, int ending, tb_file_info_t& info);
// Checks a header against its ending; false for another format, version, ending or size.
bool tb_file_header_check(const uint8_t header[TB_FILE_HEADER_SIZE], int ending,
                          tb_file_info_t& info);
// Checks the block index that follows the header (block_count offsets, then as many checksums)
// against the header's checksum and the file's size.
bool tb_file_index_check(const uint8_t header[TB_FILE_HEADER_SIZE], const uint8_t* index,
                         const tb_file_info_t& info);
// Reads a checked block index: each block's offset, then the file's size after the last
// (block_count + 1 offsets in all), and each block's checksum.
void tb_file_index_read(const uint8_t* index, const tb_file_info_t& info, uint64_t* offsets,
                        uint32_t* checksums);
// The bytes of the block index of a file of block_count blocks.
constexpr size_t tb_file_index_size(uint32_t block_count) { return 12 * size_t(block_count); }
// The 32-bit checksum of a block's bytes.
uint32_t tb_block_checksum(const uint8_t* data, size_t size);
// Encodes count (at most 2^15) entries as a block into out, which has room for 1 + 2 x count
// bytes; returns the block's size. Entries that are no position must already be filled in.
// With a span (1 to 255), runs equal to the entries span back may be coded as copies.
size_t tb_block_encode(const tb_entry_t* entries, uint32_t count, uint8_t* out, uint32_t span = 0);
// Decodes a block of count entries; false when its bytes are not such a block.
bool tb_block_decode(const uint8_t* data, size_t size, tb_entry_t* entries, uint32_t count);

// 64-bit FNV-1a over the entries, four at a time as eight little-endian bytes, then the tail.
// Passing the hash of a first part (of a multiple of four entries) goes on over a second one.
constexpr uint64_t TB_CHECKSUM_START = 0xcbf29ce484222325;
uint64_t tb_entries_checksum(const tb_entry_t* entries, uint64_t count,
                             uint64_t hash = TB_CHECKSUM_START);
// Whether an index holds a position: it is the index of the position it decodes to, and the
// side not to move is not in check.
bool tb_index_is_position(int ending, int side, uint64_t index);
