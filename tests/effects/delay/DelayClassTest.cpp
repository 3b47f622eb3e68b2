/*
 * Checks a delay line sample for sample against a plain shifted copy of its input. RunLine cuts a
 * signal into blocks and feeds them in order to one fresh line, Shifted builds what should come
 * out, and the parameterized suite compares the two with separate buffers and in place. The other
 * tests cover what a line remembers between calls: channel histories, empty blocks, restarts, and
 * the default and negative lengths. Comparisons are exact, because a delay moves samples without
 * doing arithmetic on them.
 */
#include "effects/delay/DelayClass.h"

#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using hosted::Noise;

// The reference: the input shifted by `length` samples, silence before.
std::vector<float> Shifted(const std::vector<float>& x, int32_t length) {
    std::vector<float> y(x.size(), 0.0f);
    // Starting at length keeps n - length from dropping below zero. With length 4, y[4] takes
    // x[0]; a length past the end skips the loop and leaves pure silence.
    for (size_t n = static_cast<size_t>(length); n < x.size(); ++n)
        y[n] = x[n - static_cast<size_t>(length)];
    return y;
}

// Runs x through a fresh line in the given block sizes, in place or into separate buffers.
std::vector<float> RunLine(const std::vector<float>& x, int32_t length,
                           const std::vector<int32_t>& blocks, bool inPlace) {
    DelayClass line;
    line.SetLength(length);
    EXPECT_EQ(line.IsReady(), 1);
    std::vector<float> work = x;
    std::vector<float> out(x.size() + 2, -5.0f);   // one guard on each side
    size_t pos = 0;
    for (int32_t size : blocks) {
        float* in[1] = {work.data() + pos};
        // The + 1 steps over the front guard, so sample pos lands in out[1 + pos].
        float* target[1] = {inPlace ? work.data() + pos : out.data() + 1 + pos};
        line.Process(in, target, size);
        pos += static_cast<size_t>(size);
    }
    // The blocks must add up to the input size; a shorter sum would leave unprocessed samples in
    // the result, a longer one would run past the buffers.
    EXPECT_EQ(pos, x.size());
    if (inPlace)
        return work;
    EXPECT_EQ(out.front(), -5.0f);
    EXPECT_EQ(out.back(), -5.0f);
    return std::vector<float>(out.begin() + 1, out.end() - 1);
}

// One way of cutting a signal. The sum of blocks sets the signal's length, and name becomes part
// of the test name, so it must be unique and hold no spaces or dashes.
struct SplitCase {
    const char* name;
    int32_t length;
    std::vector<int32_t> blocks;
};

class DelaySplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(DelaySplit, InPlaceAndSeparateBuffersMatchTheShiftedInput) {
    const SplitCase& c = GetParam();
    const int32_t total = std::accumulate(c.blocks.begin(), c.blocks.end(), 0);
    const std::vector<float> x = Noise(static_cast<size_t>(total));
    const std::vector<float> expected = Shifted(x, c.length);
    EXPECT_EQ(RunLine(x, c.length, c.blocks, false), expected);
    EXPECT_EQ(RunLine(x, c.length, c.blocks, true), expected);
}

// Blocks shorter than, equal to and longer than the delay, and longer than the 2048-sample chunk.
INSTANTIATE_TEST_SUITE_P(
    Blocks, DelaySplit,
    ::testing::Values(SplitCase{"Shorter", 308, {100, 100, 100, 100, 100, 100}},
                      SplitCase{"Equal", 308, {308, 308, 308}},
                      SplitCase{"Longer", 308, {700, 1000}},
                      SplitCase{"BeyondChunk", 308, {5000, 4097}},
                      SplitCase{"LongDelayBeyondChunk", 3000, {2049, 6000, 1, 2999}},
                      SplitCase{"LongBlockFromMidLine", 308, {5, 400, 3, 308, 1, 700}},
                      SplitCase{"Uneven", 336, {1, 335, 336, 337, 2048, 2049, 7}},
                      SplitCase{"SingleSamples", 5, std::vector<int32_t>(40, 1)},
                      SplitCase{"LengthOne", 1, {1, 2, 3, 3000}},
                      SplitCase{"LengthZeroCopies", 0, {10, 3000}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return info.param.name; });

TEST(DelayClass, ImpulseArrivesAtTheDelayWhateverTheBlocks) {
    for (const std::vector<int32_t>& blocks :
         {std::vector<int32_t>{1024}, std::vector<int32_t>{3, 5, 1016},
          std::vector<int32_t>(1024, 1)}) {
        std::vector<float> x(1024, 0.0f);
        x[0] = 1.0f;
        // Each split sums to 1024. In the second, the last block starts at sample 8, so the
        // impulse must appear at its offset 492.
        const std::vector<float> y = RunLine(x, 500, blocks, false);
        for (size_t n = 0; n < y.size(); ++n)
            ASSERT_EQ(y[n], n == 500 ? 1.0f : 0.0f) << "sample " << n;
    }
}

TEST(DelayClass, ChannelsKeepTheirOwnHistories) {
    DelayClass line(3);
    line.SetLength(4);
    ASSERT_EQ(line.IsReady(), 1);
    std::vector<std::vector<float>> x = {Noise(50, 1), Noise(50, 2), Noise(50, 3)};
    std::vector<std::vector<float>> y(3, std::vector<float>(50));
    // With blocks of 10 and a delay of 4, the first four outputs of each later block come from the
    // previous call, so each channel's history has to survive between calls.
    for (int32_t start = 0; start < 50; start += 10) {
        float* in[3] = {x[0].data() + start, x[1].data() + start, x[2].data() + start};
        float* out[3] = {y[0].data() + start, y[1].data() + start, y[2].data() + start};
        line.Process(in, out, 10);
    }
    for (size_t k = 0; k < 3; ++k)
        EXPECT_EQ(y[k], Shifted(x[k], 4)) << "channel " << k;
}

TEST(DelayClass, EmptyBlockChangesNeitherOutputNorHistory) {
    DelayClass line;
    line.SetLength(3);
    float a[3] = {1.0f, 2.0f, 3.0f};
    float out[3] = {};
    float* in[1] = {a};
    float* target[1] = {out};
    line.Process(in, target, 3);
    float sentinel = 42.0f;
    float* s[1] = {&sentinel};
    line.Process(s, s, 0);
    line.Process(s, s, -5);
    EXPECT_EQ(sentinel, 42.0f);
    float zeros[3] = {};
    float* z[1] = {zeros};
    // The delay equals the block size, so these zeros push out exactly 1, 2, 3. If an empty call
    // had advanced or cleared the line, the values would come out shifted or missing.
    line.Process(z, target, 3);
    EXPECT_EQ(std::vector<float>(out, out + 3), (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

// Both silence what the line holds; the line keeps the length it was given.
TEST(DelayClass, ClearAndSetLengthRestartSilent) {
    for (bool useClear : {true, false}) {
        DelayClass line;
        line.SetLength(4);
        float ones[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float* in[1] = {ones};
        float out[8];
        float* target[1] = {out};
        // Four ones fill the whole delay of 4; without a restart they would be the first four
        // outputs of the next call.
        line.Process(in, target, 4);
        if (useClear)
            line.Clear();
        else
            line.SetLength(4);
        std::vector<float> x(8, 0.0f);
        x[0] = 7.0f;
        float* in2[1] = {x.data()};
        line.Process(in2, target, 8);
        EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{0, 0, 0, 0, 7, 0, 0, 0}))
            << (useClear ? "Clear" : "SetLength");
        EXPECT_EQ(line.DelayLength(), 4);
    }
}

TEST(DelayClass, StartsAtTheDefaultLengthAndTakesNegativeLengthsAsZero) {
    DelayClass line;
    EXPECT_EQ(line.IsReady(), 1);
    EXPECT_EQ(line.DelayLength(), 1024);
    line.SetLength(-20);   // would index before the buffer
    EXPECT_EQ(line.IsReady(), 1);
    EXPECT_EQ(line.DelayLength(), 0);
    const std::vector<float> x = Noise(3000);
    std::vector<float> y(3000);
    // The cast only fits the pointer type; x is the expected result below, so it must stay
    // unchanged.
    float* in[1] = {const_cast<float*>(x.data())};
    float* out[1] = {y.data()};
    // 3000 samples also carry the plain copy past one 2048-sample chunk.
    line.Process(in, out, 3000);
    EXPECT_EQ(y, x);
}

}   // namespace
