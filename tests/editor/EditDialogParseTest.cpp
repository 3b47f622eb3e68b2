// What the value-entry dialog makes of the text typed into it.
#include "editor/EditDialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

constexpr float kUntouched = -77.0f;

struct ParseCase {
    const char* text;
    bool parsed;
    float value;   // expected when parsed
};

class ParseEntered : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseEntered, TakesALeadingFiniteNumberOrLeavesTheValue) {
    const ParseCase& c = GetParam();
    float value = kUntouched;
    EXPECT_EQ(ParseEnteredNumber(c.text, std::strlen(c.text), &value), c.parsed) << c.text;
    EXPECT_FLOAT_EQ(value, c.parsed ? c.value : kUntouched) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseEntered,
    ::testing::Values(ParseCase{"12,5", true, 12.5f}, ParseCase{"12.5", true, 12.5f},
                      ParseCase{"25 %", true, 25.0f}, ParseCase{"500 ms", true, 500.0f},
                      ParseCase{"  -3,12 dB", true, -3.12f}, ParseCase{"+7", true, 7.0f},
                      ParseCase{".5", true, 0.5f}, ParseCase{"1e3", true, 1000.0f},
                      ParseCase{"1e-50", true, 0.0f},   // underflows to zero, finite
                      ParseCase{"1,5,5", true, 1.5f},   // only the first comma is a point
                      ParseCase{"abc", false, 0.0f}, ParseCase{"", false, 0.0f},
                      ParseCase{" ms 5", false, 0.0f}, ParseCase{"--5", false, 0.0f},
                      ParseCase{"-", false, 0.0f},
                      // Not finite: refused like text that is no number.
                      ParseCase{"nan", false, 0.0f}, ParseCase{"inf", false, 0.0f},
                      ParseCase{"-infinity", false, 0.0f}, ParseCase{"1e999", false, 0.0f},
                      ParseCase{"1e39", false, 0.0f}));   // beyond float

TEST(ParseEnteredBound, ReadsNoFurtherThanTheLengthItIsGiven) {
    const char unterminated[3] = {'4', '2', '7'};
    float value = kUntouched;
    EXPECT_TRUE(ParseEnteredNumber(unterminated, 2, &value));
    EXPECT_FLOAT_EQ(value, 42.0f);

    // A field full to its limit with digits: parsed from the bounded copy, no overrun.
    const std::string digits(400, '9');
    value = kUntouched;
    EXPECT_FALSE(ParseEnteredNumber(digits.c_str(), digits.size(), &value));
    EXPECT_FLOAT_EQ(value, kUntouched);
    const std::string shortNumber = "3" + std::string(400, ' ');
    EXPECT_TRUE(ParseEnteredNumber(shortNumber.c_str(), shortNumber.size(), &value));
    EXPECT_FLOAT_EQ(value, 3.0f);
    EXPECT_FALSE(ParseEnteredNumber(nullptr, 5, &value));
}

}   // namespace
