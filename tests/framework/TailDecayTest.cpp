// The pulse counts and the envelope the Echo and Reverb tails are measured by.
#include "framework/TailDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using tail_decay::LastPulseAbove;
using tail_decay::LastPulseOfTwoAbove;
using tail_decay::SamplesUntilBelow;

constexpr double kFloor = 1e-3;
constexpr double kCap = 1e6;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TailDecay, LastPulseAboveTheFloor) {
    // 0.5 x 0.5^8 = 0.00195 is the last above 1e-3: the ninth pulse, at 10 + 8 x 10.
    EXPECT_EQ(LastPulseAbove(0.5, 0.5, 10.0, 10.0, kFloor, kCap), 90.0);
    EXPECT_EQ(LastPulseAbove(0.5, -0.5, 10.0, 10.0, kFloor, kCap), 90.0);    // alternating signs
    EXPECT_EQ(LastPulseAbove(0.5, 0.0, 10.0, 10.0, kFloor, kCap), 10.0);     // a single pulse
    EXPECT_EQ(LastPulseAbove(kFloor, 0.5, 10.0, 10.0, kFloor, kCap), 0.0);   // none above
    EXPECT_EQ(LastPulseAbove(0.0, 1.0, 10.0, 10.0, kFloor, kCap), 0.0);      // nothing to repeat
    EXPECT_EQ(LastPulseAbove(1e-6, 1.0, 10.0, 10.0, kFloor, kCap), kCap);    // never decays
    EXPECT_EQ(LastPulseAbove(0.5, kNaN, 10.0, 10.0, kFloor, kCap), kCap);
    EXPECT_EQ(LastPulseAbove(0.5, 0.999999, 10.0, 10.0, kFloor, kCap), kCap);
}

TEST(TailDecay, TwoTrainsAddWhereTheyMeet) {
    // The second train starts on the first's third pulse (0.25): together 1.25 x 0.5^m,
    // above the floor one pulse longer than either alone.
    EXPECT_EQ(LastPulseOfTwoAbove(1.0, 1.0, 200.0, 0.5, 0.0, 100.0, kFloor, kCap), 1200.0);
    // Half a period apart they never meet: the later train's last pulse.
    EXPECT_EQ(LastPulseOfTwoAbove(1.0, 1.0, 250.0, 0.5, 0.0, 100.0, kFloor, kCap), 1150.0);
    EXPECT_EQ(LastPulseOfTwoAbove(1.0, 0.0, 200.0, 0.5, 0.0, 100.0, kFloor, kCap), 900.0);
    EXPECT_EQ(LastPulseOfTwoAbove(1.0, 1.0, 200.0, 1.0, 0.0, 100.0, kFloor, kCap), kCap);
}

// Never before the sum is at the floor, and within a sample and a half of it.
void ExpectJustAfter(double samples, double exact) {
    EXPECT_GE(samples, exact);
    EXPECT_LE(samples, exact + 1.5);
}

TEST(TailDecay, SamplesUntilASumOfDecaysIsBelow) {
    const double one[] = {1.0};
    const double rate[] = {std::log(10.0) / 100.0};   // 20 dB per 100 samples
    ExpectJustAfter(SamplesUntilBelow(one, rate, 1, kFloor, kCap), 300.0);
    // Two equal terms: 6 dB more to fall.
    const double two[] = {1.0, 1.0};
    const double rates[] = {rate[0], rate[0]};
    ExpectJustAfter(SamplesUntilBelow(two, rates, 2, kFloor, kCap), 100.0 * std::log10(2000.0));
    // The slower term decides.
    const double mixed[] = {rate[0], rate[0] / 10.0};
    ExpectJustAfter(SamplesUntilBelow(two, mixed, 2, kFloor, kCap), 3000.0);
    const double quiet[] = {kFloor};
    EXPECT_EQ(SamplesUntilBelow(quiet, rate, 1, kFloor, kCap), 0.0);
    const double still[] = {0.0};
    EXPECT_EQ(SamplesUntilBelow(one, still, 1, kFloor, kCap), kCap);
    EXPECT_EQ(SamplesUntilBelow(one, rate, 1, kFloor, 200.0), 200.0);
}

}   // namespace
