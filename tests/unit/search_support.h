// Shared by the search tests that call the searches below the root directly.
#pragma once

#include "board/board.h"
#include "board/legal.h"
#include "search/driver.h"
#include "search/search.h"
#include "search/thread.h"
#include "search/tt.h"

// Thread 0 as a search start leaves it, on the position of the FEN: cleared records and table,
// a new table date, the parameters from the options, then the thread's own preparation.
inline void search_test_prepare(const char* fen) {
    static board_t position;
    search_clear();
    tt_clear(tt);
    tt_new_search(tt);
    search_params_read();
    board_from_fen(position, fen);
    list_legal_moves(root_moves, position);
    root_position = &position;
    search_thread_prepare(0);
}
