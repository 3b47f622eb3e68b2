// Unlinked, the Echo's cross feed adds to each line's own feedback, so in-range
// settings can give a loop gain above 1 (both feedbacks 1 at balance 0.5: 1.5
// per repeat). Such an echo grows, but its output stays a number: the lines
// are held within kLineLimit instead of reaching infinity and then NaN.
#include "effects/echo/AnEchoOpcodes.h"
#include "framework/FiniteSample.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hosted::Engine;

class EchoRunaway : public ::testing::TestWithParam<int32_t> {};

TEST_P(EchoRunaway, StaysFiniteAndHeldWithinTheLimit) {
    Engine engine(NewEchoEngine);
    ASSERT_EQ(engine.Prepare(44100, 2), 0);
    hosted::ApplyValues(engine, NewEchoParameters,
                        {{AnEchoOpcodes::kLink, 0.0f},
                         {AnEchoOpcodes::kDelay1, 0.5f},
                         {AnEchoOpcodes::kDelay2, 0.5f},
                         {AnEchoOpcodes::kFeedback1, 1.0f},
                         {AnEchoOpcodes::kFeedback2, 1.0f},
                         {AnEchoOpcodes::kBalance, 0.5f},
                         {AnEchoOpcodes::kVolLeft, 0.0f},
                         {AnEchoOpcodes::kVolRight, 0.0f}});
    // 1.5 per 22-sample repeat passes the float range within a second.
    const hosted::Channels out = engine.RunInPlace(hosted::NoiseChannels(2, 44100), {GetParam()});
    float largest = 0.0f;
    for (const auto& channel : out)
        for (float v : channel) {
            ASSERT_TRUE(std::isfinite(v));
            largest = std::max(largest, std::fabs(v));
        }
    EXPECT_GT(largest, 1e37f) << "the echo did not run away: nothing was held";
    EXPECT_LE(largest, kLineLimit + 1.0f);
}

// The four-sample loop and the one-sample loop hold alike.
INSTANTIATE_TEST_SUITE_P(Blocks, EchoRunaway, ::testing::Values(1, 3, 512));

TEST(HeldInLine, PassesNumbersBelowTheLimitAndHoldsTheRest) {
    for (float v : {0.0f, -0.0f, 1.0f, -3.5e37f, kLineLimit, -kLineLimit, 1e-40f})
        EXPECT_EQ(HeldInLine(v), v);
    EXPECT_EQ(HeldInLine(1e38f), kLineLimit);
    EXPECT_EQ(HeldInLine(-INFINITY), -kLineLimit);
    EXPECT_EQ(HeldInLine(INFINITY), kLineLimit);
    EXPECT_EQ(HeldInLine(NAN), 0.0f);
}

}   // namespace
