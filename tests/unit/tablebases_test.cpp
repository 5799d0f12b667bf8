// The endgame tablebases through the engine's own bitbase binding: the longest mates of the
// generated endings, every stored value checked by one step of the rules with the board's own
// move generator, every file decoded whole against the library's answers, the answers for what
// is no position, damaged files, and the shared block cache under threads.
//
// The files come from make_tablebases run by the "tablebases" test fixture into
// TABLEBASE_TEST_DIR, with the probing library beside them. The five-men endings (fixtures
// "tablebases_five" and "tablebases_five_pawn", into TABLEBASE_FIVE_DIR) are read through the
// generator's own probe, many positions to a run, and checked the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitbases/bitbases.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "format.h"
#include "platform/platform.h"
#include "tablebase.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string TABLES = TABLEBASE_TEST_DIR;

// A man of the probe: the binding's code (White 2 queen .. 6 pawn, Black 8 .. 12) and square.
struct man_t {
    int code;
    int square;
};

struct placement_t {
    int side;
    int king[2];
    std::vector<man_t> men;
};

int probe(const placement_t& p) {
    int codes[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
    for (size_t i = 0; i < p.men.size(); i++) {
        codes[i] = p.men[i].code;
        squares[i] = p.men[i].square;
    }
    return bitbases_probe(p.side, p.king[0], p.king[1], codes, squares);
}

// The placement of a board, read from its squares.
placement_t placement_of(const board_t& board) {
    placement_t p{board.side, {0, 0}, {}};
    for (int index = 0; index < 64; index++) {
        int piece = board.cells[square_of_index[index]];
        if (piece == EMPTY) continue;
        int colour = (piece & WHITE_FLAG) ? 0 : 1;
        if (piece & KING_BIT)
            p.king[colour] = index;
        else
            p.men.push_back({(colour == 0 ? 6 : 12) - piece_type6[piece], index});
    }
    return p;
}

std::string fen_of(const placement_t& p) {
    char cells[64];
    for (char& c : cells) c = 0;
    cells[p.king[0]] = 'K';
    cells[p.king[1]] = 'k';
    for (const man_t& m : p.men) {
        const char* letters = "QRBNP";
        char letter = letters[m.code % 6 == 0 ? 4 : m.code % 6 - 2];
        cells[m.square] = m.code >= 8 ? char(letter - 'A' + 'a') : letter;
    }
    std::string fen;
    for (int rank = 7; rank >= 0; rank--) {
        int empty = 0;
        for (int file = 0; file < 8; file++) {
            char c = cells[rank * 8 + file];
            if (c == 0) {
                empty++;
                continue;
            }
            if (empty) fen += char('0' + empty);
            empty = 0;
            fen += c;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    return fen + (p.side == 0 ? " w - - 0 1" : " b - - 0 1");
}

// Whether a man (a code, or 1 and 7 for the kings) on from attacks to, the rest of the board
// given as occupied squares: the rules written once more, apart from both the engine and the
// generator.
bool attacks(int code, int from, int to, const std::vector<int>& occupied) {
    int df = to % 8 - from % 8, dr = to / 8 - from / 8;
    int adf = std::abs(df), adr = std::abs(dr);
    int type = code % 6; // 1 king, 2 queen, 3 rook, 4 bishop, 5 knight, 0 pawn
    if (type == 1) return std::max(adf, adr) == 1;
    if (type == 5) return adf * adr == 2;
    if (type == 0) return adf == 1 && dr == (code < 7 ? 1 : -1);
    bool line = (type != 4 && (df == 0 || dr == 0)) || (type != 3 && adf == adr);
    if (!line || from == to) return false;
    int step = (dr > 0) - (dr < 0);
    int file_step = (df > 0) - (df < 0);
    for (int s = from + 8 * step + file_step; s != to; s += 8 * step + file_step)
        for (int o : occupied)
            if (o == s) return false;
    return true;
}

// A legal position: men apart, kings apart, pawns off the edge ranks, the side not to move not
// in check. The sample draws placements and keeps these.
bool legal(const placement_t& p) {
    std::vector<int> occupied = {p.king[0], p.king[1]};
    for (const man_t& m : p.men) {
        if (m.code % 6 == 0 && (m.square < 8 || m.square >= 56)) return false;
        occupied.push_back(m.square);
    }
    for (size_t i = 0; i < occupied.size(); i++)
        for (size_t j = i + 1; j < occupied.size(); j++)
            if (occupied[i] == occupied[j]) return false;
    int them = 1 - p.side;
    if (attacks(1, p.king[0], p.king[1], occupied)) return false;
    for (const man_t& m : p.men)
        if ((m.code >= 8) == (p.side == 1) && attacks(m.code, m.square, p.king[them], occupied))
            return false;
    return true;
}

int distance_of(int score) { return 30000 - std::abs(score); }

// One step of the rules: the stored value against the values of all the children, as probe_of
// gives them.
template <typename Probe> void expect_consistent(const placement_t& p, Probe probe_of) {
    const int value = probe_of(p);
    ASSERT_NE(value, BITBASE_UNKNOWN) << fen_of(p);
    board_t board{};
    board_from_fen(board, fen_of(p).c_str());
    move_list_t list;
    list_legal_moves(list, board);
    bool child_loses = false, child_not_winning = false;
    int fastest_loss = 1 << 30, slowest_win = -1;
    for (int i = 0; i < list.size; i++) {
        undo_t undo;
        apply_move(board, list.move[i], undo);
        int child = probe_of(placement_of(board));
        revert_move(board, list.move[i], undo);
        ASSERT_NE(child, BITBASE_UNKNOWN) << fen_of(p) << " move " << i;
        if (child < 0) {
            child_loses = true;
            fastest_loss = std::min(fastest_loss, distance_of(child));
        } else {
            child_not_winning |= child == 0;
            if (child > 0) slowest_win = std::max(slowest_win, distance_of(child));
        }
    }
    const std::string at = fen_of(p);
    if (list.size == 0) {
        EXPECT_EQ(value, side_in_check(board) ? -30000 : 0) << at;
    } else if (value == 0) {
        EXPECT_FALSE(child_loses) << at;
        EXPECT_TRUE(child_not_winning) << at;
    } else if (value > 0) {
        EXPECT_TRUE(child_loses) << at;
        EXPECT_EQ(fastest_loss, distance_of(value) - 1) << at;
    } else {
        EXPECT_FALSE(child_loses || child_not_winning) << at;
        EXPECT_EQ(slowest_win, distance_of(value) - 1) << at;
    }
}

// The men of an ending by its name: White's after the first K, Black's after the second.
std::vector<int> codes_of(const std::string& name) {
    std::vector<int> codes;
    int colour = -1;
    for (char c : name) {
        if (c == 'K') {
            colour++;
            continue;
        }
        int type = int(std::string("QRBNP").find(c));
        codes.push_back((colour == 0 ? 2 : 8) + type);
    }
    return codes;
}

std::string lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The longest win of an ending's file, decoded whole; -1 when the file does not check out.
int longest_win(const std::string& tables, const std::string& name) {
    if (tb_ending_count == 0) tb_init();
    const int ending = tb_ending_find(name.c_str());
    if (ending < 0) return -1;
    std::vector<tb_entry_t> entries(2 * tb_endings[ending].size);
    if (!tb_load_all((tables + lower(name) + ".ztb").c_str(), ending, entries.data())) return -1;
    int longest = 0;
    for (tb_entry_t entry : entries)
        if (entry != TB_ENTRY_DRAW && entry != TB_ENTRY_NONE && (entry - 1) % 2 == 1)
            longest = std::max(longest, entry - 1);
    return longest;
}

class Tablebases : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        board_tables_init();
        tb_init();
    }
    void SetUp() override { ASSERT_TRUE(bitbases_load(TABLES.c_str(), 0)) << TABLES; }
    void TearDown() override { bitbases_load("/nonexistent/", 0); }
};

// The entries of an ending's file in the fixture's folder, decoded whole and checked.
std::vector<tb_entry_t> load_all(const std::string& name) {
    const int ending = tb_ending_find(name.c_str());
    std::vector<tb_entry_t> entries(2 * tb_endings[ending].size);
    EXPECT_TRUE(tb_load_all((TABLES + lower(name) + ".ztb").c_str(), ending, entries.data()))
        << name;
    return entries;
}

// Published longest mates, in plies: 2 x moves - 1.
TEST_F(Tablebases, LongestWinsAreTheKnownOnes) {
    const struct {
        const char* name;
        int moves;
    } cases[] = {{"KQK", 10}, {"KRK", 16}, {"KBBK", 19}, {"KBNK", 33}, {"KQKR", 35}, {"KRKN", 40}};
    for (const auto& c : cases) EXPECT_EQ(longest_win(TABLES, c.name), 2 * c.moves - 1) << c.name;
}

// Every file of the folder decodes whole to the entries the generator solved (their checksum
// is the solver's), and the library, block by block through its cache, answers each position
// as the whole decoding says (every position; every 61st under the sanitizers).
TEST_F(Tablebases, EveryFileDecodesToTheSolvedEntries) {
#ifdef ZORVAN_TEST_SANITIZED
    const uint64_t step = 61;
#else
    const uint64_t step = 1;
#endif
    int files = 0;
    for (int ending = 0; ending < tb_ending_count; ending++) {
        const std::string name = tb_endings[ending].name;
        if (!fs::exists(TABLES + lower(name) + ".ztb")) continue;
        SCOPED_TRACE(name);
        files++;
        const std::vector<tb_entry_t> entries = load_all(name);
        const uint64_t size = tb_endings[ending].size;
        uint64_t wrong = 0;
        for (uint64_t at = 0; at < 2 * size; at += step) {
            const tb_position_t p = tb_decode(ending, int(at / size), at % size);
            if (!tb_index_is_position(ending, p.side, at % size)) {
                EXPECT_EQ(entries[at], TB_ENTRY_NONE);
                continue;
            }
            placement_t placement{p.side, {p.king[0], p.king[1]}, {}};
            for (int i = 0; i < p.count; i++)
                placement.men.push_back({(p.colour[i] == 0 ? 2 : 8) + p.type[i], p.square[i]});
            if (probe(placement) != tb_score(entries[at]) && wrong++ < 5)
                ADD_FAILURE() << fen_of(placement) << " entry " << entries[at];
        }
        EXPECT_EQ(wrong, 0u);
    }
    // The named endings and those their captures and promotions lead to.
    EXPECT_EQ(files, 12);
}

// Every position of the three-men endings, a seeded sample of the four-men ones (of all of
// them under the sanitizers).
TEST_F(Tablebases, EveryValueFollowsFromItsChildren) {
#ifdef ZORVAN_TEST_SANITIZED
    const int samples = 1000;
    const bool exhaustive = false;
#else
    const int samples = 20000;
    const bool exhaustive = true;
#endif
    std::mt19937_64 random(20261221);
    for (const char* name : {"KQK", "KRK", "KPK", "KBBK", "KBNK", "KQKR", "KRKN", "KRKP"}) {
        SCOPED_TRACE(name);
        const std::vector<int> codes = codes_of(name);
        auto check = [&](const placement_t& p) {
            if (!legal(p)) {
                EXPECT_EQ(probe(p), BITBASE_UNKNOWN) << fen_of(p);
                return;
            }
            expect_consistent(p, probe);
        };
        if (codes.size() == 1 && exhaustive) {
            for (int side = 0; side < 2; side++)
                for (int wk = 0; wk < 64; wk++)
                    for (int bk = 0; bk < 64; bk++)
                        for (int s = 0; s < 64; s++) {
                            if (std::max(std::abs(wk % 8 - bk % 8), std::abs(wk / 8 - bk / 8)) < 2)
                                continue;
                            check({side, {wk, bk}, {{codes[0], s}}});
                        }
            continue;
        }
        for (int n = 0; n < samples; n++) {
            placement_t p{int(random() % 2), {int(random() % 64), int(random() % 64)}, {}};
            for (int code : codes) p.men.push_back({code, int(random() % 64)});
            if (std::max(std::abs(p.king[0] % 8 - p.king[1] % 8),
                         std::abs(p.king[0] / 8 - p.king[1] / 8)) < 2)
                continue;
            check(p);
            if (HasFatalFailure()) return;
        }
    }
}

// What is no position, or is not held, answers "not known"; two bare kings are a draw.
TEST_F(Tablebases, AnswersNothingForWhatIsNoPosition) {
    const int e1 = 4, e8 = 60, d1 = 3, a1 = 0, a8 = 56, h1 = 7, e2 = 12, e7 = 52, d8 = 59;
    const struct {
        const char* what;
        int side, wk, bk, man1, square1, man2, square2, man3, square3;
        int answer;
    } cases[] = {
        {"bare kings", 0, e1, e8, 0, 0, 0, 0, 0, 0, 0},
        {"five men, no file", 0, e1, e8, 2, d1, 3, a1, 9, h1, BITBASE_UNKNOWN},
        {"two men on one square", 0, e1, e8, 2, d1, 9, d1, 0, 0, BITBASE_UNKNOWN},
        {"a man on a king", 0, e1, e8, 2, e8, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"kings side by side", 0, e1, e2, 2, a8, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"pawn on the last rank", 0, e1, e8, 6, a8, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"pawn on the first rank", 0, e1, e8, 12, a1, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"side not to move in check", 0, e1, e8, 3, e7 - 8, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"bad man code", 0, e1, e8, 7, d1, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"bad square", 0, e1, e8, 2, 64, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"bad side", 2, e1, e8, 2, d1, 0, 0, 0, 0, BITBASE_UNKNOWN},
        {"an ending not generated", 0, e1, e8, 2, d1, 2, d8 - 16, 0, 0, BITBASE_UNKNOWN},
    };
    for (const auto& c : cases) {
        const int pieces[3] = {c.man1, c.man2, c.man3};
        const int squares[3] = {c.square1, c.square2, c.square3};
        EXPECT_EQ(bitbases_probe(c.side, c.wk, c.bk, pieces, squares), c.answer) << c.what;
    }
}

// Probes from several threads at once, the first one of an ending among them: each thread that
// misses reads the block itself, so every answer is the right one.
TEST_F(Tablebases, ThreadsProbeAtOnce) {
    const int pieces[3] = {2, 9, 0}, squares[3] = {3, 9, 0}; // Ke1 Qd1, Ke5 Rb2
    std::vector<std::thread> threads;
    std::vector<int> wrong(8, 0);
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            for (int n = 0; n < 20000; n++) {
                int value = bitbases_probe(0, 4, 36, pieces, squares);
                if (value != 30000 - 21) wrong[t]++;
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[t], 0);
    EXPECT_EQ(bitbases_probe(0, 4, 36, pieces, squares), 30000 - 21);
}

// The offset and size of the block that holds an entry (White to move first) of a file's bytes.
std::pair<size_t, size_t> block_of(const std::vector<char>& bytes, uint64_t at) {
    auto le = [&](size_t offset, int count) {
        uint64_t value = 0;
        for (int i = count - 1; i >= 0; i--)
            value = value << 8 | uint8_t(bytes[offset + size_t(i)]);
        return size_t(value);
    };
    const size_t blocks = le(44, 4), block = size_t(at / TB_BLOCK_ENTRIES);
    const size_t offset = le(TB_FILE_HEADER_SIZE + 8 * block, 8);
    const size_t next =
        block + 1 < blocks ? le(TB_FILE_HEADER_SIZE + 8 * (block + 1), 8) : bytes.size();
    return {offset, next - offset};
}

// A copy of the library with two endings, one of them spoilt: the spoilt ending answers "not
// known" (a damaged block as soon as a probe reads it, and the rest of its ending with it), the
// other one as before.
TEST_F(Tablebases, DamagedFilesAnswerNothing) {
    // Ke1 Qd1, Ke8 with White to move and with Black to move: in two blocks of kqk.ztb.
    const int queen[3] = {2, 0, 0}, queen_square[3] = {3, 0, 0}, rook[3] = {3, 0, 0},
              rook_square[3] = {0, 0, 0}; // Ke1 Ra1, Ke8
    const int e1 = 4, e8 = 60;
    tb_place_t place;
    ASSERT_TRUE(tb_locate({0, {e1, e8}, 1, {0, 0}, {TB_QUEEN, 0}, {3, 0}}, place));
    ASSERT_EQ(place.side, 0);
    const uint64_t at = place.index;
    const struct {
        const char* what;
        void (*spoil)(std::vector<char>&, uint64_t);
    } cases[] = {
        {"a byte of the position's block changed",
         [](std::vector<char>& b, uint64_t entry) {
             auto [offset, size] = block_of(b, entry);
             b[offset + size / 2] ^= 1;
         }},
        {"the block's first byte changed",
         [](std::vector<char>& b, uint64_t entry) { b[block_of(b, entry).first] ^= 2; }},
        {"cut short", [](std::vector<char>& b, uint64_t) { b.resize(b.size() - 100); }},
        {"a byte too many", [](std::vector<char>& b, uint64_t) { b.push_back(0); }},
        {"another version", [](std::vector<char>& b, uint64_t) { b[8] = 99; }},
        {"another ending's name", [](std::vector<char>& b, uint64_t) { b[17] = 'R'; }},
        {"another block size", [](std::vector<char>& b, uint64_t) { b[41] ^= 1; }},
        {"the header's checksum changed", [](std::vector<char>& b, uint64_t) { b[56] ^= 1; }},
        {"a block's offset changed", [](std::vector<char>& b, uint64_t) { b[72] ^= 1; }},
        {"empty", [](std::vector<char>& b, uint64_t) { b.clear(); }},
        {"a header only", [](std::vector<char>& b, uint64_t) { b.resize(64); }},
    };
    ASSERT_NE(bitbases_probe(0, e1, e8, queen, queen_square), BITBASE_UNKNOWN);
    ASSERT_NE(bitbases_probe(1, e1, e8, queen, queen_square), BITBASE_UNKNOWN);
    const int rook_value = bitbases_probe(0, e1, e8, rook, rook_square);
    ASSERT_NE(rook_value, BITBASE_UNKNOWN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = make_temp_dir("zorvan_tb_") + "/";
        fs::copy_file(TABLES + PLATFORM_BITBASE_LIBRARY, dir + PLATFORM_BITBASE_LIBRARY);
        fs::copy_file(TABLES + "krk.ztb", dir + "krk.ztb");
        std::ifstream in(TABLES + "kqk.ztb", std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
        c.spoil(bytes, at);
        std::ofstream(dir + "kqk.ztb", std::ios::binary).write(bytes.data(), long(bytes.size()));
        std::vector<tb_entry_t> entries(2 * tb_endings[place.ending].size);
        EXPECT_FALSE(tb_load_all((dir + "kqk.ztb").c_str(), place.ending, entries.data()));
        ASSERT_TRUE(bitbases_load(dir.c_str(), 0));
        EXPECT_EQ(bitbases_probe(0, e1, e8, queen, queen_square), BITBASE_UNKNOWN);
        EXPECT_EQ(bitbases_probe(1, e1, e8, queen, queen_square), BITBASE_UNKNOWN);
        EXPECT_EQ(bitbases_probe(0, e1, e8, rook, rook_square), rook_value);
        bitbases_load("/nonexistent/", 0);
        fs::remove_all(dir);
    }
}

// Cache sizes that the option cannot give: the library takes its smallest or largest size
// instead and answers as ever. The binding hands on at most 2^31 - 1 bytes, and the engine's MB
// x 2^20 past 2047 MB wraps round to 0 or below in 32 bits.
TEST_F(Tablebases, CacheSizesOutsideTheOptionStillAnswer) {
    const int pieces[3] = {2, 9, 0}, squares[3] = {3, 9, 0}; // Ke1 Qd1, Ke5 Rb2
    const int64_t sizes[] = {0, -1, 1, int64_t(15) << 20, int64_t(2047) << 20, INT64_MAX};
    for (int64_t size : sizes) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(bitbases_load(TABLES.c_str(), size));
        EXPECT_EQ(bitbases_probe(0, 4, 36, pieces, squares), 30000 - 21);
    }
}

// The cache shared by the search threads: eight threads probing the same random positions in
// orders of their own, with the smallest cache (the endings' blocks are several times its
// size, so slots are rewritten all the time), answer as one thread with a large cache.
// Eight threads probe the first count positions at once, each in an order of its own, rounds
// times over: every answer must be the expected one.
void expect_threads_answer(const std::vector<placement_t>& positions,
                           const std::vector<int>& expected, size_t count, int rounds) {
    std::vector<size_t> wrong(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++)
        threads.emplace_back([&, t] {
            std::vector<size_t> order(count);
            for (size_t i = 0; i < count; i++) order[i] = i;
            std::shuffle(order.begin(), order.end(), std::mt19937_64(uint64_t(t)));
            for (int round = 0; round < rounds; round++)
                for (size_t i : order) wrong[size_t(t)] += probe(positions[i]) != expected[i];
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 8; t++) EXPECT_EQ(wrong[size_t(t)], 0u) << "thread " << t;
}

TEST_F(Tablebases, ThreadsWithTheSmallestCacheAnswerAsOneWithALargeOne) {
    const std::vector<std::string> endings = {"KQKR", "KRKP", "KRKN", "KBNK", "KPK"};
#ifdef ZORVAN_TEST_SANITIZED
    const size_t count = 5000;
#else
    const size_t count = 40000;
#endif
    std::mt19937_64 random(20270103);
    std::vector<placement_t> positions;
    while (positions.size() < count) {
        placement_t p{int(random() % 2), {int(random() % 64), int(random() % 64)}, {}};
        for (int code : codes_of(endings[random() % endings.size()]))
            p.men.push_back({code, int(random() % 64)});
        if (legal(p) && std::max(std::abs(p.king[0] % 8 - p.king[1] % 8),
                                 std::abs(p.king[0] / 8 - p.king[1] / 8)) >= 2)
            positions.push_back(p);
    }
    ASSERT_TRUE(bitbases_load(TABLES.c_str(), int64_t(512) << 20));
    std::vector<int> expected;
    for (const placement_t& p : positions) expected.push_back(probe(p));
    for (int value : expected) ASSERT_NE(value, BITBASE_UNKNOWN);
    // 0 means no size at all: the library takes its smallest, 16 MB.
    ASSERT_TRUE(bitbases_load(TABLES.c_str(), 0));
    expect_threads_answer(positions, expected, count, 2);
}

#ifdef TABLEBASE_FIVE_DIR

// The men that give check to the side to move: more than two cannot happen in a game, and the
// board refuses such a position, though the tables hold it.
int checkers(const placement_t& p) {
    std::vector<int> occupied = {p.king[0], p.king[1]};
    for (const man_t& m : p.men) occupied.push_back(m.square);
    int n = 0;
    for (const man_t& m : p.men)
        n += (m.code >= 8) != (p.side == 1) && attacks(m.code, m.square, p.king[p.side], occupied);
    return n;
}

// The answers of make_tablebases --probe for positions given as FENs, in their order.
std::vector<int> generator_probe(const std::string& tables, const std::vector<std::string>& fens) {
    const std::string dir = make_temp_dir("zorvan_tb5_");
    const std::string in = dir + "/fens", out = dir + "/answers";
    {
        std::ofstream file(in);
        for (const std::string& fen : fens) file << fen << "\n";
    }
    const std::string command = std::string("\"") + MAKE_TABLEBASES + "\" --probe \"" + tables +
                                "\" - < \"" + in + "\" > \"" + out + "\"";
    std::vector<int> answers;
    if (std::system(command.c_str()) == 0) {
        std::ifstream file(out);
        for (int answer; file >> answer;) answers.push_back(answer);
    }
    fs::remove_all(dir);
    return answers;
}

// Seeded random placements of an ending, each with every child, all probed in one run of the
// generator; then each value against its children's. Placements that are no position (a pawn
// on an edge rank, the side not to move in check) must answer "not known".
void check_five_men_ending(const char* name, int samples, uint64_t seed) {
    SCOPED_TRACE(name);
    board_tables_init();
    std::mt19937_64 random(seed);
    const std::vector<int> codes = codes_of(name);
    std::vector<placement_t> sample, placements;
    std::vector<std::string> fens;
    while (int(sample.size()) < samples) {
        placement_t p{int(random() % 2), {int(random() % 64), int(random() % 64)}, {}};
        for (int code : codes) p.men.push_back({code, int(random() % 64)});
        if (std::max(std::abs(p.king[0] % 8 - p.king[1] % 8),
                     std::abs(p.king[0] / 8 - p.king[1] / 8)) < 2)
            continue;
        // A FEN has no way to put two men on one square.
        uint64_t squares = uint64_t(1) << p.king[0] | uint64_t(1) << p.king[1];
        for (const man_t& m : p.men) squares |= uint64_t(1) << m.square;
        if (std::popcount(squares) != int(2 + p.men.size()) || checkers(p) > 2) continue;
        sample.push_back(p);
        placements.push_back(p);
        fens.push_back(fen_of(p));
        if (!legal(p)) continue;
        board_t board{};
        board_from_fen(board, fens.back().c_str());
        move_list_t list;
        list_legal_moves(list, board);
        for (int i = 0; i < list.size; i++) {
            undo_t undo;
            apply_move(board, list.move[i], undo);
            placements.push_back(placement_of(board));
            fens.push_back(fen_of(placements.back()));
            revert_move(board, list.move[i], undo);
        }
    }
    const std::vector<int> answers = generator_probe(TABLEBASE_FIVE_DIR, fens);
    ASSERT_EQ(answers.size(), fens.size());
    std::map<std::string, int> answer_of;
    for (size_t i = 0; i < fens.size(); i++) answer_of[fens[i]] = answers[i];
    auto probe_of = [&](const placement_t& p) { return answer_of.at(fen_of(p)); };
    int decided = 0;
    for (const placement_t& p : sample) {
        if (!legal(p)) {
            EXPECT_EQ(probe_of(p), BITBASE_UNKNOWN) << fen_of(p);
            continue;
        }
        expect_consistent(p, probe_of);
        if (::testing::Test::HasFatalFailure()) return;
        decided += probe_of(p) != 0;
    }
    // Not a sample of draws only: the ending's wins and losses are what the solver works for.
    EXPECT_GT(decided, samples / 4);

    // The library answers as the generator does, for the side to move a file leaves out from the
    // moves: one thread with a large cache, then eight at once with the smallest, each in an
    // order of its own over a share of the positions (a miss decodes a whole block).
    ASSERT_TRUE(bitbases_load(TABLEBASE_FIVE_DIR, int64_t(512) << 20));
    size_t differ = 0;
    for (size_t i = 0; i < fens.size(); i++) {
        differ += probe(placements[i]) != answers[i];
        if (differ == 1 && probe(placements[i]) != answers[i])
            ADD_FAILURE() << fens[i] << ": library " << probe(placements[i]) << ", generator "
                          << answers[i];
    }
    EXPECT_EQ(differ, 0u);
    ASSERT_TRUE(bitbases_load(TABLEBASE_FIVE_DIR, 0));
    const size_t share = std::min<size_t>(fens.size(), 20000);
    expect_threads_answer(placements, answers, share, 1);
    bitbases_load("/nonexistent/", 0);
}

#ifdef ZORVAN_TEST_SANITIZED
constexpr int FIVE_MEN_SAMPLES = 1000;
#else
constexpr int FIVE_MEN_SAMPLES = 20000;
#endif

// Without pawns: KNNNK, three like men, with only four-men endings below it.
TEST(TablebasesFiveMen, EveryValueFollowsFromItsChildren) {
    check_five_men_ending("KNNNK", FIVE_MEN_SAMPLES, 20270103);
}

// With a pawn: KNNPK, whose promotions reach four pawnless five-men endings.
TEST(TablebasesFiveMenPawn, EveryValueFollowsFromItsChildren) {
    check_five_men_ending("KNNPK", FIVE_MEN_SAMPLES, 20270104);
}

// The published longest win of a five-men ending the slow fixture solves as well, as the
// generator reports a file it keeps: its file holds one side to move, the other solved again.
TEST(TablebasesFiveMenPawn, LongestWinOfKbnknIsTheKnownOne) {
    const std::string dir = make_temp_dir("zorvan_tb5_");
    const std::string out = dir + "/report";
    const std::string command = std::string("\"") + MAKE_TABLEBASES + "\" \"" + TABLEBASE_FIVE_DIR +
                                "\" KBNKN > \"" + out + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream report(out);
    int longest = -1;
    for (std::string line; std::getline(report, line);)
        if (line.rfind("KBNKN ", 0) == 0) {
            ASSERT_NE(line.find(" kept "), std::string::npos) << line;
            const size_t at = line.find("longest win");
            ASSERT_NE(at, std::string::npos) << line;
            longest = std::atoi(line.c_str() + at + 11);
        }
    fs::remove_all(dir);
    EXPECT_EQ(longest, 213);
}

// A run that resumes keeps the five-men files that check out without reading them back, and
// solves again, in its place, one with a damaged block: here KRNNK's, which KNNPK's promotions
// lead to.
TEST(TablebasesFiveMenPawn, AResumedRunSolvesOnlyADamagedFileAgain) {
    const std::string dir = make_temp_dir("zorvan_tb5_") + "/";
    for (const fs::directory_entry& file : fs::directory_iterator(TABLEBASE_FIVE_DIR))
        if (file.path().extension() == ".ztb")
            fs::copy_file(file.path(), dir + file.path().filename().string());
    const std::string damaged = dir + "krnnk.ztb";
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekg(0, std::ios::end);
        const std::streamoff middle = file.tellg() / 2;
        char byte = 0;
        file.seekg(middle);
        file.read(&byte, 1);
        byte = char(byte ^ 0x40);
        file.seekp(middle);
        file.write(&byte, 1);
    }
    const std::string out = dir + "report";
    const std::string command = std::string("\"") + MAKE_TABLEBASES + "\" --threads 8 \"" + dir +
                                "\" KNNPK > \"" + out + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::map<std::string, std::string> reported;
    std::ifstream report(out);
    for (std::string line; std::getline(report, line);)
        reported[line.substr(0, line.find(' '))] = line;
    EXPECT_NE(reported["KQNNK"].find("kept, its blocks checked"), std::string::npos)
        << reported["KQNNK"];
    EXPECT_EQ(reported["KRNNK"].find("kept"), std::string::npos) << reported["KRNNK"];
    // Named, so read whole for its figures.
    EXPECT_NE(reported["KNNPK"].find(" plies  kept "), std::string::npos) << reported["KNNPK"];
    std::ifstream solved(damaged, std::ios::binary),
        original(std::string(TABLEBASE_FIVE_DIR) + "krnnk.ztb", std::ios::binary);
    EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(solved), {},
                           std::istreambuf_iterator<char>(original), {}));
    fs::remove_all(dir);
}

#endif

} // namespace
