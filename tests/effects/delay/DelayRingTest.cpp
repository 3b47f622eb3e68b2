// The delay ring against a plain shifted array: every block split, every
// delay from none to a full line, two lines sharing the write position, a
// tap left out of the chunks, and a delay change between blocks.
#include "effects/delay/DelayRing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace {

std::vector<float> Ramp(int32_t n, float step) {
    std::vector<float> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 1.0f + static_cast<float>(i) * step;
    return x;
}

// y[i] = x[i - delay], a full line back for a delay of 0, silence before.
std::vector<float> Shifted(const std::vector<float>& x, int32_t delay, int32_t length) {
    const size_t shift = static_cast<size_t>(delay == 0 ? length : delay);
    std::vector<float> y(x.size(), 0.0f);
    for (size_t i = shift; i < x.size(); ++i)
        y[i] = x[i - shift];
    return y;
}

struct RingCase {
    const char* name;
    int32_t length;
    int32_t delay1;
    int32_t delay2;
    std::vector<int32_t> blocks;
};

class DelayRingSplit : public ::testing::TestWithParam<RingCase> {};

// Each line reads its tap before the write of the same sample, as the
// engines do; line 2 reads tap 2 and is written with another signal.
TEST_P(DelayRingSplit, EveryLineAndTapMatchesTheShiftedInput) {
    const RingCase& c = GetParam();
    const int32_t total = std::accumulate(c.blocks.begin(), c.blocks.end(), 0);
    const std::vector<float> x1 = Ramp(total, 1.0f);
    const std::vector<float> x2 = Ramp(total, -0.5f);
    DelayRing<2, 2> ring;
    ASSERT_TRUE(ring.Prepare(c.length));
    ring.SetDelaySamples(0, c.delay1);
    ring.SetDelaySamples(1, c.delay2);
    std::vector<float> y1(x1.size()), y2(x2.size());
    int32_t pos = 0;
    for (int32_t block : c.blocks) {
        for (int32_t done = 0; done < block;) {
            const int32_t chunk = ring.Chunk(block - done);
            ASSERT_GT(chunk, 0);
            for (int32_t i = 0; i < chunk; ++i) {
                const size_t n = static_cast<size_t>(pos + done + i);
                y1[n] = ring.Read(0, 0)[i];
                y2[n] = ring.Read(1, 1)[i];
                ring.Write(0)[i] = x1[n];
                ring.Write(1)[i] = x2[n];
            }
            ring.Advance(chunk);
            done += chunk;
        }
        pos += block;
    }
    EXPECT_EQ(y1, Shifted(x1, c.delay1, c.length));
    EXPECT_EQ(y2, Shifted(x2, c.delay2, c.length));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, DelayRingSplit,
    ::testing::Values(RingCase{"OneBlock", 100, 37, 99, {450}},
                      RingCase{"SingleSamples", 7, 3, 6, std::vector<int32_t>(40, 1)},
                      RingCase{"Uneven", 64, 1, 63, {1, 63, 64, 65, 2, 127, 3}},
                      RingCase{"FullLineAndNone", 16, 16, 0, {5, 11, 16, 17, 1}},
                      RingCase{"LengthOne", 1, 1, 0, {1, 2, 3, 4}},
                      RingCase{"BlocksLongerThanTheLine", 10, 4, 9, {33, 1, 29}}),
    [](const ::testing::TestParamInfo<RingCase>& info) { return info.param.name; });

TEST(DelayRing, TapLeftOutOfTheChunksStillWrapsInStep) {
    DelayRing<1, 2> ring;
    ASSERT_TRUE(ring.Prepare(8));
    ring.SetDelaySamples(0, 1);
    ring.SetDelaySamples(1, 3);
    for (int32_t step = 0; step < 50; ++step) {
        const int32_t chunk = ring.Chunk(5, 1);   // only tap 1 limits the chunk
        ASSERT_GT(chunk, 0);
        ring.Advance(chunk);
        // Tap 2 stays its delay behind the write position, inside the line.
        const int32_t read = ring.WritePosition() - ring.WriteAhead(1);
        EXPECT_TRUE(read >= 0 && read < 8) << read;
        EXPECT_EQ((ring.WriteAhead(1) + 8) % 8, 3);
    }
}

TEST(DelayRing, DelaysOutliveANewLengthWithinIt) {
    DelayRing<1, 2> ring;
    ASSERT_TRUE(ring.Prepare(100));
    ring.SetDelaySamples(0, 40);
    ring.SetDelaySamples(1, 90);
    ASSERT_TRUE(ring.Prepare(50));
    EXPECT_EQ(ring.DelaySamples(0), 40);
    EXPECT_EQ(ring.DelaySamples(1), 50);
    EXPECT_EQ(ring.WriteAhead(0), 0 - (50 - 40));
}

TEST(DelayRing, NewWritePositionKeepsEveryDelay) {
    DelayRing<1, 2> ring;
    ASSERT_TRUE(ring.Prepare(10));
    ring.SetDelaySamples(0, 3);
    ring.SetDelaySamples(1, 10);
    ring.Advance(7);
    for (int32_t position : {0, 2, 9, 12, -1}) {
        ring.SetWritePosition(position);
        EXPECT_EQ(ring.WritePosition(), std::clamp(position, 0, 9));
        EXPECT_EQ(ring.Read(0, 0) + 3, ring.Write(0) + (ring.WritePosition() < 3 ? 10 : 0));
        EXPECT_EQ(ring.Read(0, 1), ring.Write(0));
    }
}

TEST(DelayRing, DelayChangeMovesTheTapAndResetSilences) {
    DelayRing<1, 1> ring;
    ASSERT_TRUE(ring.Prepare(4));
    ring.SetDelaySamples(0, 4);
    for (int32_t i = 0; i < 3; ++i) {
        ring.Write(0)[0] = static_cast<float>(i + 1);
        ring.Advance(1);
    }
    ring.SetDelaySamples(0, 2);   // two samples back: the second one written
    EXPECT_EQ(ring.Read(0, 0)[0], 2.0f);
    ring.SetDelaySamples(0, 9);   // beyond the line: a full line back
    EXPECT_EQ(ring.DelaySamples(0), 4);
    ring.Reset();
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ring.Line(0)[i], 0.0f);
    EXPECT_EQ(ring.WritePosition(), 3);
}

TEST(DelayRing, RefusedPrepareKeepsTheRing) {
    DelayRing<2, 1> ring;
    ASSERT_TRUE(ring.Prepare(5));
    ring.Write(0)[0] = 0.5f;
    if (sizeof(void*) == 4) {
        EXPECT_FALSE(ring.Prepare(std::numeric_limits<int32_t>::max()));
    }
    EXPECT_EQ(ring.LengthSamples(), 5);
    EXPECT_EQ(ring.Line(0)[0], 0.5f);
    ASSERT_TRUE(ring.Prepare(0));   // an empty line is prepared, and gives empty chunks
    EXPECT_TRUE(ring.Prepared());
    EXPECT_EQ(ring.Chunk(10), 0);
}

}   // namespace
