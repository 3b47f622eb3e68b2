// A finite value far outside a parameter's range is used as it comes, and may
// drive a feedback loop past the float range while it lasts (a comb feedback
// of 1e6, an output level of 1e6 dB inside the Chorus loop). Once the value
// is back at its default the engine's state must be numbers again: from the
// block after the return on, every output sample is finite. The same for an
// input of finite samples near the float limit, which the engines look for
// at longer intervals (StateWatch).
#include "effects/chorus/ChorusOpcodes.h"
#include "effects/echo/AnEchoOpcodes.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "framework/StateWatch.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using hosted::Channels;
using hosted::Engine;

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 256;
constexpr int32_t kHeld = kRate / 4;   // the extreme value lasts a quarter second

struct RecoveryCase {
    const char* name;
    EffectId effect;
    NewEngineFn make;
    NewParametersFn makeSet;
    int32_t channels;
    std::vector<std::pair<int32_t, float>> settings;   // applied after the prepare
    int32_t runOn;        // samples after the return: longer than every loop of the effect
    int64_t quietBound;   // samples after a too-large input until the engine has looked
};

void PrintTo(const RecoveryCase& c, std::ostream* os) { *os << c.name; }

// Short Echo delays, so that the lines recirculate many times while the value lasts.
const std::vector<std::pair<int32_t, float>> kShortEcho = {{AnEchoOpcodes::kDelay1, 10.0f},
                                                           {AnEchoOpcodes::kDelay2, 7.0f}};
std::vector<std::pair<int32_t, float>> Linked(std::vector<std::pair<int32_t, float>> settings) {
    settings.push_back({AnEchoOpcodes::kLink, 1.0f});
    return settings;
}

// Bounds of StateWatch's quiet looks: every kQuietFactor times the samples it reads.
constexpr int64_t Quiet(int64_t stateSamples) {
    return StateWatch::kQuietFactor * stateSamples + kBlock;
}

// clang-format off
const RecoveryCase kCases[] = {
    {"EchoMono", EffectId::Echo, NewEchoEngine, NewEchoParameters, 1, kShortEcho, kRate * 3 / 2, Quiet(kRate)},
    {"EchoUnlinked", EffectId::Echo, NewEchoEngine, NewEchoParameters, 2, kShortEcho, kRate * 3 / 2,
     Quiet(2 * kRate)},
    {"EchoLinked", EffectId::Echo, NewEchoEngine, NewEchoParameters, 2, Linked(kShortEcho), kRate * 3 / 2,
     Quiet(2 * kRate)},
    {"ChorusMono", EffectId::Chorus, NewChorusEngine, NewChorusParameters, 1, {}, kRate / 2, Quiet(4096)},
    {"ChorusStereo", EffectId::Chorus, NewChorusEngine, NewChorusParameters, 2, {}, kRate / 2, Quiet(2 * 4096)},
    {"ReverbMono", EffectId::Reverb, NewReverbEngine, NewReverbParameters, 1, {}, kRate / 2, Quiet(4 * 8192)},
    {"ReverbStereo", EffectId::Reverb, NewReverbEngine, NewReverbParameters, 2, {}, kRate / 2, Quiet(4 * 8192)},
    {"AutoPannerMono", EffectId::AutoPanner, NewAutoPannerEngine, NewAutoPannerParameters, 1, {}, kRate / 4, 0},
    {"AutoPannerStereo", EffectId::AutoPanner, NewAutoPannerEngine, NewAutoPannerParameters, 2, {}, kRate / 4, 0},
    {"LevelerMono", EffectId::Leveler, NewLevelerEngine, NewLevelerParameters, 1, {}, kRate / 4, 0},
    {"LevelerStereo", EffectId::Leveler, NewLevelerEngine, NewLevelerParameters, 2, {}, kRate / 4, 0},
    {"LevelerMulti", EffectId::LevelerMulti, NewLevelerMultiEngine, NewLevelerMultiParameters, 2, {}, kRate / 4,
     0},
    {"StereoExpanderMono", EffectId::StereoExpander, NewStereoExpanderEngine, NewStereoExpanderParameters, 1, {},
     kRate / 4, kBlock},
    {"StereoExpanderStereo", EffectId::StereoExpander, NewStereoExpanderEngine, NewStereoExpanderParameters, 2,
     {}, kRate / 4, 0},
};
// clang-format on

constexpr float kMax = std::numeric_limits<float>::max();
const float kExtremes[] = {1e6f, -1e6f, 1e30f, -1e30f, kMax, -kMax};

// An engine prepared with the case's settings, fed noise in place block by
// block; mono-in, stereo-out engines get a second buffer to write.
class FedEngine {
public:
    explicit FedEngine(const RecoveryCase& c)
        : engine(c.make), set(hosted::MakeSet(c.makeSet)), channels(c.channels) {
        EXPECT_EQ(engine.Prepare(kRate, c.channels), 0);
        for (const auto& [index, value] : c.settings)
            Apply(index, value);
        buffers = std::max<int32_t>(c.channels, engine.Format().channelCount);
    }
    void Apply(int32_t index, float value) {
        set->SetValue(index, value);
        engine.Apply(set->Interface(), index);
    }
    // `length` samples of noise times `scale`; answers the outputs.
    Channels Feed(int32_t length, float scale) {
        Channels signal = hosted::NoiseChannels(channels, length, seed++);
        for (auto& channel : signal)
            for (float& x : channel)
                x *= scale;
        return Feed(std::move(signal));
    }
    Channels Feed(Channels signal) {
        const size_t length = signal[0].size();
        signal.resize(static_cast<size_t>(buffers), std::vector<float>(length, 0.0f));
        return engine.RunInPlace(signal, {kBlock});
    }

private:
    Engine engine;
    hosted::SetPtr set;
    int32_t channels;
    int32_t buffers = 0;
    uint32_t seed = 7u;
};

// The last sample index (over all channels) that is not a number, or -1.
int64_t LastNonFinite(const Channels& output) {
    int64_t last = -1;
    for (const auto& channel : output)
        for (size_t i = 0; i < channel.size(); ++i)
            if (!std::isfinite(channel[i]))
                last = std::max<int64_t>(last, static_cast<int64_t>(i));
    return last;
}

// The value in effect before the test sets an extreme one: the case's setting or the default.
float Restored(const RecoveryCase& c, KOpcodes& defaults, int32_t index) {
    for (const auto& [settingIndex, value] : c.settings)
        if (settingIndex == index)
            return value;
    return defaults.GetValue(index);
}

class ExtremeValueRecovery : public ::testing::TestWithParam<RecoveryCase> {};

TEST_P(ExtremeValueRecovery, EveryParameterLeavesTheStateFiniteOnceBackAtItsDefault) {
    const RecoveryCase& c = GetParam();
    hosted::DefaultSetGuard guard(c.effect);
    hosted::SetPtr defaults = hosted::MakeSet(c.makeSet);
    for (int32_t index = 0; index < defaults->ParameterCount(); ++index)
        for (float extreme : kExtremes) {
            SCOPED_TRACE(::testing::Message() << "parameter " << index << " at " << extreme);
            FedEngine run(c);
            run.Feed(kBlock, 1.0f);
            run.Apply(index, extreme);
            run.Feed(kHeld, 1.0f);
            run.Apply(index, Restored(c, *defaults, index));
            const int64_t last = LastNonFinite(run.Feed(c.runOn, 1.0f));
            EXPECT_LT(last, kBlock) << "still not a number " << last << " samples after the return";
        }
}

TEST_P(ExtremeValueRecovery, InputNearTheFloatLimitLeavesTheStateFiniteWithinTheWatchInterval) {
    const RecoveryCase& c = GetParam();
    hosted::DefaultSetGuard guard(c.effect);
    FedEngine run(c);
    run.Feed(kHeld, kMax);
    const int64_t last =
        LastNonFinite(run.Feed(static_cast<int32_t>(c.quietBound + c.runOn), 1.0f));
    EXPECT_LT(last, std::max<int64_t>(c.quietBound, 1))
        << "still not a number " << last << " samples later";
}

// The band-pass passes its centre frequency at a gain of 1 and overshoots as
// the sine sets in: at the float limit the first section's output leaves the
// float range and reaches the second section as an infinity. The filter
// hears the input 7 ms late: it is finite from the block after that.
TEST(StereoExpanderBandPass, SineAtTheFloatLimitLeavesTheFilterFinite) {
    const RecoveryCase& c = kCases[12];
    ASSERT_STREQ(c.name, "StereoExpanderMono");
    hosted::DefaultSetGuard guard(c.effect);
    FedEngine run(c);
    const double centreHz = std::sqrt(1000.0 * 3000.0);
    Channels sine(1, std::vector<float>(kHeld));
    for (int32_t i = 0; i < kHeld; ++i)
        sine[0][i] =
            kMax * static_cast<float>(std::sin(2.0 * 3.141592653589793 * centreHz * i / kRate));
    run.Feed(sine);
    const int64_t last = LastNonFinite(run.Feed(c.runOn, 1.0f));
    const int32_t delaySamples = kRate * 7 / 1000;
    EXPECT_LT(last, delaySamples + 2 * kBlock) << "still not a number " << last << " samples later";
}

INSTANTIATE_TEST_SUITE_P(Effects, ExtremeValueRecovery, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RecoveryCase>& info) {
                             return std::string(info.param.name);
                         });

}   // namespace
