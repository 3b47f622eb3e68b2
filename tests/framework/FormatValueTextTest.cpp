/*
 * Checks how a float becomes a short text of at most eight characters, with surplus decimals cut
 * off. The cases cover the text itself, the values that are refused, and the limit set by the
 * caller's buffer size. Buffers start with known content, so a stray write shows up as a changed
 * byte.
 */
#include "framework/FormatValueText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

struct TextCase {
    float value;
    const char* text;
};

class FormatValueTextCases : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatValueTextCases, WritesEightTruncatedCharacters) {
    char buffer[32];
    std::memset(buffer, '#', sizeof buffer);
    FormatValueText(GetParam().value, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, GetParam().text);
    for (size_t i = std::strlen(GetParam().text) + 1; i < sizeof buffer; ++i)
        ASSERT_EQ(buffer[i], '#') << "byte " << i << " written past the zero";
}

// The float nearest 0.7 is slightly below it, so cutting gives 0.699999. Likewise 999999.9f is
// stored as 999999.875 and becomes 999999.8.
INSTANTIATE_TEST_SUITE_P(
    Values, FormatValueTextCases,
    ::testing::Values(TextCase{0.5f, "0.500000"}, TextCase{-6.0f, "-6.00000"},
                      TextCase{12.5f, "12.50000"}, TextCase{1234567.0f, "1234567."},
                      TextCase{0.7f, "0.699999"},   // truncated, not rounded
                      TextCase{0.0f, "0.000000"}, TextCase{50.0f, "50.00000"},
                      TextCase{-0.25f, "-0.25000"}, TextCase{999999.9f, "999999.8"},
                      TextCase{-123456.0f, "-123456."},
                      // too wide for a point: every digit kept, no point
                      TextCase{12345678.0f, "12345678"}, TextCase{-1234567.0f, "-1234567"},
                      TextCase{10000000.0f, "10000000"}, TextCase{-1000000.0f, "-1000000"}));

class FormatValueTextRefused : public ::testing::TestWithParam<float> {};

TEST_P(FormatValueTextRefused, LeavesTheBufferAsItWas) {
    char buffer[16] = "unchanged";
    FormatValueText(GetParam(), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "unchanged");
}

// 1e8 needs nine digits, and -1e7 needs a sign and eight digits; neither fits in eight characters,
// and dropping digits would show a wrong number.
INSTANTIATE_TEST_SUITE_P(Values, FormatValueTextRefused,
                         ::testing::Values(1e8f, -1e7f, 3e9f,
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity(),
                                           std::numeric_limits<float>::quiet_NaN()));

TEST(FormatValueText, NeverWritesMoreThanTheCallerSize) {
    for (int32_t size = 0; size <= 10; ++size) {
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        FormatValueText(-6.0f, buffer, size);
        // One byte is kept for the terminating zero: size 4 gives "-6.", and size 9 is the first
        // that holds the whole text.
        const std::string expected = std::string("-6.00000").substr(0, size > 0 ? size - 1 : 0);
        // With size 0 not even a terminating zero is written, so the buffer cannot be read as a
        // string.
        if (size > 0) {
            EXPECT_EQ(std::string(buffer), expected) << "size " << size;
        }
        for (int32_t i = size; i < 16; ++i)
            ASSERT_EQ(buffer[i], '#') << "size " << size << ": byte " << i << " overwritten";
    }
}

// There is nothing to compare; the test passes when the call returns.
TEST(FormatValueText, NullBufferIsIgnored) { FormatValueText(1.0f, nullptr, 8); }

}   // namespace
