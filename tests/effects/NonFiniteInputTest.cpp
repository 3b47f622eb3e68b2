// One bad input sample must not poison an effect with memory for ever: a NaN
// or an infinity enters the feedback lines and filter states as 0. Compared
// with the same signal that holds a 0 there, every later output sample is
// identical; only the bad sample's own dry path (its place in an in-place
// block) still shows it.
#include "effects/echo/AnEchoOpcodes.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace {

using hosted::Channels;
using hosted::Engine;

struct MemoryCase {
    const char* name;
    NewEngineFn make;
    NewParametersFn makeSet;
    int32_t channels;
    std::vector<std::pair<int32_t, float>> settings;
};

void PrintTo(const MemoryCase& c, std::ostream* os) { *os << c.name; }

// Echo and Chorus with strong feedback, Reverb with a long time, the
// StereoExpander's mono path through its band-pass.
const MemoryCase kCases[] = {
    {"EchoMono", NewEchoEngine, NewEchoParameters, 1, {{0, 10.0f}, {1, 0.9f}}},
    {"EchoUnlinked",
     NewEchoEngine,
     NewEchoParameters,
     2,
     {{0, 10.0f}, {1, 0.8f}, {3, 7.0f}, {4, 0.5f}}},
    {"EchoLinked",
     NewEchoEngine,
     NewEchoParameters,
     2,
     {{AnEchoOpcodes::kLink, 1.0f}, {0, 10.0f}, {1, 0.8f}}},
    {"ChorusMono", NewChorusEngine, NewChorusParameters, 1, {{3, 0.9f}}},
    {"ChorusStereo", NewChorusEngine, NewChorusParameters, 2, {{3, 0.9f}}},
    {"ReverbStereo", NewReverbEngine, NewReverbParameters, 2, {{2, 0.95f}}},
    {"StereoExpanderMono", NewStereoExpanderEngine, NewStereoExpanderParameters, 1, {{1, 1.0f}}},
};

Channels RunThrough(const MemoryCase& c, const Channels& input) {
    Engine engine(c.make);
    EXPECT_EQ(engine.Prepare(44100, c.channels), 0);
    hosted::SetPtr set = hosted::MakeSet(c.makeSet);
    for (const auto& [index, value] : c.settings) {
        set->SetValue(index, value);
        engine.Apply(set->Interface(), index);
    }
    // Mono-in, stereo-out engines get a second buffer to write.
    Channels buffers = input;
    buffers.resize(static_cast<size_t>(std::max<int32_t>(c.channels, engine.Format().channelCount)),
                   std::vector<float>(input[0].size(), 0.0f));
    return engine.RunInPlace(buffers, {256});
}

class NonFiniteInput : public ::testing::TestWithParam<std::tuple<MemoryCase, float>> {};

TEST_P(NonFiniteInput, EntersTheMemoryAsZero) {
    const MemoryCase& c = std::get<0>(GetParam());
    const float bad = std::get<1>(GetParam());
    constexpr int32_t kLength = 44100;   // a second: far longer than every line
    constexpr int32_t kAt = 300;
    Channels clean = hosted::NoiseChannels(c.channels, kLength);
    for (auto& channel : clean)
        channel[kAt] = 0.0f;
    Channels poisoned = clean;
    for (auto& channel : poisoned)
        channel[kAt] = bad;
    const Channels expected = RunThrough(c, clean);
    const Channels got = RunThrough(c, poisoned);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t k = 0; k < got.size(); ++k)
        for (int32_t i = kAt + 1; i < kLength; ++i)
            ASSERT_EQ(got[k][i], expected[k][i]) << "channel " << k << " sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Effects, NonFiniteInput,
    ::testing::Combine(::testing::ValuesIn(kCases),
                       ::testing::Values(std::numeric_limits<float>::quiet_NaN(),
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity())),
    [](const ::testing::TestParamInfo<std::tuple<MemoryCase, float>>& info) {
        const float bad = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (std::isnan(bad) ? "_NaN"
                                                            : bad > 0       ? "_PlusInf"
                                                                            : "_MinusInf");
    });

}   // namespace
