// The Echo's loop run one sample per call is its definition; run in blocks of
// odd sizes (the four-sample groups, their remainders and the chunks at the
// line ends all in play) it must give the same samples bit for bit, in the
// outputs and in the lines: mono, linked and cross-fed, in place or not, with
// repeats shorter than a group, a full line, and samples that are no number.
#include "effects/echo/EchoLoop.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

enum class Kind { Mono, Linked, Unlinked };

struct LoopCase {
    const char* name;
    Kind kind;
    int32_t lineLength;
    int32_t delay1, delay2;   // samples
    echo_loop::Gains gains;
    bool inPlace;
};

void PrintTo(const LoopCase& c, std::ostream* os) { *os << c.name; }

constexpr echo_loop::Gains kUsual{0.6f, 0.45f, 0.5f, 0.7f, 0.3f, 0.7f};
// A loop gain of 1.8: the cross-fed lines run into their limit.
constexpr echo_loop::Gains kRunaway{0.9f, 0.9f, 1.0f, 1.0f, 1.0f, 1.0f};

struct Rendered {
    std::vector<std::vector<float>> out;
    std::vector<std::vector<float>> lines;
    int32_t writePosition = 0;
};

std::vector<float> Input(int32_t n, uint32_t seed) {
    std::vector<float> x = hosted::Noise(static_cast<size_t>(n), seed);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -0.0f, 1e-40f, 3e38f};
    for (size_t i = 11; i < x.size(); i += 97)
        x[i] = odd[(i / 97) % 5];
    return x;
}

// The loop over `total` samples, in calls of sizes[0], sizes[1], ... in turn.
Rendered RunIn(const LoopCase& c, int32_t total, const std::vector<int32_t>& sizes) {
    echo_loop::Lines lines;
    EXPECT_TRUE(lines.Prepare(c.lineLength));
    lines.SetDelaySamples(echo_loop::kTap1, c.delay1);
    lines.SetDelaySamples(echo_loop::kTap2, c.delay2);
    const int32_t channels = c.kind == Kind::Mono ? 1 : 2;
    std::vector<std::vector<float>> in = {Input(total, 3), Input(total, 4)};
    Rendered run;
    run.out = {hosted::Noise(static_cast<size_t>(total), 5),
               hosted::Noise(static_cast<size_t>(total), 6)};
    if (c.inPlace)
        run.out = in;
    for (int32_t done = 0, turn = 0; done < total; ++turn) {
        const int32_t n = std::min(sizes[static_cast<size_t>(turn) % sizes.size()], total - done);
        const float* x0 = (c.inPlace ? run.out[0] : in[0]).data() + done;
        const float* x1 = (c.inPlace ? run.out[1] : in[1]).data() + done;
        float* y0 = run.out[0].data() + done;
        float* y1 = run.out[1].data() + done;
        if (channels == 1)
            echo_loop::Mono(lines, n, x0, y0, c.gains);
        else
            echo_loop::Stereo(lines, c.kind == Kind::Linked, n, x0, x1, y0, y1, c.gains);
        done += n;
    }
    for (int32_t k = 0; k < echo_loop::kLines; ++k)
        run.lines.emplace_back(lines.Line(k), lines.Line(k) + c.lineLength);
    run.writePosition = lines.WritePosition();
    return run;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class EchoLoopSplit : public ::testing::TestWithParam<LoopCase> {};

TEST_P(EchoLoopSplit, BlocksGiveTheOneSampleLoopsSamples) {
    const LoopCase& c = GetParam();
    const int32_t total = 12 * c.lineLength + 5;
    const Rendered single = RunIn(c, total, {1});
    for (const std::vector<int32_t>& sizes :
         {std::vector<int32_t>{7, 1, 13, 3, 31, 5, 129, 9}, std::vector<int32_t>{total},
          std::vector<int32_t>{5, 11}}) {
        const Rendered blocks = RunIn(c, total, sizes);
        EXPECT_EQ(blocks.writePosition, single.writePosition);
        for (size_t k = 0; k < 2; ++k) {
            EXPECT_TRUE(SameBits(blocks.out[k], single.out[k]))
                << "output " << k << ", first block " << sizes[0];
            EXPECT_TRUE(SameBits(blocks.lines[k], single.lines[k]))
                << "line " << k << ", first block " << sizes[0];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EchoLoopSplit,
    ::testing::Values(LoopCase{"Mono", Kind::Mono, 61, 17, 5, kUsual, false},
                      LoopCase{"MonoInPlace", Kind::Mono, 61, 17, 5, kUsual, true},
                      LoopCase{"MonoRepeatShorterThanAGroup", Kind::Mono, 40, 3, 0, kUsual, false},
                      LoopCase{"MonoFullLine", Kind::Mono, 40, 0, 0, kUsual, true},
                      LoopCase{"Linked", Kind::Linked, 53, 19, 7, kUsual, false},
                      LoopCase{"LinkedInPlace", Kind::Linked, 53, 4, 7, kUsual, true},
                      LoopCase{"LinkedRepeatOfOne", Kind::Linked, 53, 1, 30, kUsual, false},
                      LoopCase{"Unlinked", Kind::Unlinked, 67, 23, 9, kUsual, false},
                      LoopCase{"UnlinkedInPlace", Kind::Unlinked, 67, 23, 41, kUsual, true},
                      LoopCase{"UnlinkedShortAndFull", Kind::Unlinked, 48, 2, 48, kUsual, false},
                      LoopCase{"UnlinkedRunaway", Kind::Unlinked, 37, 5, 11, kRunaway, true}),
    [](const ::testing::TestParamInfo<LoopCase>& info) { return std::string(info.param.name); });

}   // namespace
