// The metering pass reads blocks several samples at a time: every length,
// alignment, width and switch combination must give exactly the peak and clip
// count of the one-sample-at-a-time definition, with NaN neither a peak nor a
// clip, also for blocks within full scale, whose clips are not looked for.
#include "host/engine/BlockMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

struct ScanCase {
    int32_t length;
    int32_t offset;   // samples past an aligned start
    bool peaks;
    bool clips;
    bool quiet;   // nothing beyond +-1: exactly 1 is loudest
};

// Noise below 1 with the specials spread over the block, the loudest sample
// placed last so a missed tail shows.
std::vector<float> Block(const ScanCase& c) {
    std::vector<float> x(static_cast<size_t>(c.length + c.offset));
    uint32_t state = 12345u + static_cast<uint32_t>(c.length);
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = (static_cast<float>(state >> 8) / 16777216.0f - 0.5f) * 1.6f;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> specials =
        c.quiet ? std::vector<float>{nan, 1.0f, -1.0f, -0.0f, -nan, 1e-40f, 0.99999994f}
                : std::vector<float>{nan,
                                     1.0f,
                                     -1.0f,
                                     1.0000001f,
                                     -1.5f,
                                     -0.0f,
                                     std::numeric_limits<float>::infinity() * 0.0f,
                                     -2.0f,
                                     1e-40f,
                                     -std::numeric_limits<float>::infinity()};
    // Every third sample: each special visits every lane position.
    for (size_t i = 0; i < static_cast<size_t>(c.length); i += 3)
        x[static_cast<size_t>(c.offset) + i] = specials[(i / 3) % specials.size()];
    if (c.length > 0)
        x.back() = c.quiet ? -1.0f : -3.0f;
    return x;
}

class MeterScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(MeterScan, MatchesTheSampleBySampleDefinition) {
    const ScanCase c = GetParam();
    const std::vector<float> x = Block(c);
    const float* samples = x.data() + c.offset;
    // Carried over from an earlier block of 0.25, 2, -2, 5.
    float peak = 5.0f;
    int32_t clips = 3;
    for (int32_t i = 0; i < c.length; ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
        clips += (samples[i] < -1.0f || samples[i] > 1.0f) ? 1 : 0;
    }

    for (int32_t lanes : {1, 4, 8}) {
        if (SetMeterScanLanesForTesting(lanes) != lanes)
            continue;   // not in this build or on this processor
        for (bool outputSide : {false, true}) {
            SCOPED_TRACE(std::string(outputSide ? "output, " : "input, ") + std::to_string(lanes) +
                         " lanes");
            BlockMeter meter;
            ASSERT_TRUE(meter.AllocateTables());
            if (c.peaks)
                meter.PeakOn(outputSide, false, 2);
            if (c.clips)
                meter.ClipOn(outputSide, false);
            std::vector<float> earlier = {0.25f, 2.0f, -2.0f, 5.0f};
            float* first[1] = {earlier.data()};
            const BlockMeter::Pass pass = outputSide ? BlockMeter::Pass::After
                                                     : BlockMeter::Pass::Before;
            meter.Stage(first, 1, 4, pass);
            float* block[1] = {const_cast<float*>(samples)};
            meter.Stage(block, 1, c.length, pass);
            float peaks[2] = {};
            int32_t counts[2] = {};
            meter.ReadPeaks(outputSide, peaks, 2, 2);
            meter.ReadClips(outputSide, counts, 2, 2);
            EXPECT_EQ(peaks[0], c.peaks ? peak : 0.0f);
            EXPECT_EQ(counts[0], c.clips ? clips : 0);
        }
    }
    SetMeterScanLanesForTesting(0);
}

std::vector<ScanCase> Cases() {
    std::vector<ScanCase> cases;
    for (int32_t length : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 63, 512, 1001})
        for (int32_t offset : {0, 1, 3})
            for (int32_t mode = 1; mode < 4; ++mode)
                for (bool quiet : {false, true})
                    cases.push_back(
                        ScanCase{length, offset, (mode & 1) != 0, (mode & 2) != 0, quiet});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, MeterScan, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                             const ScanCase& c = info.param;
                             return "n" + std::to_string(c.length) + "_at" +
                                    std::to_string(c.offset) + (c.peaks ? "_peak" : "") +
                                    (c.clips ? "_clip" : "") + (c.quiet ? "_quiet" : "");
                         });

}   // namespace
