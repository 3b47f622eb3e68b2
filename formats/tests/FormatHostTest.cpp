// The LV2 and LADSPA entries driven in-process: both formats give the same
// samples, whatever the block sizes, the buffer aliasing (in place, on another
// channel's input, part-way over it, shared by all channels) or a reactivation;
// bad host input (unconnected ports, a NaN control, a run before activate,
// a nonsense rate) is survived; and the AutoPanner's enumeration reaches the
// triangle the module's described range stops short of.
#include "CommonCorvandelworks.h"
#include "tests/FormatTestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

using namespace format_test;

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kFrames = 6000;

class EveryPlugIn : public ::testing::TestWithParam<int32_t> {};

TEST(FormatCatalogue, BothFormatsOfferTheSameSixteenPlugIns) {
    ASSERT_EQ(PlugInCount(Format::Lv2), 16);
    ASSERT_EQ(PlugInCount(Format::Ladspa), 16);
    std::set<std::string> uris, labels;
    for (int32_t i = 0; i < 16; ++i) {
        const std::string label = Identifier(Format::Ladspa, i);
        EXPECT_EQ(Identifier(Format::Lv2, i), "http://corvandelworks.invalid/lv2/" + label);
        EXPECT_TRUE(
            std::none_of(label.begin(), label.end(), [](char c) { return std::isupper(c); }));
        uris.insert(Identifier(Format::Lv2, i));
        labels.insert(label);
    }
    EXPECT_EQ(uris.size(), 16u);
    EXPECT_EQ(labels.size(), 16u);
}

TEST_P(EveryPlugIn, FormatsAndBlockSplitsGiveTheSameSamples) {
    auto lv2 = Instantiate(Format::Lv2, GetParam(), kRate);
    auto ladspa = Instantiate(Format::Ladspa, GetParam(), kRate);
    ASSERT_TRUE(lv2 && ladspa);
    const std::vector<float> controls = MiddleValues(*lv2);
    const auto whole = Render(*lv2, controls, kFrames, {static_cast<uint32_t>(kFrames)});
    EXPECT_EQ(Render(*ladspa, controls, kFrames, {1, 0, 511, 513, 64, 2048, 7}), whole);
    // Deactivate and activate again: a fresh start, not the old state.
    EXPECT_EQ(Render(*lv2, controls, kFrames, {1024}), whole);
    bool moved = false;
    for (const auto& channel : whole)
        moved = moved ||
                std::any_of(channel.begin(), channel.end(), [](float x) { return x != 0.0f; });
    EXPECT_TRUE(moved);
}

// Hosts may hand the same memory as input and output.
TEST_P(EveryPlugIn, InPlaceBuffersGiveTheSeparateResult) {
    auto separate = Instantiate(Format::Lv2, GetParam(), kRate);
    auto inPlace = Instantiate(Format::Lv2, GetParam(), kRate);
    ASSERT_TRUE(separate && inPlace);
    std::vector<float> controls = MiddleValues(*separate);
    const auto expected = Render(*separate, controls, kFrames, {256});

    const int32_t channels = std::max(inPlace->ins, inPlace->outs);
    std::vector<std::vector<float>> buffers;
    for (int32_t c = 0; c < channels; ++c)
        buffers.push_back(c < inPlace->ins ? Noise(kFrames, static_cast<uint32_t>(c + 1))
                                           : std::vector<float>(kFrames, 123.0f));
    const uint32_t first = static_cast<uint32_t>(inPlace->ins + inPlace->outs);
    for (size_t i = 0; i < controls.size(); ++i)
        inPlace->Connect(first + static_cast<uint32_t>(i), &controls[i]);
    inPlace->Activate();
    for (size_t done = 0; done < kFrames; done += 256) {
        for (int32_t c = 0; c < inPlace->ins; ++c)
            inPlace->Connect(static_cast<uint32_t>(c),
                             buffers[static_cast<size_t>(c)].data() + done);
        for (int32_t c = 0; c < inPlace->outs; ++c)
            inPlace->Connect(static_cast<uint32_t>(inPlace->ins + c),
                             buffers[static_cast<size_t>(c)].data() + done);
        inPlace->Run(static_cast<uint32_t>(std::min<size_t>(256, kFrames - done)));
    }
    inPlace->Deactivate();
    for (int32_t c = 0; c < inPlace->outs; ++c)
        EXPECT_EQ(buffers[static_cast<size_t>(c)], expected[static_cast<size_t>(c)])
            << "channel " << c;
}

// Where a case puts one port's buffer in a shared pool: a slot of its own or
// another port's, shifted by some samples.
struct Place {
    int32_t slot;
    int32_t shift;
};

struct Aliasing {
    const char* name;
    Place (*input)(int32_t channel, int32_t ins, size_t block);
    Place (*output)(int32_t channel, int32_t ins);
    bool oneInputBuffer;   // every input channel carries the same samples
    std::vector<uint32_t> blocks;
};

// Output slots start after the inputs' and outputs' own ranges unless a case puts them on an input.
Place OwnInput(int32_t channel, int32_t, size_t) { return {channel, 0}; }
Place OwnOutput(int32_t channel, int32_t ins) { return {ins + channel, 0}; }

// clang-format off
const Aliasing kAliasings[] = {
    {"separate", OwnInput, OwnOutput, false, {256, 2048, 7}},
    // Extra outputs (mono to stereo) keep a buffer of their own.
    {"in place", OwnInput, [](int32_t c, int32_t ins) { return c < ins ? Place{c, 0} : OwnOutput(c, ins); },
     false, {2048, 64, 300}},
    // Each output on the next channel's input; mono to stereo puts its right output on the input.
    {"on the next channel's input", OwnInput,
     [](int32_t c, int32_t ins) {
         return ins > 1 ? Place{(c + 1) % ins, 0} : c == 0 ? OwnOutput(c, ins) : Place{0, 0};
     },
     false, {2048, 100}},
    // Partly over the input, 3 samples later: within one run of at most 512 frames.
    {"3 samples into the input", OwnInput,
     [](int32_t c, int32_t ins) { return c < ins ? Place{c, 3} : OwnOutput(c, ins); }, false, {256, 500, 1}},
    {"5 samples before the input", OwnInput,
     [](int32_t c, int32_t ins) { return c < ins ? Place{c, -5} : OwnOutput(c, ins); }, false, {2048, 64}},
    // lv2bench's connection: one buffer for every input, another for every output.
    {"one buffer each way", [](int32_t, int32_t, size_t) { return Place{0, 0}; },
     [](int32_t, int32_t) { return Place{1, 0}; }, true, {512, 64, 4096}},
    // Hosts that hand over the next piece of an input ring each run, outputs fixed
    // (the shorter runs after a longer one keep the route it chose, if it holds).
    {"inputs moving each run", [](int32_t c, int32_t, size_t b) { return Place{c, static_cast<int32_t>(b % 3) * 5}; },
     OwnOutput, false, {64, 512, 100}},
    {"inputs onto their outputs every other run",
     [](int32_t c, int32_t ins, size_t b) { return b % 2 != 0 ? OwnOutput(c, ins) : Place{c, 0}; }, OwnOutput,
     false, {300, 64}},
    {"inputs 3 samples into their outputs every other run",
     [](int32_t c, int32_t ins, size_t b) { return b % 2 != 0 ? Place{ins + c, 3} : Place{c, 0}; }, OwnOutput,
     false, {300, 64}},
    {"inputs 5 samples before their outputs every other run",
     [](int32_t c, int32_t ins, size_t b) { return b % 2 != 0 ? Place{ins + c, -5} : Place{c, 0}; }, OwnOutput,
     false, {300, 64}},
};
// clang-format on

constexpr uint32_t kLongestBlock = 4096;
constexpr size_t kSlotStride = kLongestBlock + 16;

// Runs the inputs through the plug-in with its buffers placed as the case
// says, fresh in every block: the pool starts each block at 123 and the
// inputs are written into it before the run.
std::vector<std::vector<float>> RenderPlaced(PlugIn& plugIn, std::vector<float> controls,
                                             const std::vector<std::vector<float>>& in,
                                             size_t frames, const Aliasing& aliasing,
                                             const std::vector<uint32_t>& blocks) {
    auto offset = [](Place p) {
        return static_cast<size_t>(p.slot + 1) * kSlotStride + static_cast<size_t>(p.shift);
    };
    std::vector<float> pool(static_cast<size_t>(plugIn.ins + plugIn.outs + 2) * kSlotStride);
    const uint32_t first = static_cast<uint32_t>(plugIn.ins + plugIn.outs);
    for (size_t i = 0; i < controls.size(); ++i)
        plugIn.Connect(first + static_cast<uint32_t>(i), &controls[i]);
    std::vector<std::vector<float>> out(static_cast<size_t>(plugIn.outs),
                                        std::vector<float>(frames));
    plugIn.Activate();
    size_t done = 0;
    for (size_t b = 0; done < frames; ++b) {
        const size_t n = std::min<size_t>(blocks[b % blocks.size()], frames - done);
        std::fill(pool.begin(), pool.end(), 123.0f);
        for (int32_t c = 0; c < plugIn.ins; ++c) {
            float* buffer = pool.data() + offset(aliasing.input(c, plugIn.ins, b));
            std::copy_n(in[static_cast<size_t>(c)].begin() + static_cast<std::ptrdiff_t>(done), n,
                        buffer);
            plugIn.Connect(static_cast<uint32_t>(c), buffer);
        }
        for (int32_t c = 0; c < plugIn.outs; ++c)
            plugIn.Connect(static_cast<uint32_t>(plugIn.ins + c),
                           pool.data() + offset(aliasing.output(c, plugIn.ins)));
        plugIn.Run(static_cast<uint32_t>(n));
        for (int32_t c = 0; c < plugIn.outs; ++c)
            std::copy_n(pool.data() + offset(aliasing.output(c, plugIn.ins)), n,
                        out[static_cast<size_t>(c)].begin() + static_cast<std::ptrdiff_t>(done));
        done += n;
    }
    plugIn.Deactivate();
    return out;
}

// Whatever the host's buffers share, each run reads its inputs as they were
// before it: the samples of separate buffers, in both formats. Outputs sharing
// one buffer end with the last channel's samples.
TEST_P(EveryPlugIn, BufferAliasingGivesTheSeparateResult) {
    for (Format format : {Format::Lv2, Format::Ladspa}) {
        for (const Aliasing& aliasing : kAliasings) {
            auto reference = Instantiate(format, GetParam(), kRate);
            auto placed = Instantiate(format, GetParam(), kRate);
            ASSERT_TRUE(reference && placed);
            const std::vector<float> controls = MiddleValues(*placed);
            std::vector<std::vector<float>> in;
            for (int32_t c = 0; c < placed->ins; ++c)
                in.push_back(
                    Noise(kFrames, aliasing.oneInputBuffer ? 1u : static_cast<uint32_t>(c + 1)));
            auto expected =
                RenderPlaced(*reference, controls, in, kFrames, kAliasings[0], {kLongestBlock});
            if (aliasing.oneInputBuffer)
                std::fill(expected.begin(), expected.end(), expected.back());
            const auto got =
                RenderPlaced(*placed, controls, in, kFrames, aliasing, aliasing.blocks);
            for (size_t c = 0; c < got.size(); ++c)
                EXPECT_EQ(got[c], expected[c]) << (format == Format::Lv2 ? "LV2, " : "LADSPA, ")
                                               << aliasing.name << ", channel " << c;
        }
    }
}

TEST_P(EveryPlugIn, SurvivesBadHostInput) {
    for (double rate : {0.0, -48000.0, static_cast<double>(NAN), 1e12})
        EXPECT_EQ(Instantiate(Format::Lv2, GetParam(), rate), nullptr) << rate;
    auto plugIn = Instantiate(Format::Lv2, GetParam(), kRate);
    ASSERT_TRUE(plugIn);
    std::vector<float> out(64, 5.0f);
    plugIn->Connect(static_cast<uint32_t>(plugIn->ins), out.data());
    plugIn->Run(64);   // before activate: silence
    EXPECT_EQ(out, std::vector<float>(64, 0.0f));
    plugIn->Connect(9999, out.data());   // no such port
    plugIn->Activate();
    plugIn->Run(0);
    plugIn->Run(64);   // inputs and controls unconnected
    plugIn->Deactivate();

    // A NaN control is not applied: the same samples as controls never connected.
    auto withNan = Instantiate(Format::Lv2, GetParam(), kRate);
    auto untouched = Instantiate(Format::Lv2, GetParam(), kRate);
    const auto expected = Render(*untouched, {}, kFrames, {512});
    EXPECT_EQ(Render(*withNan, std::vector<float>(withNan->controls.size(), NAN), kFrames, {512}),
              expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryPlugIn, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return Identifier(Format::Ladspa, info.param);
                         });

// The module driven directly: AutoPanner, one input, stored Waveform value.
std::vector<std::vector<float>> AutoPannerDirect(float waveform, size_t frames) {
    void* module = dlopen(FORMAT_MODULE, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(module, nullptr);
    auto getCreator =
        reinterpret_cast<VcGetCreatorOfPlugInFn>(dlsym(module, "VcGetCreatorOfPlugIn"));
    EngineFactory engineFactory = nullptr;
    EditorFactory editorFactory = nullptr;
    ParameterFactory parameterFactory = nullptr;
    EXPECT_EQ(getCreator("AutoPanner", 1, &engineFactory, &editorFactory, &parameterFactory), 1);
    OpcodesInterface* set = parameterFactory();
    HostRequest answer = [](void*, EngineInterface*, int32_t, intptr_t, intptr_t) -> int32_t {
        return 0;
    };
    EngineInterface* engine = engineFactory(answer, nullptr, set);
    AudioFormat format{static_cast<int32_t>(kRate), 1, 0, 32};
    engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0);
    AudioFormat again{static_cast<int32_t>(kRate), 1, 0, 32};
    engine->dispatch(engine, VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&again), 0);
    set->setValue(set, 0, 2.0f);   // LFO Freq in Hz
    engine->apply(engine, set, 0);
    set->setValue(set, 2, waveform);
    engine->apply(engine, set, 2);
    engine->dispatch(engine, VC_OP_START, 0, 0);
    std::vector<std::vector<float>> buffers{Noise(frames, 1), std::vector<float>(frames, 0.0f)};
    float* pointers[] = {buffers[0].data(), buffers[1].data()};
    AudioBlock block{};
    block.inputs = pointers;
    block.sampleCount = static_cast<int32_t>(frames);
    block.inPlace = 1;
    engine->process(engine, &block);
    engine->dispatch(engine, VC_OP_STOP, 0, 0);
    engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
    engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
    set->release(set);
    dlclose(module);
    return buffers;
}

TEST(AutoPannerWaveform, EnumerationReachesSinePulseAndTriangle) {
    const int32_t monoRow = 8;   // autopanner_mono
    ASSERT_EQ(Identifier(Format::Ladspa, monoRow), "autopanner_mono");
    const float stored[] = {0.0f, 0.5f, 1.0f};
    std::vector<std::vector<std::vector<float>>> outputs;
    for (int32_t choice = 0; choice < 3; ++choice) {
        auto plugIn = Instantiate(Format::Lv2, monoRow, kRate);
        ASSERT_TRUE(plugIn);
        // LFO 2 Hz, width 75 %, waveform, both outputs at 0 dB.
        const std::vector<float> controls{2.0f, 75.0f, static_cast<float>(choice), 0.0f, 0.0f};
        outputs.push_back(Render(*plugIn, controls, 48000, {4096}));
        auto direct = AutoPannerDirect(stored[choice], 48000);
        EXPECT_EQ(outputs.back(), direct) << "choice " << choice;
    }
    EXPECT_NE(outputs[0], outputs[1]);
    EXPECT_NE(outputs[1], outputs[2]);
    EXPECT_NE(outputs[0], outputs[2]);
}

}   // namespace
