// Chorus, AutoPanner, Reverb, both levelers and the StereoExpander through the
// exports: each row's factories from VcGetCreatorOfPlugIn, the engines driven
// only through their C structures, the numbers a host can see.
#include "ModuleTest.h"
#include "../support/GuardedChannels.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using module_host::Engine;
using module_host::ParameterSet;

using test_support::Channels;
using test_support::GuardedChannels;

// 10^(0.05 dB) with 0.05 a float and the power in double, stored as a float.
float Gain(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(0.05f) * db)); }

Channels Noise(int32_t channels, int32_t length, uint32_t seed = 7u) {
    Channels out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : out)
        for (float& v : channel) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int32_t>(seed >> 8) - (1 << 23)) /
                static_cast<float>(1 << 23);
        }
    return out;
}

// One block through the process entry, or the process-adding entry: in place
// when `outputs` is null (the result lands in `inputs`), else into `outputs`.
int32_t RunBlock(const Engine& engine, Channels& inputs, Channels* outputs, bool adding = false) {
    GuardedChannels in(inputs);
    GuardedChannels out(outputs != nullptr ? *outputs : Channels{});
    AudioBlock block{};
    block.inputs = in.Pointers();
    block.outputs = outputs != nullptr ? out.Pointers() : nullptr;
    block.inPlace = outputs != nullptr ? 0 : 1;
    block.sampleCount = static_cast<int32_t>(inputs[0].size());
    const int32_t answer = adding ? engine->processAdding(engine.Get(), &block)
                                  : engine->process(engine.Get(), &block);
    EXPECT_TRUE(in.GuardsIntact());
    EXPECT_TRUE(out.GuardsIntact());
    inputs = in.Content();
    if (outputs != nullptr)
        *outputs = out.Content();
    return answer;
}

// Opcode 29 for `in` channels: the status and the output count (-1 when left alone).
std::pair<int32_t, int32_t> CheckFormat(const Engine& engine, int32_t in) {
    FormatCheck check{in, -1, 44100, 0, 16};
    const auto status = static_cast<int32_t>(
        engine.Dispatch(VC_OP_CHECK_FORMAT, reinterpret_cast<intptr_t>(&check)));
    return {status, check.outChannels};
}

using Changes = std::initializer_list<std::pair<int32_t, float>>;

class EffectsModule : public ModuleTest {
protected:
    // An engine of `row` built on a fresh set of the row's factory with
    // `changes` made, so what other tests left in the default sets plays no part.
    std::unique_ptr<Engine> Make(int32_t row, Changes changes) {
        ParameterSet initial(row);
        EXPECT_TRUE(initial) << module_host::kRowNames[row];
        if (!initial)
            return nullptr;
        for (const auto& [index, value] : changes)
            initial->setValue(initial.Get(), index, value);
        auto engine = std::make_unique<Engine>(row, &host, initial.Get());
        EXPECT_TRUE(*engine) << module_host::kRowNames[row];
        return *engine ? std::move(engine) : nullptr;
    }
    int32_t FormatRequests() const { return host.formatChangeRequests; }

    // Host mode 2: closed engines leave the module's default sets as they are.
    void SetUp() override {
        ModuleTest::SetUp();
        host.modeAnswer = VC_HOST_MODE_2;
    }
    module_host::Host host;
};

// ---- Chorus ------------------------------------------------------------------

// 3 ms at 44.1 kHz is 132 samples; Width 0 holds every tap at halfDelay = 66
// samples behind. Mix 1 gives the wet signal alone, each tap scaled by Output Lev
// (-6 dB); stereo, the left output hears taps A and C from the left line and the
// right output tap B from the right line and tap C. Feedback 0 leaves one echo.
struct ChorusEchoCase {
    const char* name;
    int32_t channels;
    std::vector<float> atHalfDelay;   // per output, for an impulse into the left input
};

class ChorusWidthZero : public EffectsModule,
                        public ::testing::WithParamInterface<ChorusEchoCase> {};

TEST_P(ChorusWidthZero, IsAStaticDelayOfHalfTheDelay) {
    const ChorusEchoCase& c = GetParam();
    auto chorus = Make(module_host::kChorusRow, {{2, 0.0f}, {3, 0.0f}});   // Width, Feedback
    ASSERT_TRUE(chorus);
    ASSERT_EQ(chorus->Prepare(44100, c.channels), 0);
    ASSERT_EQ(chorus->Dispatch(VC_OP_START), 0);   // silences the lines
    Channels audio(static_cast<size_t>(c.channels), std::vector<float>(300, 0.0f));
    audio[0][0] = 1.0f;
    ASSERT_EQ(RunBlock(*chorus, audio, nullptr), 300);
    for (size_t k = 0; k < audio.size(); ++k)
        for (size_t n = 0; n < audio[k].size(); ++n)
            ASSERT_EQ(audio[k][n], n == 66 ? c.atHalfDelay[k] : 0.0f)
                << "output " << k << " sample " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ChorusWidthZero,
    ::testing::Values(ChorusEchoCase{"Mono", 1, {Gain(-6.0f)}},
                      ChorusEchoCase{"Stereo", 2, {2.0f * Gain(-6.0f), Gain(-6.0f)}}),
    [](const auto& info) { return std::string(info.param.name); });

class ChorusMixZero : public EffectsModule, public ::testing::WithParamInterface<int32_t> {};

TEST_P(ChorusMixZero, LeavesTheDrySignal) {
    auto chorus = Make(module_host::kChorusRow, {{8, 0.0f}});   // Mix
    ASSERT_TRUE(chorus);
    ASSERT_EQ(chorus->Prepare(44100, GetParam()), 0);
    ASSERT_EQ(chorus->Dispatch(VC_OP_START), 0);
    const Channels dry = Noise(GetParam(), 5000);
    Channels audio = dry;
    ASSERT_EQ(RunBlock(*chorus, audio, nullptr), 5000);
    EXPECT_EQ(audio, dry);
}

INSTANTIATE_TEST_SUITE_P(Formats, ChorusMixZero, ::testing::Values(1, 2));

// ---- AutoPanner --------------------------------------------------------------

TEST_F(EffectsModule, AutoPannerMakesStereoOfMono) {
    auto panner = Make(module_host::kAutoPannerRow, {});
    ASSERT_TRUE(panner);
    EXPECT_EQ(CheckFormat(*panner, 1), std::make_pair(0, 2));
    EXPECT_EQ(CheckFormat(*panner, 2), std::make_pair(0, 2));
    EXPECT_EQ(CheckFormat(*panner, 3),
              std::make_pair(static_cast<int32_t>(VC_STATUS_CHANNELS_REFUSED), -1));
    AudioFormat format{44100, 1, 0, 16};
    ASSERT_EQ(panner->Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)), 0);
    EXPECT_EQ(format.channelCount, 2);
    EXPECT_EQ(panner->Dispatch(VC_OP_IN_CHANNELS), 1);
    EXPECT_EQ(panner->Dispatch(VC_OP_OUT_CHANNELS), 2);
}

struct PanCase {
    const char* name;
    float frequencyHz;
    float waveform;
    float outDb;   // both sides
};

class AutoPannerWidthZero : public EffectsModule, public ::testing::WithParamInterface<PanCase> {};

// p = 0.5 for every sample: each side is half the input times its output gain.
TEST_P(AutoPannerWidthZero, GivesBothSidesHalfTheMonoInput) {
    const PanCase& c = GetParam();
    auto panner =
        Make(module_host::kAutoPannerRow,
             {{0, c.frequencyHz}, {1, 0.0f}, {2, c.waveform}, {3, c.outDb}, {4, c.outDb}});
    ASSERT_TRUE(panner);
    ASSERT_EQ(panner->Prepare(44100, 1), 0);
    Channels in = Noise(1, 4000);
    Channels out(2, std::vector<float>(4000, 9.0f));
    ASSERT_EQ(RunBlock(*panner, in, &out), 4000);
    const float side = 0.5f * Gain(c.outDb);
    for (size_t n = 0; n < in[0].size(); ++n) {
        ASSERT_EQ(out[0][n], side * in[0][n]) << "sample " << n;
        ASSERT_EQ(out[1][n], out[0][n]) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Waveforms, AutoPannerWidthZero,
                         ::testing::Values(PanCase{"SineAtTheDefaults", 0.1f, 0.0f, 0.0f},
                                           PanCase{"PulseFast", 50.0f, 0.5f, 0.0f},
                                           PanCase{"TriangleQuieter", 13.0f, 1.0f, -6.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Reverb ------------------------------------------------------------------

// With the defaults at 44.1 kHz the tail is 109342 samples, handed over in
// chunks of 4096 while the host answers 1: 26 of them and one of 2846.
struct TailCase {
    const char* name;
    std::vector<int32_t> answers;   // to successive tail blocks; 1 once used up
    std::vector<int32_t> chunks;
    int32_t stopStatus;
};

std::vector<int32_t> WholeTail() {
    std::vector<int32_t> chunks(26, 4096);
    chunks.push_back(2846);
    return chunks;
}

class ReverbTail : public EffectsModule, public ::testing::WithParamInterface<TailCase> {};

TEST_P(ReverbTail, IsDeliveredInChunksUntilTheHostSaysNo) {
    const TailCase& c = GetParam();
    host.tailAnswers = c.answers;
    auto reverb = Make(module_host::kReverbRow, {});
    ASSERT_TRUE(reverb);
    ASSERT_EQ(reverb->Prepare(44100, 2), 0);
    ASSERT_EQ(reverb->Dispatch(VC_OP_START), 0);
    Channels audio = Noise(2, 5000);
    ASSERT_EQ(RunBlock(*reverb, audio, nullptr), 5000);
    EXPECT_EQ(reverb->Dispatch(VC_OP_STOP), c.stopStatus);
    std::vector<int32_t> chunks;
    for (const auto& tail : host.tailBlocksKept) {
        chunks.push_back(tail.sampleCount);
        EXPECT_EQ(tail.channelCount, 2);
        EXPECT_EQ(tail.engine, reverb->Get());
        EXPECT_EQ(tail.one, 1);
    }
    EXPECT_EQ(chunks, c.chunks);
}

INSTANTIATE_TEST_SUITE_P(Answers, ReverbTail,
                         ::testing::Values(TailCase{"Accepted", {}, WholeTail(), 0},
                                           TailCase{"RefusedAtOnce",
                                                    {0},
                                                    {4096},
                                                    static_cast<int32_t>(VC_STATUS_TAIL_STOPPED)}),
                         [](const auto& info) { return std::string(info.param.name); });

// In place the outputs hold the dry input, which the adding entry counts twice.
TEST_F(EffectsModule, ReverbAddingInPlaceGivesTwiceTheDryPlusTheWet) {
    auto processing = Make(module_host::kReverbRow, {});
    auto adding = Make(module_host::kReverbRow, {});
    ASSERT_TRUE(processing && adding);
    for (Engine* e : {processing.get(), adding.get()}) {
        ASSERT_EQ(e->Prepare(44100, 2), 0);
        ASSERT_EQ(e->Dispatch(VC_OP_START), 0);
    }
    const Channels dry = Noise(2, 6000, 3u);
    Channels stored = dry, added = dry;
    ASSERT_EQ(RunBlock(*processing, stored, nullptr), 6000);
    ASSERT_EQ(RunBlock(*adding, added, nullptr, true), 6000);
    ASSERT_NE(stored, dry);   // the wet signal is there
    for (size_t k = 0; k < dry.size(); ++k)
        for (size_t n = 0; n < dry[k].size(); ++n)
            ASSERT_EQ(added[k][n], dry[k][n] + stored[k][n]) << "channel " << k << " sample " << n;
}

// ---- Leveler and Leveler Multi -------------------------------------------------

// Index 0 is Volume Left of the Leveler (all a mono input hears) and the one
// volume of the Leveler Multi.
struct VolumeCase {
    const char* name;
    int32_t row;
    int32_t channels;
    float db;
    float about;   // the gain as quoted for this volume
};

class LevelerVolume : public EffectsModule, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(LevelerVolume, ScalesEverySampleByTheGain) {
    const VolumeCase& c = GetParam();
    auto leveler = Make(c.row, {{0, c.db}});
    ASSERT_TRUE(leveler);
    ASSERT_EQ(leveler->Prepare(44100, c.channels), 0);
    EXPECT_EQ(leveler->Dispatch(VC_OP_OUT_CHANNELS), c.channels);
    const Channels dry = Noise(c.channels, 1000);
    Channels audio = dry;
    ASSERT_EQ(RunBlock(*leveler, audio, nullptr), 1000);
    const float gain = Gain(c.db);
    EXPECT_NEAR(gain, c.about, c.about * 1e-4f);
    for (size_t k = 0; k < dry.size(); ++k)
        for (size_t n = 0; n < dry[k].size(); ++n)
            ASSERT_EQ(audio[k][n], gain * dry[k][n]) << "channel " << k << " sample " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Volumes, LevelerVolume,
    ::testing::Values(VolumeCase{"LevelerMinus48", module_host::kLevelerRow, 1, -48.0f, 0.003981f},
                      VolumeCase{"LevelerPlus12", module_host::kLevelerRow, 1, 12.0f, 3.981f},
                      VolumeCase{"LevelerZeroIsExactlyOne", module_host::kLevelerRow, 1, 0.0f,
                                 1.0f},
                      VolumeCase{"LevelerMinus6", module_host::kLevelerRow, 1, -6.0f, 0.50119f},
                      VolumeCase{"MultiSixChannelsMinusATenth", module_host::kLevelerMultiRow, 6,
                                 -0.1f, 0.98855f}),
    [](const auto& info) { return std::string(info.param.name); });

// Volumes 0 dB, Stereo Link off, Mix to mono as given.
std::vector<float> LevelerValues(float mix) { return {0.0f, 0.0f, 0.0f, mix}; }

TEST_F(EffectsModule, LevelerMixToMonoAsksOnceForEveryChange) {
    auto leveler = Make(module_host::kLevelerRow, {});
    ASSERT_TRUE(leveler);
    ASSERT_EQ(leveler->Prepare(44100, 2), 0);
    leveler->Apply(LevelerValues(0.0f));
    EXPECT_EQ(FormatRequests(), 0);

    leveler->Apply(LevelerValues(1.0f));
    EXPECT_EQ(FormatRequests(), 1);
    leveler->Apply(LevelerValues(1.0f));          // the same value again
    leveler->Apply({-6.0f, -6.0f, 0.0f, 1.0f});   // other values only
    EXPECT_EQ(FormatRequests(), 1);
    EXPECT_EQ(CheckFormat(*leveler, 2), std::make_pair(0, 1));
    AudioFormat format{44100, 2, 0, 16};
    EXPECT_EQ(leveler->Dispatch(VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&format)), 0);
    EXPECT_EQ(format.channelCount, 1);
    EXPECT_EQ(leveler->Dispatch(VC_OP_OUT_CHANNELS), 1);

    // At 0 dB full scale on both sides sums to twice full scale: no normalisation.
    leveler->Apply(LevelerValues(1.0f));
    Channels in(2, std::vector<float>(256, 1.0f));
    Channels out(1, std::vector<float>(256, 0.0f));
    ASSERT_EQ(RunBlock(*leveler, in, &out), 256);
    EXPECT_EQ(out[0], std::vector<float>(256, 2.0f));

    leveler->Apply(LevelerValues(0.0f));
    EXPECT_EQ(FormatRequests(), 2);
    EXPECT_EQ(CheckFormat(*leveler, 2), std::make_pair(0, 2));
}

// ---- StereoExpander ----------------------------------------------------------

// Width 0.5 gives the side its own weight again: out = mid +- side.
TEST_F(EffectsModule, StereoExpanderAtHalfWidthPassesStereo) {
    auto expander = Make(module_host::kStereoExpanderRow, {{1, 0.5f}});   // Width
    ASSERT_TRUE(expander);
    ASSERT_EQ(expander->Prepare(44100, 2), 0);
    const Channels dry = Noise(2, 3000);
    Channels audio = dry;
    ASSERT_EQ(RunBlock(*expander, audio, nullptr), 3000);
    for (size_t k = 0; k < dry.size(); ++k)
        for (size_t n = 0; n < dry[k].size(); ++n)
            ASSERT_NEAR(audio[k][n], dry[k][n], 4e-7f) << "channel " << k << " sample " << n;
}

// The engine answers 0xDFFCEFF5, a negative status, which the entry hands on as -1.
TEST_F(EffectsModule, StereoExpanderRefusesToAddAndTouchesNothing) {
    auto expander = Make(module_host::kStereoExpanderRow, {});
    ASSERT_TRUE(expander);
    ASSERT_EQ(expander->Prepare(44100, 2), 0);
    Channels in = Noise(2, 64);
    Channels out(2, std::vector<float>(64, 0.125f));
    EXPECT_EQ(RunBlock(*expander, in, &out, true), -1);
    EXPECT_EQ(out, Channels(2, std::vector<float>(64, 0.125f)));
}

}   // namespace
