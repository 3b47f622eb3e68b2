// Engines with loops that run several samples at a time must give, bit for
// bit, what their one-sample loops give: blocks of 3 samples never reach the
// wide loops; long blocks at odd offsets run through them and their tails.
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using hosted::Channels;
using hosted::Engine;

struct VectorCase {
    const char* name;
    NewEngineFn engine;
    NewParametersFn parameters;
    int32_t rate;
    int32_t channels;
    std::vector<std::pair<int32_t, float>> values;
    bool adds = true;   // whether the engine has an adding process
};

void PrintTo(const VectorCase& c, std::ostream* os) { *os << c.name; }

Channels RunCase(const VectorCase& c, const Channels& signal, const std::vector<int32_t>& blocks,
                 bool adding) {
    hosted::TestHost host;
    host.modeAnswer = 2;   // the engine leaves the module's default settings alone
    Engine engine(c.engine, &host);
    EXPECT_EQ(engine.Prepare(c.rate, c.channels), 0);
    hosted::SetPtr set = hosted::MakeSet(c.parameters);
    for (const auto& [index, value] : c.values) {
        set->SetValue(index, value);
        engine.Apply(set->Interface(), index);
    }
    AudioFormat format{c.rate, c.channels, 0, 16};
    engine.Dispatch(VC_OP_FORMAT_CHANGE, &format);   // the Leveler's mix to mono asks for one
    EXPECT_EQ(engine.Start(), 0);
    return engine.RunInPlace(signal, blocks, adding);
}

class VectorPath : public ::testing::TestWithParam<std::tuple<VectorCase, bool>> {};

TEST_P(VectorPath, GivesTheOneSampleLoopsResultBitForBit) {
    const VectorCase& c = std::get<0>(GetParam());
    const bool adding = std::get<1>(GetParam());
    if (adding && !c.adds)
        GTEST_SKIP() << c.name << " has no adding process";
    Channels signal = hosted::NoiseChannels(c.channels, 6000, 7u);
    for (auto& channel : signal)
        for (size_t i = 0; i < channel.size(); i += 97)
            channel[i] *= 4.0f;   // a few loud samples, beyond full scale
    const Channels narrow = RunCase(c, signal, {3}, adding);
    const Channels wide = RunCase(c, signal, {1001, 999, 512, 17, 4, 5, 2048}, adding);
    ASSERT_EQ(narrow.size(), wide.size());
    for (size_t k = 0; k < narrow.size(); ++k)
        for (size_t i = 0; i < narrow[k].size(); ++i)
            ASSERT_EQ(std::memcmp(&narrow[k][i], &wide[k][i], sizeof(float)), 0)
                << "channel " << k << " sample " << i << ": " << narrow[k][i] << " against "
                << wide[k][i];
}

// clang-format off
const VectorCase kCases[] = {
    {"LevelerMono", &NewLevelerEngine, &NewLevelerParameters, 44100, 1, {{0, -3.5f}}},
    {"LevelerStereo", &NewLevelerEngine, &NewLevelerParameters, 44100, 2, {{2, 0.0f}, {0, -3.5f}, {1, 2.0f}}},
    {"LevelerMixToMono", &NewLevelerEngine, &NewLevelerParameters, 44100, 2,
     {{2, 0.0f}, {0, -1.0f}, {1, -7.0f}, {3, 1.0f}}},
    {"LevelerMultiSixChannels", &NewLevelerMultiEngine, &NewLevelerMultiParameters, 44100, 6, {{0, -3.5f}}},
    {"LevelerMultiMono", &NewLevelerMultiEngine, &NewLevelerMultiParameters, 44100, 1, {{0, 6.0f}}},
    {"EchoMono", &NewEchoEngine, &NewEchoParameters, 44100, 1, {{0, 20.0f}, {1, 0.7f}}},
    {"EchoUnlinked", &NewEchoEngine, &NewEchoParameters, 44100, 2,
     {{0, 20.0f}, {3, 7.5f}, {1, 0.6f}, {4, 0.8f}, {5, 0.3f}}},
    {"EchoLinked", &NewEchoEngine, &NewEchoParameters, 44100, 2, {{2, 1.0f}, {0, 11.0f}, {1, 0.9f}}},
    // Delays of 2 and 4 samples: shorter than a group of samples, and exactly one.
    {"EchoTwoSampleDelay", &NewEchoEngine, &NewEchoParameters, 4000, 2,
     {{0, 0.5f}, {3, 0.5f}, {1, 0.9f}, {4, 0.9f}}},
    {"EchoFourSampleDelay", &NewEchoEngine, &NewEchoParameters, 8000, 2,
     {{0, 0.5f}, {3, 1.0f}, {1, 0.9f}, {4, 0.5f}}},
    {"EchoMonoTwoSampleDelay", &NewEchoEngine, &NewEchoParameters, 4000, 1, {{0, 0.5f}, {1, 0.9f}}},
    {"AutoPannerStereo", &NewAutoPannerEngine, &NewAutoPannerParameters, 44100, 2,
     {{0, 7.0f}, {1, 0.9f}, {3, -2.0f}, {4, 1.5f}}},
    {"StereoExpanderStereo", &NewStereoExpanderEngine, &NewStereoExpanderParameters, 44100, 2, {{1, 0.8f}}, false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Engines, VectorPath,
                         ::testing::Combine(::testing::ValuesIn(kCases), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<VectorCase, bool>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Adding" : "_Process");
                         });

}   // namespace
