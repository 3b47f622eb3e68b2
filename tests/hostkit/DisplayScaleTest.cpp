// The display-unit rule every host and the editor show values with.
#include "CommonCorvandelworks.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    const char* unit;
    double rate;
    double factor;
};

TEST(DisplayScale, FactorPerUnitExactAndCaseSensitive) {
    const ScaleCase cases[] = {
        {"%", 48000.0, 100.0},
        {"Hz", 44100.0, 44100.0},
        {"HZ", 96000.0, 96000.0},
        {"kHz", 44100.0, 44100.0 * 0.001},
        {"KHZ", 48000.0, 48000.0 * 0.001},
        {"Hz", 0.0, 0.0},   // no rate yet: nothing to show
        {"kHz", 0.0, 0.0},
        // Anything else, near misses too, is shown as stored.
        {"Hz ", 44100.0, 1.0},
        {"hz", 44100.0, 1.0},
        {"KHz", 44100.0, 1.0},
        {"khz", 44100.0, 1.0},
        {"H", 44100.0, 1.0},
        {"kH", 44100.0, 1.0},
        {"kHzz", 44100.0, 1.0},
        {" %", 44100.0, 1.0},
        {"%%", 44100.0, 1.0},
        {"ms", 44100.0, 1.0},
        {"dB", 44100.0, 1.0},
        {"", 44100.0, 1.0},
        {nullptr, 44100.0, 1.0},
    };
    for (const ScaleCase& c : cases)
        EXPECT_EQ(VcDisplayScale(c.unit, c.rate), c.factor)
            << (c.unit ? c.unit : "(null)") << " at " << c.rate;
}

}   // namespace
