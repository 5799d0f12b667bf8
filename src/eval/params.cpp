// The evaluation's option readers.
#include "eval/params.h"

#include "base/options.h"
#include "eval/cache.h"

int option_get_weight(const char* name) {
    // At 100 percent this gives (25600 + 50) / 100 = 256, which the scorers' division by 256
    // cancels exactly.
    return percent_to_weight(option_get_int_bounded(name, -4000, 4000));
}

void pawn_params_read() { eval_params.pawn_weight = option_get_weight("Pawn Structure"); }

void material_params_read() {
    eval_params.material_weight = option_get_weight("Material");
    // A plain number, not a percentage, so it skips the 1/256 conversion.
    eval_params.exchange_bonus = option_get_int_bounded("Zorvan Exchange Bonus", -1000, 1000);
}

void eval_params_read() {
    // Clearing before the new values are stored is enough, since no search runs meanwhile to
    // refill the cache.
    activity_cache_clear();
    eval_params.piece_weight = option_get_weight("Piece Activity");
    eval_params.king_weight = option_get_weight("King Safety");
    eval_params.passed_weight = option_get_weight("Passed Pawns");
    eval_params.lazy_enabled = option_get_bool("Zorvan Lazy Eval");
    eval_params.lazy_margin = option_get_int_bounded("Zorvan Lazy Eval Margin", -60000, 60000);
    eval_params.shelter_pattern = option_get_bool("Zorvan King Safety");
}
