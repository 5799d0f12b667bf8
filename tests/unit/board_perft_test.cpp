// Exact perft counts over every position of tests/data/perft.epd, through the generation and
// legality path the search uses. Each position runs to the deepest listed depth whose count
// fits a node budget, so the suite stays short; the number of positions is checked, so a
// truncated file cannot pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "board/attack.h"
#include "board/board.h"
#include "board/legal.h"
#include "board/move.h"
#include "board/perft.h"

#include "test_support.h"

namespace {

constexpr int PERFT_POSITIONS = 131;

#if defined(ZORVAN_TEST_SANITIZED)
constexpr uint64_t DEFAULT_BUDGET = 200000; // instrumented builds run many times slower
#else
constexpr uint64_t DEFAULT_BUDGET = 4000000; // some 86 million nodes in all
#endif

uint64_t node_budget() {
    // ZORVAN_PERFT_BUDGET raises (or lowers) the leaves allowed per position.
    const char* text = std::getenv("ZORVAN_PERFT_BUDGET");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : DEFAULT_BUDGET;
}

TEST(BoardPerft, Suite) {
    board_tables_init();
    std::ifstream in(TEST_DATA_DIR "/perft.epd");
    ASSERT_TRUE(in.good());
    const uint64_t budget = node_budget();
    auto board = std::make_unique<board_t>();
    std::string line;
    int positions = 0;
    uint64_t total = 0;
    while (std::getline(in, line)) {
        size_t semicolon = line.find(';');
        if (semicolon == std::string::npos) continue;
        std::string fen = line.substr(0, semicolon);
        board_from_fen(*board, fen.c_str());
        positions++;
        // The deepest listed depth within the budget; depth 1 always runs.
        int depth = 0;
        uint64_t expected = 0;
        std::istringstream fields(line.substr(semicolon));
        std::string field;
        while (std::getline(fields, field, ';')) {
            int d = 0;
            unsigned long long n = 0;
            if (std::sscanf(field.c_str(), "D%d %llu", &d, &n) != 2) continue;
            if (depth == 0 || n <= budget) {
                depth = d;
                expected = n;
            }
        }
        ASSERT_GT(depth, 0) << line;
        EXPECT_EQ(board_perft(*board, depth), expected) << fen << " depth " << depth;
        total += expected;
    }
    EXPECT_EQ(positions, PERFT_POSITIONS);
    RecordProperty("perft_nodes", std::to_string(total));
}

} // namespace
