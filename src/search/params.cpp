#include <algorithm>
#include <cstdint>

#include "base/options.h"
#include "base/util.h"
#include "search/picker.h"
#include "search/search.h"
#include "search/thread.h"

// One copy for all threads: thread 0 fills it before the workers are released, and nothing
// writes it while a search runs.
search_params_t search_params;

namespace {

// The options are stored unchecked. Past these bounds a parameter changes nothing more: depths
// never exceed DEPTH_MAX, values stay within VALUE_MATE, history ratios within 16384 and a
// quiescence line within HEIGHT_MAX plies. Saturating there keeps the node arithmetic from
// overflowing. Two bounds do change behaviour: a negative reduction would let null moves and
// verifications search deeper than their node without end, and a margin below
// FUTILITY_MARGIN_MIN could make a futility value that no longer fits the table once it is made
// relative to the node.
constexpr int REDUCTION_MAX = DEPTH_MAX + 1;
constexpr int MARGIN_MAX = 2 * VALUE_MATE;
constexpr int FUTILITY_MARGIN_MIN = -2000;
constexpr int THRESHOLD_LIMIT = 4 * HISTORY_RATIO_MAX;
constexpr int QUIESCENCE_CHECK_PLIES_MAX = 2;

} // namespace

void null_mode_from_text(const char* text, bool& enabled, bool& fail_high_only) {
    enabled = !text_equal_nocase(text, "Never");
    fail_high_only = !text_equal_nocase(text, "Always") && enabled;
}

void verification_mode_from_text(const char* text, bool& enabled, bool& endgame_only) {
    enabled = !text_equal_nocase(text, "Never");
    endgame_only = !text_equal_nocase(text, "Always") && enabled;
}

int history_threshold_from_percent(int percent) {
    // Wide arithmetic: the percentage is not range-checked here.
    int64_t threshold = (static_cast<int64_t>(percent) * HISTORY_RATIO_MAX + 50) / 100;
    return static_cast<int>(std::clamp<int64_t>(threshold, -THRESHOLD_LIMIT, THRESHOLD_LIMIT));
}

void search_params_read() {
    search_params_t& p = search_params;
    null_mode_from_text(option_get("NullMove Pruning"), p.null_enabled, p.null_fail_high_only);
    p.null_reduction = option_get_int_bounded("NullMove Reduction", 0, REDUCTION_MAX);
    verification_mode_from_text(option_get("Verification Search"), p.verification_enabled,
                                p.verification_endgame_only);
    p.verification_reduction = option_get_int_bounded("Verification Reduction", 0, REDUCTION_MAX);
    p.history_pruning = option_get_bool("History Pruning");
    p.history_threshold = history_threshold_from_percent(option_get_int("History Threshold"));
    p.futility_pruning = option_get_bool("Futility Pruning");
    p.futility_margin = option_get_int_bounded("Futility Margin", FUTILITY_MARGIN_MIN, MARGIN_MAX);
    p.extended_futility_margin =
        option_get_int_bounded("Extended Futility Margin", FUTILITY_MARGIN_MIN, MARGIN_MAX);
    p.delta_pruning = option_get_bool("Delta Pruning");
    p.delta_margin = option_get_int_bounded("Delta Margin", -MARGIN_MAX, MARGIN_MAX);
    // Above its declared maximum the quiet checks soon run at every quiescence ply: a first
    // iteration can then take minutes, and "stop" cannot end a search before that.
    p.quiescence_check_plies =
        option_get_int_bounded("Quiescence Check Plies", -HEIGHT_MAX, QUIESCENCE_CHECK_PLIES_MAX);
}
