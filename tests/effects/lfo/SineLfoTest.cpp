// The sine oscillator against the sine itself, and the SSE2 pair against two
// oscillators stepped one by one: the same offsets for every scale, phase and
// run length, and the same state after, so a block split changes nothing.
#include "effects/lfo/SineLfo.h"
#include "effects/lfo/SineLfoPair.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// The first Step after this returns sin(phase + 2 * omega), not the sine of the phase itself:
// Restart puts the oscillator's two running values in place first.
SineLfo Started(double phase, double omega) {
    SineLfo lfo;
    lfo.SetOmega(omega);
    lfo.Restart(phase, omega);
    return lfo;
}

TEST(SineLfo, FollowsTheSineFromItsPhase) {
    const double omega = 6.2831855 * 3.0 / 44100.0;
    for (double phase : {0.0, 1.0, -2.5}) {
        SineLfo lfo = Started(phase, omega);
        // The 20000 steps turn through about 8.5 radians, more than one full cycle, so an error
        // that builds up in the running state has time to show against the bound of 1e-9.
        for (int32_t n = 0; n < 20000; ++n)
            ASSERT_NEAR(lfo.Step(), std::sin(phase + (n + 2) * omega), 1e-9) << n;
    }
}

TEST(SineLfo, StandsStillWithoutARate) {
    EXPECT_EQ(SineLfo::Omega(6.2831855 * 5.0, 0), 0.0);
    SineLfo lfo = Started(0.75, SineLfo::Omega(6.2831855 * 5.0, 0));
    for (int32_t n = 0; n < 100; ++n)
        ASSERT_EQ(lfo.Step(), std::sin(0.75));
}

struct PairCase {
    const char* name;
    double phaseA;
    double phaseB;
    double omega;
    double scale;
    std::vector<int32_t> runs;   // steps between one store of the pair and the next
};

class SineLfoPairSplit : public ::testing::TestWithParam<PairCase> {};

TEST_P(SineLfoPairSplit, GivesWhatTwoOscillatorsGiveOneByOne) {
    const PairCase& c = GetParam();
    SineLfo a = Started(c.phaseA, c.omega), b = Started(c.phaseB, c.omega);
    SineLfo plainA = a, plainB = b;
    for (int32_t run : c.runs) {
        // A new pair is loaded from a and b for each run, so what Store wrote is what the next run
        // continues from.
        SineLfoPair pair(a, b);
        for (int32_t j = 0; j < run; ++j) {
            int32_t offsetA = 0, offsetB = 0;
            pair.Step(c.scale, offsetA, offsetB);
            // The cast cuts toward zero: at scale 100 a sine of 0.999 gives 99 and -0.999 gives
            // -99, and the pair must cut the same way.
            ASSERT_EQ(offsetA, static_cast<int32_t>(plainA.Step() * c.scale));
            ASSERT_EQ(offsetB, static_cast<int32_t>(plainB.Step() * c.scale));
        }
        pair.Store(a, b);
        for (const auto& [lfo, plain] : {std::pair{&a, &plainA}, std::pair{&b, &plainB}}) {
            ASSERT_EQ(lfo->y1, plain->y1);
            ASSERT_EQ(lfo->y2, plain->y2);
        }
    }
    EXPECT_EQ(a.phaseOffset, c.phaseA);
    EXPECT_EQ(b.phaseOffset, c.phaseB);
}

// FastAndWide moves about half a turn per step, and its scale of 2^24 makes the whole-number
// offsets show a difference of about 6e-8 in the sine.
INSTANTIATE_TEST_SUITE_P(
    Runs, SineLfoPairSplit,
    ::testing::Values(
        PairCase{"OnePass", 0.0, 1.5707964, 6.2831855 * 0.2 / 48000.0, 2026.0, {64}},
        PairCase{"SingleSteps", 0.3, 4.0, 6.2831855 * 25.0 / 8000.0, 100.0,
                 std::vector<int32_t>(300, 1)},
        PairCase{"Uneven", -1.0, 2.0, 6.2831855 * 7.0 / 44100.0, 1000.0, {1, 63, 64, 65, 2, 700}},
        PairCase{"FastAndWide", 0.0, 3.1415927, 6.2831855 * 0.5, 16777216.0, {5, 64, 31}},
        PairCase{"Still", 0.7, -0.7, 0.0, 500.0, {10, 10}}),
    [](const auto& info) { return std::string(info.param.name); });

}   // namespace
