// The file of an ending, as a container: 16-bit entries in compressed blocks of a fixed number
// of entries, each of which can be found, read, checked and decoded without the others. The
// generator writes and reads whole files through tb_store and tb_load_held; the library reads
// the header and the block index once, then one block at a time through tb_block_read.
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
// TB_BLOCK_ENTRIES (the last one shorter), each coded on its own (codec.h). A five-men file
// holds one side to move (tb_file_holds_one_side), whichever codes smaller: the other side's
// entries follow from one move (tb_for_each_move), into the side held and into the endings of
// fewer men or pawns, which is how the library answers them. The other files hold both.
//
// An entry that is no position is stored as the entry before it (a draw at a block's start): it
// lengthens a repeat instead of breaking it. Readers tell such entries by the rules (tb_locate,
// and the side not to move in check), never by the stored value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec.h"
#include "file_read.h"
#include "tablebase.h"

constexpr uint32_t TB_FORMAT_VERSION = 3;
constexpr int TB_BOTH_SIDES = 2;
constexpr int TB_FILE_HEADER_SIZE = 64;
// 4096 entries a block: see the README's "Endgame bitbases" for the sizes measured.
constexpr uint32_t TB_BLOCK_ENTRIES = 4096;
static_assert(TB_BLOCK_ENTRIES <= TB_COPY_RUN_MAX, "a copy of the row before may run a block");
// A coded block never exceeds a raw one, so this bounds every block.
constexpr size_t TB_BLOCK_BYTES_MAX = 1 + 2 * size_t(TB_BLOCK_ENTRIES);

// Whether an ending's file holds one side to move: the five-men ones, whose other side the
// library answers from its moves.
inline bool tb_file_holds_one_side(int ending) { return tb_five_men(ending); }

// What the header tells of a file.
struct tb_file_info_t {
    uint64_t checksum;        // of the entries as solved, both sides
    int held;                 // the side to move held (0 White, 1 Black) or TB_BOTH_SIDES
    uint64_t size;            // entries per side to move
    uint64_t entries() const; // held in the file
    uint32_t block_count;
    uint64_t file_size;
};

// "<directory><name>.ztb", false when it does not fit.
bool tb_file_name(char* out, size_t out_size, const char* directory, int ending);

// Writes an ending's entries, size for each side to move, as the file file_name, a block at a
// time (a five-men ending's two sides each into a file, the larger then removed).
bool tb_store(const char* file_name, int ending, const tb_entry_t* white, const tb_entry_t* black);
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
// Reads and checks a file's header, block index and every block, keeping none of it.
bool tb_file_check(const char* file_name, int ending, tb_file_info_t& info);
// Reads and checks a file's header alone.
bool tb_file_info(const char* file_name, int ending, tb_file_info_t& info);

// The header and the block index, as the library reads them from an open file; head is the
// header followed by the block index.
//
// Checks a header against its ending; false for another format, version, ending or size.
bool tb_file_header_check(const uint8_t header[TB_FILE_HEADER_SIZE], int ending,
                          tb_file_info_t& info);
// The bytes of the block index of a file of block_count blocks.
constexpr size_t tb_file_index_size(uint32_t block_count) { return 12 * size_t(block_count); }
// Where block b's entry in the block index lies, from the file's start: its offset (u64) among
// the offsets, then its checksum (u32) among the checksums after them.
struct tb_index_entry_t {
    uint64_t offset_at, checksum_at;
};
constexpr tb_index_entry_t tb_block_index_entry(uint32_t block_count, uint32_t block) {
    return {TB_FILE_HEADER_SIZE + 8 * uint64_t(block),
            TB_FILE_HEADER_SIZE + 8 * uint64_t(block_count) + 4 * uint64_t(block)};
}
// Checks the block index against the header's checksum and the file's size.
bool tb_file_index_check(const uint8_t* head, const tb_file_info_t& info);
// Reads a checked block index: each block's offset, then the file's size after the last
// (block_count + 1 offsets in all), and each block's checksum.
void tb_file_index_read(const uint8_t* head, const tb_file_info_t& info, uint64_t* offsets,
                        uint32_t* checksums);
// Reads block b (count entries, its bytes from offset to end) of an open file of block_count
// blocks, its checksum from the block index, and decodes it; false when it does not check out.
bool tb_block_read(const tb_read_file_t& file, uint32_t block_count, uint32_t block,
                   uint64_t offset, uint64_t end, tb_entry_t* entries, uint32_t count);

// 64-bit FNV-1a over eight bytes at a time (little-endian), then the tail byte by byte.
uint64_t tb_checksum(const uint8_t* data, size_t size);
// The 32-bit checksum of a block's bytes.
uint32_t tb_block_checksum(const uint8_t* data, size_t size);
// 64-bit FNV-1a over the entries, four at a time as eight little-endian bytes, then the tail.
// Passing the hash of a first part (of a multiple of four entries) goes on over a second one.
constexpr uint64_t TB_CHECKSUM_START = 0xcbf29ce484222325;
uint64_t tb_entries_checksum(const tb_entry_t* entries, uint64_t count,
                             uint64_t hash = TB_CHECKSUM_START);
