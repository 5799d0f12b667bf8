// The opening book: a file of 16-byte big-endian records (key, move, weight, two unused
// fields) sorted by position key in ascending unsigned order, read record by record with seeks.
// Record n starts at byte 16 * n; trailing bytes after the last whole record are ignored.
//
// The key is the board's hash_key. The move field is from * 64 + to (square indexes a1 = 0 ..
// h8 = 63) and is compared with bits 0-11 of the engine's moves, so a field with any of bits
// 12-15 set never matches; castling is the king's own move (e1g1, e1c1, e8g8, e8c8).
//
// Only the main thread touches the book: at the start of a search and from the command loop.
// Every read or seek failure is fatal (fatal_error); a name that is not a regular file, or a
// file that cannot be opened, is no book.
#pragma once

#include <cstdint>
#include <cstdio>

#include "board/board.h"

struct book_entry_t {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
    uint16_t learn_low;
    uint16_t learn_high;
};
static_assert(sizeof(book_entry_t) == 16, "one in-memory entry per 16-byte record");

constexpr int BOOK_RECORD_SIZE = 16;

// No book in use; run once at start-up.
void book_init();
// Closes the book, then opens "BookFile" when "OwnBook" is on.
void book_refresh();
void book_open(const char* file_name);
void book_close();
// n bytes (n <= 8) as a big-endian unsigned number; n <= 0 gives 0.
uint64_t read_integer(FILE* file, int n);
void read_entry(book_entry_t& entry, int n);
// Index of the first record with this key, or the record count when there is none.
int book_find_first(uint64_t key);
// A legal move of the position drawn by weight from its records, or MOVE_NONE.
int book_choose_move(board_t& board);
// 0 .. n - 1 from the next 15-bit value r of std::rand(): r * n / 32768, rounded down.
int64_t random_below(int64_t n);
bool book_in_use();
int book_record_count();
