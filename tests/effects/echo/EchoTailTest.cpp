// The Echo's tail length against a table: the length first described where it
// already reaches the floor, the loops that need longer, the minute's cap, and
// settings a host should never send.
#include "effects/echo/EchoTail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The engine's settings as the tail length takes them: linear gains of -6 dB.
echo_tail::Settings TailOf(float fb1, float fb2, float d1, float d2, int32_t rate,
                           int32_t channels = 1, bool linked = false, float balance = 0.5f) {
    const float gain = static_cast<float>(std::pow(10.0, double{0.05f} * -6.0));
    return {fb1, fb2, d1, d2, balance, gain, gain, channels, linked, rate};
}

struct TailCase {
    const char* name;
    echo_tail::Settings settings;
    int64_t samples;
};

void PrintTo(const TailCase& c, std::ostream* os) { *os << c.name; }

class EchoTailLength : public ::testing::TestWithParam<TailCase> {};

TEST_P(EchoTailLength, Samples) {
    const TailCase& c = GetParam();
    EXPECT_EQ(echo_tail::LengthSamples(c.settings), c.samples);
}

constexpr int32_t kMaxRate = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Lengths, EchoTailLength,
    ::testing::Values(
        // Where the repeats of the longer delay at the larger feedback already reach
        // the floor, the length stays: 11.63 repeats of 500 ms until 70 dB down.
        TailCase{"LinkedKeepsTheDescribedLength",
                 TailOf(0.5f, 0.25f, 500.0f, 250.0f, 44100, 2, true), 256369},
        TailCase{"MonoKeepsTheDescribedLength", TailOf(0.99f, 0.0f, 10.0f, 0.0f, 1000), 8018},
        // A loop that does not decay gets the minute.
        TailCase{"LosslessMono", TailOf(1.0f, 0.0f, 10.0f, 0.0f, 44100), 60 * 44100},
        TailCase{"LosslessLinkedSecondLine", TailOf(0.5f, 1.0f, 10.0f, 10.0f, 44100, 2, true),
                 60 * 44100},
        TailCase{"CrossFeedAboveOne", TailOf(0.9f, 0.9f, 10.0f, 10.0f, 44100, 2, false, 0.5f),
                 60 * 44100},
        TailCase{"NaNFeedback", TailOf(kNaN, kNaN, 500.0f, 500.0f, 44100), 60 * 44100},
        TailCase{"FeedbackJustBelowOne", TailOf(0.99999994f, 0.0f, 500.0f, 0.0f, 44100),
                 60 * 44100},
        TailCase{"EndlessGain",
                 {0.5f, 0.0f, 500.0f, 500.0f, 0.5f, kInf, kInf, 1, false, 44100},
                 60 * 44100},
        TailCase{"HugeRateCapped", TailOf(0.99f, 0.0f, 1000.0f, 0.0f, kMaxRate),
                 int64_t{60} * kMaxRate},
        // Without feedback each line still repeats once: the echo one delay on.
        TailCase{"NoFeedbackOneEcho", TailOf(0.0f, 0.0f, 500.0f, 500.0f, 44100), 22050},
        TailCase{"NoFeedbackStereoLongerDelay", TailOf(0.0f, 0.0f, 500.0f, 250.0f, 44100, 2),
                 22050},
        TailCase{"NoFeedbackSilentRepeats",
                 {0.0f, 0.0f, 500.0f, 500.0f, 0.5f, 0.0f, 0.0f, 2, false, 44100},
                 0},
        // -0.5: |0.5| x 0.5^8 is the last repeat above -60 dB, the ninth after the impulse.
        TailCase{"NegativeFeedbackDecaysByItsSize", TailOf(-0.5f, -0.1f, 500.0f, 500.0f, 44100),
                 9 * 22050},
        // A delay of 0 samples repeats after a full line (one second).
        TailCase{"ZeroDelayIsAFullLine", TailOf(0.5f, 0.0f, 0.0f, 0.0f, 44100), 9 * 44100},
        TailCase{"NoRate", TailOf(0.5f, 0.5f, 500.0f, 500.0f, 0), 0}),
    [](const ::testing::TestParamInfo<TailCase>& info) { return std::string(info.param.name); });

}   // namespace
