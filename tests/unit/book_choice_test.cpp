// The opening book against files written here: record layout, the lower-bound search, the
// weighted draw and the legality check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/options.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "book/book.h"
#include "test_support.h"

namespace {

struct record_t {
    uint64_t key;
    int move;
    int weight;
};

constexpr int move_field(int from, int to) { return from * 64 + to; }

const char* const CASTLE_FEN = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";

void put_big_endian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; i--) out.push_back(char(value >> (8 * i) & 0xFF));
}

class BookTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        board_tables_init();
        option_init();
    }

    void SetUp() override {
        dir = make_temp_dir("zorvan_book_");
        book_init();
    }

    void TearDown() override {
        book_close();
        option_init();
        std::filesystem::remove_all(dir);
    }

    // Writes the records sorted by key (stable, so a position keeps its record order), with
    // extra bytes after the last record, and opens the file through the options.
    std::string write_book(std::vector<record_t> records, int trailing_bytes = 0) {
        std::stable_sort(records.begin(), records.end(),
                         [](const record_t& a, const record_t& b) { return a.key < b.key; });
        std::string bytes;
        for (const record_t& r : records) {
            put_big_endian(bytes, r.key, 8);
            put_big_endian(bytes, r.move, 2);
            put_big_endian(bytes, r.weight, 2);
            put_big_endian(bytes, 0xABCD, 2);
            put_big_endian(bytes, 0x1234, 2);
        }
        bytes.append(trailing_bytes, '\x5A');
        return open_bytes(bytes, "book.bin");
    }

    // Writes the bytes as a file of the test's directory and opens it as the book.
    std::string open_bytes(const std::string& bytes, const char* name) {
        std::string path = dir + "/" + name;
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        option_set("OwnBook", "true");
        option_set("BookFile", path.c_str());
        book_refresh();
        return path;
    }

    static uint64_t key_of(const char* fen) {
        static board_t board;
        board_from_fen(board, fen);
        return board.hash_key;
    }

    static std::string choose_text(const char* fen) {
        static board_t board;
        board_from_fen(board, fen);
        int move = book_choose_move(board);
        if (move == MOVE_NONE) return "none";
        char text[8];
        move_to_text(move, text, sizeof text);
        return text;
    }

    std::string dir;
};

TEST_F(BookTest, ReadIntegerIsBigEndian) {
    std::string path = dir + "/bytes.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite("\x01\x02\x03\x04\x05\x06\x07\x08\xFF\xFE", 1, 10, file);
    std::fclose(file);
    file = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(read_integer(file, 8), 0x0102030405060708u);
    EXPECT_EQ(read_integer(file, 0), 0u);
    EXPECT_EQ(read_integer(file, -3), 0u);
    EXPECT_EQ(read_integer(file, 2), 0xFFFEu);
    std::fclose(file);
}

TEST_F(BookTest, OneRecordBookAnswersItsOwnPositionOnly) {
    write_book({{key_of(START_FEN), move_field(12, 28), 1}});
    ASSERT_TRUE(book_in_use());
    EXPECT_EQ(book_record_count(), 1);
    book_entry_t entry;
    read_entry(entry, 0);
    EXPECT_EQ(entry.key, key_of(START_FEN));
    EXPECT_EQ(entry.move, move_field(12, 28));
    EXPECT_EQ(entry.weight, 1);
    EXPECT_EQ(entry.learn_low, 0xABCD);
    EXPECT_EQ(entry.learn_high, 0x1234);
    EXPECT_EQ(choose_text(START_FEN), "e2e4");
    EXPECT_EQ(choose_text(CASTLE_FEN), "none");
    EXPECT_EQ(book_find_first(key_of(CASTLE_FEN)), 1);
}

TEST_F(BookTest, TwentyByteFileHoldsOneRecord) {
    write_book({{key_of(START_FEN), move_field(6, 21), 5}}, 4);
    EXPECT_EQ(book_record_count(), 1);
    EXPECT_EQ(choose_text(START_FEN), "g1f3");
}

// A directory is no book either: it must not end the program at the first probe. Nor is a
// device: /dev/zero would otherwise be a book without end, whose records all hold key 0.
TEST_F(BookTest, MissingFileIsNoBook) {
    std::vector<std::string> names = {dir + "/absent.bin", dir};
    if (std::filesystem::exists("/dev/zero")) names.insert(names.end(), {"/dev/null", "/dev/zero"});
    for (const std::string& name : names) {
        option_set("OwnBook", "true");
        option_set("BookFile", name.c_str());
        book_refresh();
        EXPECT_FALSE(book_in_use()) << name;
        EXPECT_EQ(choose_text(START_FEN), "none") << name;
    }
}

TEST_F(BookTest, OwnBookDecidesWhetherTheFileIsOpen) {
    write_book({{key_of(START_FEN), move_field(12, 28), 1}});
    option_set("OwnBook", "false");
    book_refresh();
    EXPECT_FALSE(book_in_use());
    EXPECT_EQ(choose_text(START_FEN), "none");
    option_set("OwnBook", "true");
    book_refresh();
    EXPECT_TRUE(book_in_use());
    EXPECT_EQ(choose_text(START_FEN), "e2e4");
}

// Only the king's own move names castling; anything else the book says must be a legal move
// of the position with bits 12-15 clear.
TEST_F(BookTest, RecordsMatchOnlyLegalMoves) {
    struct {
        const char* fen;
        int field;
        const char* expected;
    } cases[] = {
        {CASTLE_FEN, move_field(4, 7), "none"},           // e1h1: king onto its rook
        {CASTLE_FEN, move_field(4, 0), "none"},           // e1a1
        {CASTLE_FEN, move_field(4, 6), "e1g1"},           // king-side castling
        {CASTLE_FEN, move_field(4, 2), "e1c1"},           // queen-side castling
        {START_FEN, move_field(12, 36), "none"},          // e2e5: not a move
        {START_FEN, 0x1000 | move_field(12, 28), "none"}, // e2e4 with a high bit set
        {"4k3/1P6/8/8/8/8/8/4K3 w - - 0 1", move_field(49, 57), "b7b8q"}, // first generated: queen
    };
    for (const auto& c : cases) {
        write_book({{key_of(c.fen), c.field, 1}});
        EXPECT_EQ(choose_text(c.fen), c.expected) << c.fen << " field " << c.field;
        book_close();
    }
}

// In Chess960 a standard position keeps its key, so its book records answer there too: a
// castle the book gives as the king's step is played and written as the king taking its rook.
TEST_F(BookTest, ACastleFromTheBookIsWrittenAsChess960Writes) {
    chess960_mode_t mode;
    const struct {
        int field;
        const char* expected;
    } cases[] = {
        {move_field(4, 6), "e1h1"},
        {move_field(4, 2), "e1a1"},
        {move_field(4, 7), "none"}, // the book's own words are never the king taking a rook
    };
    for (const auto& c : cases) {
        write_book({{key_of(CASTLE_FEN), c.field, 1}});
        EXPECT_EQ(choose_text(CASTLE_FEN), c.expected) << c.field;
        book_close();
    }
}

TEST_F(BookTest, WeightsOneAndThreeComeOneInFourAndThreeInFour) {
    uint64_t key = key_of(START_FEN);
    write_book({{key, move_field(11, 27), 1},   // d2d4
                {key, move_field(6, 21), 0},    // g1f3: weight 0, never drawn
                {key, move_field(12, 28), 3}}); // e2e4
    std::srand(12345);
    std::map<std::string, int> seen;
    const int draws = 4000;
    for (int i = 0; i < draws; i++) seen[choose_text(START_FEN)]++;
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen["g1f3"], 0);
    EXPECT_NEAR(double(seen["e2e4"]) / draws, 0.75, 0.05);
    EXPECT_EQ(seen["d2d4"] + seen["e2e4"], draws);
}

// The draw covers 0 .. n - 1 and never n; with n = 32768 every 15-bit value maps to itself.
TEST(BookRandom, RandomBelowStaysBelowItsBound) {
    std::srand(2024);
    int64_t low = 32768, high = -1;
    for (int i = 0; i < 300000; i++) {
        int64_t r = random_below(32768);
        low = std::min(low, r);
        high = std::max(high, r);
        ASSERT_EQ(random_below(1), 0);
        ASSERT_LT(random_below(int64_t{1} << 40), int64_t{1} << 40);
    }
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 32767);
    EXPECT_EQ(random_below(0), 0);
}

// A book much larger than the positions asked for: keys spread over the whole range, runs of
// equal keys, the first and last records of the file.
TEST_F(BookTest, LowerBoundSearchFindsEveryRun) {
    const char* fens[] = {
        START_FEN,
        CASTLE_FEN,
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1",
        "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
        "8/8/4k3/8/8/4K3/4P3/8 w - - 0 1",
    };
    std::mt19937_64 random(7);
    std::vector<record_t> records;
    for (int i = 0; i < 997; i++) {
        uint64_t filler = random();
        for (int k = 0; k <= int(filler % 3); k++) records.push_back({filler, 0, 1});
    }
    // Keys at both ends of the range land the searched runs on the first and last records.
    records.push_back({0, 0, 1});
    records.push_back({~uint64_t{0}, 0, 1});
    std::map<uint64_t, std::vector<std::string>> expected;
    static board_t board;
    for (const char* fen : fens) {
        board_from_fen(board, fen);
        move_list_t list;
        list_legal_moves(list, board);
        int wanted = std::min(list.size, 4);
        for (int k = 0; k < wanted; k++) {
            records.push_back({board.hash_key, list.move[k] & 0xFFF, 1 + k});
            char text[8];
            move_to_text(list.move[k], text, sizeof text);
            expected[board.hash_key].push_back(text);
        }
    }
    write_book(records);
    std::stable_sort(records.begin(), records.end(),
                     [](const record_t& a, const record_t& b) { return a.key < b.key; });
    int count = int(records.size());
    ASSERT_EQ(book_record_count(), count);

    // Present keys give the first record of their run; absent keys give the count.
    auto lower = [&](uint64_t key) {
        auto it = std::lower_bound(records.begin(), records.end(), key,
                                   [](const record_t& r, uint64_t k) { return r.key < k; });
        return it != records.end() && it->key == key ? int(it - records.begin()) : count;
    };
    for (const record_t& r : records) ASSERT_EQ(book_find_first(r.key), lower(r.key));
    for (int i = 0; i < 200; i++) {
        uint64_t absent = random();
        ASSERT_EQ(book_find_first(absent), lower(absent));
    }

    std::srand(99);
    for (const char* fen : fens) {
        std::map<std::string, int> seen;
        for (int i = 0; i < 400; i++) seen[choose_text(fen)]++;
        std::vector<std::string> moves = expected[key_of(fen)];
        EXPECT_EQ(seen.size(), moves.size()) << fen;
        for (const std::string& move : moves) EXPECT_GT(seen[move], 0) << fen << " " << move;
    }
}

// Files that are no proper book but stay as they were written: whatever they hold, a probe
// answers no move or a legal one, and nothing ends the program.
TEST_F(BookTest, BadFilesAnswerNoMoveOrALegalOne) {
    const uint64_t start = key_of(START_FEN);
    std::string one_record;
    put_big_endian(one_record, start, 8);
    put_big_endian(one_record, move_field(12, 28), 2);
    put_big_endian(one_record, 1, 2);
    put_big_endian(one_record, 0, 4);
    std::mt19937_64 random(11);
    std::string noise;
    for (int i = 0; i < 4096 + 7; i++) noise.push_back(char(random() & 0xFF));
    // Random records that all carry the start position's key: moves and weights of any value.
    std::string noisy_records;
    for (int i = 0; i < 64; i++) {
        put_big_endian(noisy_records, start, 8);
        put_big_endian(noisy_records, random(), 8);
    }
    struct {
        const char* name;
        std::string bytes;
        int records;
    } cases[] = {
        {"empty", "", 0},
        {"one record less a byte", one_record.substr(0, 15), 0},
        {"one record and a cut one", one_record + one_record.substr(0, 9), 1},
        {"random bytes", noise, 256},
        {"random records of the start position", noisy_records, 64},
    };
    static board_t board;
    for (const auto& c : cases) {
        std::string path = dir + "/bad.bin";
        FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(c.bytes.data(), 1, c.bytes.size(), file);
        std::fclose(file);
        option_set("OwnBook", "true");
        option_set("BookFile", path.c_str());
        book_refresh();
        EXPECT_TRUE(book_in_use()) << c.name;
        EXPECT_EQ(book_record_count(), c.records) << c.name;
        for (const char* fen : {START_FEN, CASTLE_FEN}) {
            board_from_fen(board, fen);
            for (int i = 0; i < 20; i++) {
                int move = book_choose_move(board);
                EXPECT_TRUE(move == MOVE_NONE || board_move_is_legal(board, move)) << c.name;
            }
        }
        book_close();
    }
    write_book({{start, move_field(12, 28), 1}}, 15);
    EXPECT_EQ(book_record_count(), 1);
    EXPECT_EQ(choose_text(START_FEN), "e2e4");
}

// Weights at both ends of their range: 0 is never drawn, 65535 draws like any other weight,
// and a run of heaviest records does not overflow the sum.
TEST_F(BookTest, WeightsZeroAndMaximum) {
    const uint64_t key = key_of(START_FEN);
    const int e4 = move_field(12, 28), d4 = move_field(11, 27);
    struct {
        std::vector<record_t> records;
        std::map<std::string, double> shares;
    } cases[] = {
        {{{key, e4, 0}, {key, d4, 0}}, {{"none", 1.0}}},
        {{{key, e4, 65535}, {key, d4, 0}}, {{"e2e4", 1.0}}},
        {{{key, e4, 0}, {key, d4, 65535}}, {{"d2d4", 1.0}}},
        {{{key, e4, 65535}, {key, d4, 65535}}, {{"e2e4", 0.5}, {"d2d4", 0.5}}},
        {{{key, e4, 1}, {key, d4, 65535}}, {{"d2d4", 1.0}, {"e2e4", 0.0}}},
    };
    std::srand(321);
    const int draws = 2000;
    for (const auto& c : cases) {
        write_book(c.records);
        std::map<std::string, int> seen;
        for (int i = 0; i < draws; i++) seen[choose_text(START_FEN)]++;
        for (const auto& [move, share] : c.shares)
            EXPECT_NEAR(double(seen[move]) / draws, share, 0.05) << move;
        int counted = 0;
        for (const auto& [move, share] : c.shares) counted += seen[move];
        EXPECT_EQ(counted, draws);
        book_close();
    }
}

// An unsorted file breaks the lower-bound search, which may then miss a position's records,
// but it reads only records inside the file and a move it gives is one of the position's.
TEST_F(BookTest, UnsortedFileNeverGivesAForeignMove) {
    const uint64_t key = key_of(START_FEN);
    std::vector<uint64_t> keys = {~uint64_t{0}, key, 5, key + 1, 0, key, 1};
    std::string bytes;
    for (size_t i = 0; i < keys.size(); i++) {
        put_big_endian(bytes, keys[i], 8);
        put_big_endian(bytes, keys[i] == key ? move_field(6, 21) : move_field(12, 28), 2);
        put_big_endian(bytes, 1, 2);
        put_big_endian(bytes, 0, 4);
    }
    open_bytes(bytes, "unsorted.bin");
    for (int i = 0; i < 50; i++) {
        std::string move = choose_text(START_FEN);
        EXPECT_TRUE(move == "none" || move == "g1f3") << move;
    }
}

// A book cut short under the engine (count taken when it was opened) ends the program with
// the read error, not with a made-up record. The book is far larger than a stdio buffer, so
// the record read lies outside whatever the open left buffered and really meets the cut.
TEST_F(BookTest, TruncatedFileIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::vector<record_t> records;
    for (int i = 0; i < 65536; i++) records.push_back({uint64_t(i), 0, 1});
    std::string path = write_book(records);
    std::filesystem::resize_file(path, 24);
    book_entry_t entry;
    EXPECT_EXIT(read_entry(entry, 1000), ::testing::ExitedWithCode(1),
                "read_integer\\(\\): fgetc\\(\\): EOF reached");
}

} // namespace
