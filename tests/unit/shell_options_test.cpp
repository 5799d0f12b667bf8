/*
 * Checks the option table and the text helpers under it: comparison without case, and integer
 * reading that never fails. Values go in as text through option_set and are interpreted only when
 * read, so one stored text can be fetched as a string, an integer or a boolean. The table outlives
 * a single test, so the fixture restores the defaults around each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/options.h"
#include "base/util.h"

TEST(ShellUtil, TextEqualNocase) {
    EXPECT_TRUE(text_equal_nocase("Hash", "hash"));
    EXPECT_TRUE(text_equal_nocase("", ""));
    EXPECT_FALSE(text_equal_nocase("Hash", "Hash "));
    EXPECT_FALSE(text_equal_nocase("Hash ", "Hash"));
    EXPECT_FALSE(text_equal_nocase("Hash", "Has"));
}

// Reading stops at the first character that is no digit, gives 0 when no digits lead, and
// saturates at the 64-bit limits.
TEST(ShellUtil, ReadInt64) {
    struct {
        const char* text;
        int64_t value;
    } cases[] = {{"-5", -5},
                 {"12abc", 12},
                 {"abc", 0},
                 {"", 0},
                 {"+7", 7},
                 {"9223372036854775807", INT64_MAX},
                 {"99999999999999999999", INT64_MAX},
                 {"-99999999999999999999", INT64_MIN}};
    for (const auto& c : cases) EXPECT_EQ(read_int64(c.text), c.value) << c.text;
}

class ShellOptions : public ::testing::Test {
  protected:
    // Without this reset, the empty "Hash" left by one test would break the later check for 16.
    void SetUp() override { option_init(); }
    void TearDown() override { option_init(); }
};

TEST_F(ShellOptions, DefaultsAndIntegerReading) {
    EXPECT_EQ(option_get_int("Hash"), 16);
    EXPECT_EQ(option_get_int("Zorvan King Safety Margin"), 1700);
    EXPECT_STREQ(option_get("BookFile"), "performance.bin");
    EXPECT_STREQ(option_get("NullMove Pruning"), "Always");

    struct {
        const char* value;
        int expected;
    } cases[] = {{"64", 64}, {"abc", 0}, {"12mb", 12}, {"-3", -3}, {"99999999999", INT32_MAX},
                 {"", 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(option_set("hash", c.value));
        EXPECT_EQ(option_get_int("Hash"), c.expected) << c.value;
        EXPECT_STREQ(option_get("HASH"), c.value); // stored unchanged
    }
}

TEST_F(ShellOptions, BooleanReading) {
    struct {
        const char* value;
        bool expected;
    } cases[] = {{"true", true}, {"TRUE", true},   {"yes", true}, {"YES", true},
                 {"1", true},    {"false", false}, {"no", false}, {"0", false},
                 {"on", false},  {"true ", false}, {"", false}};
    for (const auto& c : cases) {
        ASSERT_TRUE(option_set("OwnBook", c.value));
        EXPECT_EQ(option_get_bool("OwnBook"), c.expected) << '"' << c.value << '"';
    }
}

TEST_F(ShellOptions, UnknownNamesChangeNothing) {
    EXPECT_FALSE(option_set("No Such Option", "1"));
    EXPECT_FALSE(option_set("Hash ", "1"));
    EXPECT_EQ(option_find("MultiPV "), nullptr);
    EXPECT_EQ(option_get_int("Hash"), 16);
    // Fatal on null, because the next line dereferences the result.
    ASSERT_NE(option_find("zorvan exchange bonus"), nullptr);
    EXPECT_FALSE(option_find("Zorvan Exchange Bonus")->declared);
}

TEST_F(ShellOptions, UnknownNameIsFatalForTheProgramsOwnReaders) {
    // The call exits the process, so EXPECT_EXIT runs it in a child and matches its stderr.
    EXPECT_EXIT(option_get("Nope"), ::testing::ExitedWithCode(1),
                "option_get\\(\\): unknown option \"Nope\"");
}
