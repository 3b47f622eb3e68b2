// The gain loops at every width must give, bit for bit, the one-sample
// definition: for every length and alignment, stored or added, in place or
// into a separate buffer, with NaN, infinities and subnormals among the samples.
#include "framework/GainLoops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

struct LoopCase {
    int32_t length;
    int32_t offset;   // samples past the buffers' start
    bool adding;
    bool inPlace;
    bool mix;
};

// The generator is fixed by its seed, so every run sees the same samples. Ordinary values lie from
// -1.5 to just under 1.5.
std::vector<float> Noise(int32_t n, uint32_t seed) {
    std::vector<float> x(static_cast<size_t>(n));
    // These replace every fifth sample from index 2 on: NaN at 2, infinity at 7, and so on to 3e38
    // at 27, then NaN again at 32. 3e38 is finite but overflows when multiplied by g1.
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              1e-40f,
                              -0.0f,
                              3e38f};
    for (size_t i = 0; i < x.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 3.0f;
        if (i % 5 == 2)
            x[i] = specials[(i / 5) % 6];
    }
    return x;
}

// Compares bytes, since a NaN differs from itself under == and the sign of a zero would be lost.
// Empty vectors skip memcmp because their data pointer may be null.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

class GainLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(GainLoops, EveryWidthGivesTheOneSampleLoop) {
    const LoopCase c = GetParam();
    // The samples before the offset belong to the compared buffers too, so a loop that writes
    // ahead of its start is caught.
    const int32_t size = c.length + c.offset;
    const float g0 = 0.70794576f;   // -3 dB
    const float g1 = -1.9952623f;
    const std::vector<float> x0 = Noise(size, 1u);
    const std::vector<float> x1 = Noise(size, 2u);
    const std::vector<float> y = Noise(size, 3u);
    // The definition, sample by sample.
    std::vector<float> expected = c.inPlace ? x0 : y;
    for (int32_t i = c.offset; i < size; ++i) {
        // When adding in place, expected[i] still holds the source sample here, so the result is
        // x0[i] + v.
        const float v = c.mix ? g0 * x0[i] + g1 * x1[i] : g0 * x0[i];
        expected[i] = c.adding ? expected[i] + v : v;
    }
    for (int32_t lanes : {1, 4, 8}) {
        if (gain_loops::SetLanesForTesting(lanes) != lanes)
            continue;   // not in this build or on this processor
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        std::vector<float> in0 = x0;
        std::vector<float> out = c.inPlace ? x0 : y;
        // In place, the source is the output buffer itself, so each sample must be read before it
        // is replaced.
        const float* source = c.inPlace ? out.data() : in0.data();
        float* target = out.data() + c.offset;
        if (c.mix)
            gain_loops::Mix(target, source + c.offset, x1.data() + c.offset, c.length, g0, g1,
                            c.adding);
        else
            gain_loops::Scale(target, source + c.offset, c.length, g0, c.adding);
        EXPECT_TRUE(SameBits(out, expected));
    }
    gain_loops::SetLanesForTesting(0);
}

// 14 lengths, 3 offsets and 8 modes make 336 cases. The lengths lie on and beside multiples of 4
// and 8, so both full vectors and leftover samples occur. The mode bits are adding, in place and
// mix: mode 5 adds a mix into a separate buffer.
std::vector<LoopCase> Cases() {
    std::vector<LoopCase> cases;
    for (int32_t length : {0, 1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 512, 1001})
        for (int32_t offset : {0, 1, 3})
            for (int32_t mode = 0; mode < 8; ++mode)
                cases.push_back(
                    LoopCase{length, offset, (mode & 1) != 0, (mode & 2) != 0, (mode & 4) != 0});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, GainLoops, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LoopCase>& info) {
                             // Each combination must give a unique name of letters, digits and
                             // underscores, such as mix_n17_at3_adding.
                             const LoopCase& c = info.param;
                             return std::string(c.mix ? "mix" : "scale") + "_n" +
                                    std::to_string(c.length) + "_at" + std::to_string(c.offset) +
                                    (c.adding ? "_adding" : "") + (c.inPlace ? "_in_place" : "");
                         });

}   // namespace
