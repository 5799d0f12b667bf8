/*
 * Holds the engine's settings as text in one static table and gives access to them by name.
 * option_init fills each value with a heap copy of its default and has to run before the first
 * read, since the values start out null. option_set then swaps in new text. The typed readers all
 * go through option_get and parse the text again on each call, so a change shows at the next read.
 */
#include "base/options.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/util.h"

// clang-format off
static uci_option_t option_table[] = {
    {"Hash", true, "16", "spin", "min 4 max 1024", nullptr},
    {"Search Time", true, "0", "spin", "min 0 max 3600", nullptr},
    {"Search Depth", true, "0", "spin", "min 0 max 20", nullptr},
    {"Ponder", true, "false", "check", "", nullptr},
    {"OwnBook", true, "true", "check", "", nullptr},
    {"BookFile", true, "performance.bin", "string", "", nullptr},
    {"Bitbases Path", true, "c:/egbb/", "string", "", nullptr},
    {"Bitbases Cache Size", true, "16", "spin", "min 16 max 1024", nullptr},
    {"MultiPV", true, "1", "spin", "min 1 max 10", nullptr},
    {"NullMove Pruning", true, "Always", "combo", "var Always var Fail High var Never", nullptr},
    {"NullMove Reduction", true, "3", "spin", "min 1 max 4", nullptr},
    {"Verification Search", true, "Always", "combo", "var Always var Endgame var Never", nullptr},
    {"Verification Reduction", true, "5", "spin", "min 1 max 6", nullptr},
    {"History Pruning", true, "true", "check", "", nullptr},
    {"History Threshold", true, "70", "spin", "min 0 max 100", nullptr},
    {"Futility Pruning", true, "true", "check", "", nullptr},
    {"Futility Margin", true, "100", "spin", "min 0 max 500", nullptr},
    {"Extended Futility Margin", true, "200", "spin", "min 0 max 900", nullptr},
    {"Delta Pruning", true, "true", "check", "", nullptr},
    {"Delta Margin", true, "50", "spin", "min 0 max 500", nullptr},
    {"Quiescence Check Plies", true, "1", "spin", "min 0 max 2", nullptr},
    {"Material", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"Piece Square Activity", true, "100", "spin", "min 0 max 400", nullptr},
    {"King Safety", true, "100", "spin", "min 0 max 400", nullptr},
    {"Pawn Structure", true, "100", "spin", "min 0 max 400", nullptr},
    {"Passed Pawns", true, "100", "spin", "min 0 max 400", nullptr},
    {"Zorvan Lazy Eval", true, "true", "check", "", nullptr},
    {"Zorvan Lazy Eval Margin", true, "200", "spin", "min 0 max 900", nullptr},
    {"Zorvan Exchange Bonus", false, "20", "spin", "min 0 max 100", nullptr},
    {"Zorvan King Safety", true, "false", "check", "", nullptr},
    {"Zorvan King Safety Margin", true, "1700", "spin", "min 500 max 3000", nullptr},
    {"Zorvan Extended History Pruning", true, "false", "check", "", nullptr},
    {"Zorvan History Threshold", false, "40", "spin", "min 0 max 100", nullptr},
    {"Move Overhead", true, "0", "spin", "min 0 max 5000", nullptr},
    {"Clear Hash", true, "", "button", "", nullptr},
    {"UCI_Chess960", true, "false", "check", "", nullptr},
    {"UCI_LimitStrength", true, "false", "check", "", nullptr},
    // The Elo range is the strength levels' own (search/strength.h); full strength by default.
    {"UCI_Elo", true, "2100", "spin", "min 1000 max 2100", nullptr},
    {"Skill Level", true, "20", "spin", "min 0 max 20", nullptr},
    {nullptr, false, nullptr, nullptr, nullptr, nullptr},
};
// clang-format on

static char* text_copy(const char* text) {
    // The extra byte is for the terminator: "16" takes three bytes. my_malloc does not return on
    // failure, so the copy needs no null test. The caller owns it.
    size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(my_malloc(size));
    std::memcpy(copy, text, size);
    return copy;
}

// A repeated call puts every setting back to its default and frees the text it held, so pointers
// obtained from option_get before it are no longer valid.
void option_init() {
    for (uci_option_t* option = option_table; option->name != nullptr; option++) {
        if (option->value != nullptr) memory_free(option->value);
        option->value = text_copy(option->default_value);
    }
}

// UCI option names are case-insensitive.
uci_option_t* option_find(const char* name) {
    // The whole name must match: "hash" finds "Hash", but "Futility" does not find "Futility
    // Pruning". The entry with the null name ends the walk.
    for (uci_option_t* option = option_table; option->name != nullptr; option++) {
        if (text_equal_nocase(option->name, name)) return option;
    }
    return nullptr;
}

// False means only that the name is unknown. Neither type nor range is looked at, so "Hash"
// accepts "9999".
bool option_set(const char* name, const char* value) {
    uci_option_t* option = option_find(name);
    if (option == nullptr) return false;
    // Copied before the old text is freed, because value may point to that very text.
    char* copy = text_copy(value);
    memory_free(option->value);
    option->value = copy;
    return true;
}

// The table keeps ownership of the text, which lasts until the option is next set or the table is
// initialised again. An unknown name ends the program.
const char* option_get(const char* name) {
    uci_option_t* option = option_find(name);
    if (option == nullptr) fatal_error("option_get(): unknown option \"%s\"\n", name);
    return option->value;
}

// Text that does not start with a number reads as 0, and "12x" reads as 12.
int option_get_int(const char* name) {
    // Values are stored unchecked, so an out-of-range number must not overflow the int.
    long long value = std::strtoll(option_get(name), nullptr, 10);
    // With a 32-bit int, "3000000000" comes back as 2147483647.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

// Expects low <= high. With 0..3600, a stored "5000" gives 3600 and "-5" gives 0.
int option_get_int_bounded(const char* name, int low, int high) {
    const int value = option_get_int(name);
    return value < low ? low : value > high ? high : value;
}

// Any text other than these three words, in whatever case, counts as false, "on" included.
bool option_get_bool(const char* name) {
    const char* value = option_get(name);
    return text_equal_nocase(value, "true") || text_equal_nocase(value, "yes") ||
           text_equal_nocase(value, "1");
}

// This is the live table, so later changes show through the pointer.
const uci_option_t* option_list() { return option_table; }
