#include "book/book.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/options.h"
#include "base/util.h"
#include "board/legal.h"
#include "board/move.h"

// Nothing of the file is cached: the handle and the record count are the whole state.
static FILE* book_file = nullptr;
static int book_count = 0;

void book_init() {
    book_file = nullptr;
    book_count = 0;
}

bool book_in_use() { return book_file != nullptr; }

int book_record_count() { return book_count; }

void book_refresh() {
    // Closing first means that "OwnBook" false also closes a book opened earlier.
    book_close();
    if (option_get_bool("OwnBook")) book_open(option_get("BookFile"));
}

void book_open(const char* file_name) {
    book_count = 0;
    // A directory opens for reading on some systems and then fails at the first record read,
    // which would end the program in the middle of a game: it counts as no book, like a
    // missing file.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file_name, error)) return;
    book_file = std::fopen(file_name, "rb");
    if (book_file == nullptr) return; // no book is a normal setting, not an error
    if (std::fseek(book_file, 0, SEEK_END) == -1)
        fatal_error("book_open(): fseek(): %s\n", std::strerror(errno));
    long size = std::ftell(book_file);
    if (size == -1) fatal_error("book_open(): ftell(): %s\n", std::strerror(errno));
    // The count is a 32-bit index; records past INT_MAX of an oversized file are out of reach
    // rather than wrapping it negative.
    long records = size / BOOK_RECORD_SIZE;
    book_count = records > INT_MAX ? INT_MAX : static_cast<int>(records);
}

void book_close() {
    if (book_file == nullptr) return;
    if (std::fclose(book_file) == EOF)
        fatal_error("book_close(): fclose(): %s\n", std::strerror(errno));
    book_file = nullptr;
    book_count = 0;
}

uint64_t read_integer(FILE* file, int n) {
    uint64_t value = 0;
    for (int i = 0; i < n; i++) {
        int byte = std::fgetc(file);
        if (byte == EOF) {
            if (std::feof(file)) fatal_error("read_integer(): fgetc(): EOF reached\n");
            fatal_error("read_integer(): fgetc(): %s\n", std::strerror(errno));
        }
        value = value << 8 | static_cast<uint64_t>(byte);
    }
    return value;
}

void read_entry(book_entry_t& entry, int n) {
    // The offset is formed in long: 16 * n overflows an int beyond 128 M records.
    if (std::fseek(book_file, static_cast<long>(n) * BOOK_RECORD_SIZE, SEEK_SET) == -1)
        fatal_error("read_entry(): fseek(): %s\n", std::strerror(errno));
    entry.key = read_integer(book_file, 8);
    entry.move = static_cast<uint16_t>(read_integer(book_file, 2));
    entry.weight = static_cast<uint16_t>(read_integer(book_file, 2));
    entry.learn_low = static_cast<uint16_t>(read_integer(book_file, 2));
    entry.learn_high = static_cast<uint16_t>(read_integer(book_file, 2));
}

int book_find_first(uint64_t key) {
    // An empty book has no record 0 to compare with; reading it would hit the end of the file.
    if (book_file == nullptr || book_count <= 0) return book_count;
    book_entry_t entry;
    // 1. The whole file is the range.
    int left = 0;
    int right = book_count - 1;
    // 2. Lower bound: the range keeps the first record whose key is not below key.
    while (left < right) {
        int mid = left + (right - left) / 2;
        read_entry(entry, mid);
        if (key <= entry.key) {
            right = mid;
        } else {
            left = mid + 1;
        }
    }
    // 3. The survivor either holds the key or the key is not in the book.
    read_entry(entry, left);
    return entry.key == key ? left : book_count;
}

int64_t random_below(int64_t n) {
    int64_t r = std::rand() & 32767;
    return r * n / 32768;
}

int book_choose_move(board_t& board) {
    // 1. No book.
    if (book_file == nullptr || book_count == 0) return MOVE_NONE;
    // 2. The position's first record.
    int i = book_find_first(board.hash_key);
    if (i >= book_count) return MOVE_NONE;
    // 3. One pass over the position's records keeps each with probability weight / total:
    // record k replaces the choice with probability weight_k / (sum of weights so far).
    // The sum is 64-bit so that a file with very many heavy records cannot overflow it.
    int chosen = MOVE_NONE;
    int64_t sum = 0;
    book_entry_t entry;
    for (; i < book_count; i++) {
        read_entry(entry, i);
        if (entry.key != board.hash_key) break;
        sum += entry.weight;
        if (random_below(sum) < entry.weight) chosen = entry.move;
    }
    // 4. Only weight-0 records.
    if (chosen == MOVE_NONE) return MOVE_NONE;
    // 5. The book's word is checked against the legal moves; a stale or foreign record (or a
    // castling written as king takes rook) finds no match and is not played.
    move_list_t list;
    list_legal_moves(list, board);
    for (int k = 0; k < list.size; k++) {
        int field = list.move[k] & 0xFFF;
        // A book's castle is the king's two-square step; Chess960 makes the same castle as the
        // king taking its rook, and plays and writes it so.
        if (board.chess960 && move_kind(list.move[k]) == MOVE_CASTLE) {
            const int king = move_from_index(list.move[k]), rook = move_to_index(list.move[k]);
            field = king << 6 | ((king & 56) + (rook > king ? 6 : 2));
        }
        if (field == chosen) return list.move[k];
    }
    return MOVE_NONE;
}
