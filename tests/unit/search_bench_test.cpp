#include <gtest/gtest.h>

#include <cstdint>

#include "base/options.h"
#include "bitbases/bitbases.h"
#include "board/board.h"
#include "book/book.h"
#include "eval/eval.h"
#include "search/bench_positions.h"
#include "search/driver.h"
#include "search/hooks.h"
#include "search/thread.h"
#include "search/tt.h"
#include "shell/report.h"
#include "shell/uci.h"

namespace {

// The bench positions searched as the bench tool searches them (one thread, a cleared 16 MB
// table before each position, no book, no bitbases, fresh evaluation caches), only shallower.
// The total node count is a signature of the search, move generation and evaluation together.
// A change that moves it is a change of behaviour, not a refactoring: its commit must say why,
// and give the new count here and the bench tool's new signature.
constexpr int SIGNATURE_DEPTH = 6;
constexpr int64_t SIGNATURE_NODES = 531320;

TEST(SearchBench, NodeCountOfTheBenchPositions) {
    board_tables_init();
    option_init();
    option_set("OwnBook", "false");
    option_set("Hash", "16");
    option_set("MultiPV", "1");
    // Other suites may have sized the shared table otherwise, or not at all.
    if (tt.entries == nullptr) tt_init(tt);
    if (tt.entries != nullptr && tt.mask != tt_entry_count(16) - 1) tt_free(tt);
    if (tt.entries == nullptr) tt_alloc(tt);
    book_refresh(); // "OwnBook" false: closes a book another suite may have left open
    eval_init();
    eval_caches_clear();
    bitbases_available.store(false);
    const search_hooks_t hooks = search_hooks;
    search_hooks = search_hooks_quiet;

    int64_t total = 0;
    for (int i = 0; i < BENCH_COUNT; i++)
        total += search_bench_position(BENCH_POSITIONS[i], SIGNATURE_DEPTH);
    search_hooks = hooks;
    option_init();
    EXPECT_EQ(total, SIGNATURE_NODES);
}

} // namespace
