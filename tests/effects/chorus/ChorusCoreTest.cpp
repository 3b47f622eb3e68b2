// The Chorus core run one sample per call must give, bit for bit, what it
// gives over any other split: in the outputs and in the oscillators it
// carries on, mono and stereo, in place and through outputs of their own.
// Splits cross the line's end inside a block and the oscillators' passes.
#include "effects/chorus/ChorusCore.h"
#include "effects/chorus/ChorusMapping.h"

#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kLength = 9000;   // past the 4096-sample line twice

struct CoreCase {
    const char* name;
    bool stereo;
    bool inPlace;
    float delayMs;
    float width;
    float feedback;
    float balance;
    float mix;
    float spread;
};

void PrintTo(const CoreCase& c, std::ostream* os) { *os << c.name; }

struct Rendered {
    std::vector<float> left, right;
    SineLfo lfo[3];
};

ChorusCore MakeCore(const CoreCase& c) {
    ChorusCore core;
    EXPECT_TRUE(core.Prepare());
    core.SetDelaySamples(ChorusDelaySamples(kRate, c.delayMs));
    const ChorusFeedbackGains gains = ChorusFeedback(c.feedback, c.balance);
    core.SetFeedbackGains(gains.modulated, gains.fixed);
    core.SetTapGain(0.5f);
    core.SetMix(c.mix);
    core.SetSpread(c.spread);
    core.SetWidth(c.width);
    const double omega = SineLfo::Omega(3.0 * 6.2831855f, kRate);
    const double phases[3] = {0.0, 2.1, 4.4};
    for (int32_t k = 0; k < 3; ++k) {
        core.Lfo(k).SetOmega(omega);
        core.Lfo(k).Restart(phases[k], omega);
    }
    return core;
}

// The outputs after `blocks` (the last size repeats). The dry signal is what
// the outputs hold: the input in place, other noise through outputs of their own.
Rendered RunCore(const CoreCase& c, const std::vector<int32_t>& blocks) {
    ChorusCore core = MakeCore(c);
    std::vector<float> inL = hosted::Noise(kLength, 1u), inR = hosted::Noise(kLength, 2u);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), 1e-40f};
    for (size_t i = 500; i < inL.size(); i += 1999)
        inL[i] = odd[(i / 1999) % 3];   // enter the line as 0
    Rendered out{c.inPlace ? inL : hosted::Noise(kLength, 3u),
                 c.inPlace ? inR : hosted::Noise(kLength, 4u),
                 {}};
    size_t b = 0;
    for (int32_t done = 0; done < kLength;) {
        const int32_t n = std::min(blocks[std::min(b++, blocks.size() - 1)], kLength - done);
        const float* sourceL = c.inPlace ? out.left.data() : inL.data();
        const float* sourceR = c.inPlace ? out.right.data() : inR.data();
        core.Render(sourceL + done, c.stereo ? sourceR + done : nullptr, out.left.data() + done,
                    c.stereo ? out.right.data() + done : nullptr, n);
        done += n;
    }
    for (int32_t k = 0; k < 3; ++k)
        out.lfo[k] = core.Lfo(k);
    return out;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class ChorusCoreSplit : public ::testing::TestWithParam<CoreCase> {};

TEST_P(ChorusCoreSplit, AnySplitGivesTheOneSampleCallsBitForBit) {
    const CoreCase& c = GetParam();
    const Rendered expected = RunCore(c, {1});
    for (const std::vector<int32_t>& blocks : {std::vector<int32_t>{kLength},
                                               {7},
                                               {16},
                                               {17},
                                               {333},
                                               {1, 7, 16, 17, 333, 4095, 4096, 63, 65}}) {
        SCOPED_TRACE("first block " + std::to_string(blocks[0]) + " of " +
                     std::to_string(blocks.size()));
        const Rendered actual = RunCore(c, blocks);
        EXPECT_TRUE(SameBits(actual.left, expected.left));
        EXPECT_TRUE(SameBits(actual.right, expected.right));
        for (int32_t k = 0; k < 3; ++k) {
            EXPECT_EQ(actual.lfo[k].y1, expected.lfo[k].y1) << "lfo " << k;
            EXPECT_EQ(actual.lfo[k].y2, expected.lfo[k].y2) << "lfo " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChorusCoreSplit,
    ::testing::Values(
        CoreCase{"StereoInPlace", true, true, 3.0f, 1.0f, 0.75f, 0.75f, 1.0f, 1.0f},
        CoreCase{"StereoSeparate", true, false, 3.0f, 1.0f, 0.75f, 0.75f, 0.5f, 0.3f},
        CoreCase{"MonoInPlace", false, true, 3.0f, 1.0f, 0.9f, 0.2f, 1.0f, 1.0f},
        CoreCase{"MonoSeparate", false, false, 40.0f, 0.5f, 0.5f, 0.5f, 0.7f, 1.0f},
        // The shortest delay: the taps read a few samples behind the write.
        CoreCase{"StereoShortestDelay", true, true, 0.1f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f},
        // The longest: the tap sits just ahead of the write position in the line.
        CoreCase{"StereoLongestDelaySeparate", true, false, 95.0f, 0.25f, 0.6f, 1.0f, 0.8f, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

}   // namespace
