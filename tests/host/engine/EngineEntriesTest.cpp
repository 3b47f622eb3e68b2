// The process, process-adding, apply and report entries of EngineInterface,
// called the way a host calls them.
#include "tests/support/TestEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_support::EngineRig;
using test_support::MakeBlock;
using test_support::TestBuffers;
using test_support::TestOpcodes;

// Drives a test engine through its host-facing function table and checks the answers, the written
// samples, the journal of engine calls and the meters. A typical test prepares an EngineRig, sets
// bypass, mute or meters by opcode, wraps guarded TestBuffers in an AudioBlock and sends it
// through process or processAdding. The engine doubles its input unless a test sets another gain,
// so expected samples follow from one input ramp. The routing and bypass suites run each layout
// through both entries, while the sole-owner suite runs each case twice on fresh rigs and compares
// the outcomes.
constexpr int32_t kFrames = 8;
// Non-zero, so that an output left alone (0.5) differs from a silenced one (0), and adding onto it
// differs from overwriting it.
constexpr float kOutputFill = 0.5f;

enum class Entry { Process, Adding };

// Hands the block on unchecked, so a test can pass null and see how the entry itself copes.
int32_t Call(EngineRig& rig, Entry entry, AudioBlock* block) {
    return entry == Entry::Process ? rig.iface->process(rig.iface, block)
                                   : rig.iface->processAdding(rig.iface, block);
}

std::string EntryName(Entry entry) { return entry == Entry::Process ? "Process" : "Adding"; }

// A rising ramp that differs per channel: channel 0 runs from 0.10 to 0.17, channel 1 from 0.20 to
// 0.27. Swapped channels show up, and a peak tells which sample was the last one metered.
float InputSample(int32_t channel, int32_t s) {
    return 0.1f * static_cast<float>(channel + 1) + 0.01f * static_cast<float>(s);
}

// Channels from the given number on keep whatever the buffers were created with; the bypass tests
// rely on that to see a copy arrive.
void FillInputs(TestBuffers& inputs, int32_t channels) {
    for (int32_t k = 0; k < channels; ++k)
        for (int32_t s = 0; s < kFrames; ++s)
            inputs[k][s] = InputSample(k, s);
}

// The results are compared with exact equality. That holds because doubling a float is exact: x +
// 2x rounds once, just as 3x does here, and so does 0.5 + 2x.
std::vector<float> Expected(float before, float inputScale, int32_t channel) {
    std::vector<float> v;
    for (int32_t s = 0; s < kFrames; ++s)
        v.push_back(before + inputScale * InputSample(channel, s));
    return v;
}

// ---- where the output goes ------------------------------------------------

struct RoutingCase {
    const char* name;
    // Counts only when the block has no separate outputs; with both given, the separate outputs
    // win.
    int32_t inPlace;
    bool separateOutputs;
    bool inputsWritten;    // the engine processed into the inputs
    bool outputsWritten;   // ... or into the separate outputs
    int32_t frames;        // the entry's answer
};

// Crosses the four routings with the two entries, eight tests in all.
class OutputRouting : public ::testing::TestWithParam<std::tuple<RoutingCase, Entry>> {};

// Checks inputs and outputs in each case, so a write to the wrong side fails as surely as a
// missing one. For the adding entry with separate outputs, sample 0 of channel 0 becomes 0.5 + 2 x
// 0.1 = 0.7 while the input stays at 0.1.
TEST_P(OutputRouting, WritesIntoTheBlocksOutputChannels) {
    const RoutingCase& c = std::get<0>(GetParam());
    const Entry entry = std::get<1>(GetParam());
    EngineRig rig;
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    TestBuffers inputs(2, kFrames);
    TestBuffers outputs(2, kFrames, kOutputFill);
    FillInputs(inputs, 2);
    AudioBlock block = MakeBlock(inputs.Pointers(),
                                 c.separateOutputs ? outputs.Pointers() : nullptr, kFrames,
                                 c.inPlace);
    EXPECT_EQ(Call(rig, entry, &block), c.frames);
    // In place, the adding entry adds onto the input itself, so x becomes x + 2x, hence the factor
    // 3 where process gives 2.
    const bool adding = entry == Entry::Adding;
    for (int32_t k = 0; k < 2; ++k) {
        // Process: 2 x in; adding: what was there + 2 x in.
        EXPECT_EQ(inputs.Channel(k), c.inputsWritten ? Expected(0.0f, adding ? 3.0f : 2.0f, k)
                                                     : Expected(0.0f, 1.0f, k))
            << "input " << k;
        EXPECT_EQ(outputs.Channel(k), c.outputsWritten
                                          ? Expected(adding ? kOutputFill : 0.0f, 2.0f, k)
                                          : std::vector<float>(kFrames, kOutputFill))
            << "output " << k;
    }
    EXPECT_TRUE(inputs.GuardsIntact());
    EXPECT_TRUE(outputs.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, OutputRouting,
    ::testing::Combine(
        // No output channels once answered the full count for frames never written.
        ::testing::Values(RoutingCase{"InPlaceWithoutOutputs", 1, false, true, false, kFrames},
                          RoutingCase{"InPlaceFlagWithOutputs", 1, true, false, true, kFrames},
                          RoutingCase{"SeparateOutputs", 0, true, false, true, kFrames},
                          RoutingCase{"NoOutputsAtAll", 0, false, false, false, 0}),
        ::testing::Values(Entry::Process, Entry::Adding)),
    [](const auto& info) {
        // Joins both parameters, as in "SeparateOutputsAdding". GoogleTest wants these names
        // unique within the suite and made of letters, digits and underscores, so a new case name
        // may hold no spaces or dashes.
        return std::string(std::get<0>(info.param).name) + EntryName(std::get<1>(info.param));
    });

// ---- bypass ---------------------------------------------------------------

struct BypassCase {
    const char* name;
    int32_t inChannels;
    int32_t outChannels;
    int32_t inPlace;
    // Two entries even for a mono output, since the buffers have two channels and the second must
    // be shown to stay as it was.
    std::vector<std::vector<float>> after;   // per output channel (in place: per input channel)
};

class BypassedBlock : public ::testing::TestWithParam<std::tuple<BypassCase, Entry>> {};

// Bypass leaves a channel that has its own input alone and copies input 0 into outputs beyond the
// input count. With separate mono to stereo, output 0 therefore keeps its fill and output 1
// receives input 0; with equal counts nothing is written.
TEST_P(BypassedBlock, CopiesInputZeroOnlyIntoTheExtraOutputs) {
    const BypassCase& c = std::get<0>(GetParam());
    EngineRig rig;
    rig.engine->config.outChannels = c.outChannels;
    ASSERT_EQ(rig.Prepare(44100, c.inChannels), 0);
    rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    // Filled with 0.5 first because a mono case writes the ramp to channel 0 alone. In place,
    // channel 1 must then change from 0.5 to the ramp of channel 0, which proves the copy.
    TestBuffers inputs(2, kFrames, kOutputFill);
    TestBuffers outputs(2, kFrames, kOutputFill);
    FillInputs(inputs, c.inChannels);
    AudioBlock block =
        MakeBlock(inputs.Pointers(), c.inPlace ? nullptr : outputs.Pointers(), kFrames, c.inPlace);
    EXPECT_EQ(Call(rig, std::get<1>(GetParam()), &block), kFrames);
    // An in-place block carries no output pointers, so the result is looked for in the inputs.
    TestBuffers& checked = c.inPlace ? inputs : outputs;
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_EQ(checked.Channel(k), c.after[static_cast<size_t>(k)]) << "channel " << k;
    // Bypass is settled before the engine is reached, for both entries, yet the answer is still
    // the full frame count.
    EXPECT_EQ(rig.journal.processCalls + rig.journal.processAddingCalls, 0);
    EXPECT_TRUE(inputs.GuardsIntact());
    EXPECT_TRUE(outputs.GuardsIntact());
}

// Parentheses are needed: they make eight samples of 0.5, where braces would make a list of the
// two values 8 and 0.5.
const std::vector<float> kFill(kFrames, kOutputFill);

INSTANTIATE_TEST_SUITE_P(
    Layouts, BypassedBlock,
    ::testing::Combine(
        ::testing::Values(
            BypassCase{"MonoToStereoSeparate", 1, 2, 0, {kFill, Expected(0.0f, 1.0f, 0)}},
            BypassCase{
                "MonoToStereoInPlace", 1, 2, 1, {Expected(0.0f, 1.0f, 0), Expected(0.0f, 1.0f, 0)}},
            BypassCase{"StereoSeparate", 2, 2, 0, {kFill, kFill}},
            BypassCase{
                "StereoInPlace", 2, 2, 1, {Expected(0.0f, 1.0f, 0), Expected(0.0f, 1.0f, 1)}},
            BypassCase{"StereoToMonoSeparate", 2, 1, 0, {kFill, kFill}}),
        ::testing::Values(Entry::Process, Entry::Adding)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + EntryName(std::get<1>(info.param));
    });

// ---- mute -----------------------------------------------------------------

TEST(MutedBlock, ProcessEntryWritesSilenceAndAddingEntryIgnoresMute) {
    EngineRig rig;
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    // The second switch is the mute; the tests below set it the same way.
    int32_t switches[2] = {0, 1};
    rig.Dispatch(VC_OP_SET_SWITCHES, switches);
    TestBuffers inputs(2, kFrames);
    TestBuffers outputs(2, kFrames, kOutputFill);
    FillInputs(inputs, 2);
    AudioBlock block = MakeBlock(inputs.Pointers(), outputs.Pointers(), kFrames, 0);

    EXPECT_EQ(rig.iface->process(rig.iface, &block), kFrames);
    // Silence is written without calling the engine, so an engine with inner state does not
    // advance on a muted process block.
    EXPECT_EQ(rig.journal.processCalls, 0);
    for (int32_t k = 0; k < 2; ++k)
        EXPECT_EQ(outputs.Channel(k), std::vector<float>(kFrames, 0.0f)) << "channel " << k;
    EXPECT_EQ(inputs.Channel(0), Expected(0.0f, 1.0f, 0));
    EXPECT_TRUE(outputs.GuardsIntact());

    EXPECT_EQ(rig.iface->processAdding(rig.iface, &block), kFrames);
    EXPECT_EQ(rig.journal.processAddingCalls, 1);
    // Starts from 0, not 0.5, because the process call above has just silenced this buffer. The
    // two calls must stay in this order for the expected values to hold.
    EXPECT_EQ(outputs.Channel(1), Expected(0.0f, 2.0f, 1));

    // Bypass comes first: a bypassed, muted engine passes audio through.
    rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    AudioBlock inPlace = MakeBlock(inputs.Pointers(), nullptr, kFrames, 1);
    EXPECT_EQ(rig.iface->process(rig.iface, &inPlace), kFrames);
    EXPECT_EQ(inputs.Channel(1), Expected(0.0f, 1.0f, 1));
}

// ---- bad blocks -----------------------------------------------------------

class NegativeCount : public ::testing::TestWithParam<std::tuple<int32_t, Entry>> {};

// The same block goes through plain, muted and bypassed in turn, with the switches piling up on
// one rig. The 0.5 fill would turn into 1.0 if processed and into 0 if muted, so an unchanged
// channel proves that no frame was touched.
TEST_P(NegativeCount, IsProcessedAsAnEmptyBlock) {
    EngineRig rig;
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    TestBuffers inputs(2, kFrames, kOutputFill);
    AudioBlock block = MakeBlock(inputs.Pointers(), nullptr, std::get<0>(GetParam()), 1);
    EXPECT_EQ(Call(rig, std::get<1>(GetParam()), &block), 0);
    EXPECT_EQ(rig.journal.lastSampleCount, 0);
    EXPECT_EQ(inputs.Channel(0), kFill);
    int32_t muted[2] = {0, 1};
    rig.Dispatch(VC_OP_SET_SWITCHES, muted);
    EXPECT_EQ(Call(rig, std::get<1>(GetParam()), &block), 0);
    rig.engine->config.outChannels = 2;
    rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    EXPECT_EQ(Call(rig, std::get<1>(GetParam()), &block), 0);
    EXPECT_EQ(inputs.Channel(1), kFill);
    EXPECT_TRUE(inputs.GuardsIntact());
    EXPECT_EQ(block.sampleCount, std::get<0>(GetParam())) << "the host's block is only read";
}

// INT32_MIN is the count whose negation does not fit in 32 bits, so a guard that flips the sign
// instead of comparing with zero would fail on it.
INSTANTIATE_TEST_SUITE_P(Counts, NegativeCount,
                         ::testing::Combine(::testing::Values(-1, -4096, INT32_MIN),
                                            ::testing::Values(Entry::Process, Entry::Adding)));

TEST(NullBlock, IsAnsweredWithZeroSamples) {
    EngineRig rig;
    ASSERT_EQ(rig.Prepare(44100, 1), 0);
    for (Entry entry : {Entry::Process, Entry::Adding}) {
        EXPECT_EQ(Call(rig, entry, nullptr), 0);
        AudioBlock block = MakeBlock(nullptr, nullptr, kFrames, 1);
        // The entry is fetched from the live table but given a null interface, so it has to check
        // that argument before using it.
        EXPECT_EQ(rig.iface->process(nullptr, &block), 0);
        EXPECT_EQ(rig.iface->processAdding(nullptr, &block), 0);
    }
    EXPECT_EQ(rig.journal.processCalls + rig.journal.processAddingCalls, 0);
}

// Meters, silence and the bypass copy must all cope with missing buffers.
TEST(NullBuffers, AreSkippedByMetersMuteAndBypass) {
    EngineRig rig;
    // One input and two outputs leave output 1 as an extra channel, which makes the bypass copy
    // run and meet the missing buffers.
    rig.engine->config.outChannels = 2;
    ASSERT_EQ(rig.Prepare(44100, 1), 0);
    for (int32_t op : {VC_OP_IN_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_PEAK_ON, VC_OP_OUT_CLIP_ON})
        rig.Dispatch(op);
    TestBuffers present(1, kFrames, 0.25f);
    // A present channel array with a null channel inside it, as opposed to no array at all. The
    // two arrays put the gap at channel 1 and at channel 0, so both the source and the target of
    // the bypass copy go missing in turn.
    float* halfMissing[2] = {present[0], nullptr};
    float* inputMissing[2] = {nullptr, present[0]};
    struct Layout {
        float** inputs;
        float** outputs;
        int32_t inPlace;
        int32_t frames;   // 0: the block has no output channels
    };
    // The answer depends on whether there is an output array, not on its channels: the fourth
    // layout answers 8 although channel 1 is null. In the last layout input 0 and output 1 are the
    // same buffer, so bypass copies it onto itself.
    const Layout layouts[] = {{nullptr, nullptr, 1, 0},
                              {nullptr, nullptr, 0, 0},
                              {halfMissing, nullptr, 0, 0},
                              {halfMissing, nullptr, 1, kFrames},
                              {inputMissing, halfMissing, 0, kFrames},
                              {halfMissing, inputMissing, 0, kFrames}};
    int32_t muted[2] = {0, 1};
    for (const Layout& layout : layouts) {
        AudioBlock block = MakeBlock(layout.inputs, layout.outputs, kFrames, layout.inPlace);
        for (int32_t mute : {0, 1}) {
            muted[1] = mute;
            rig.Dispatch(VC_OP_SET_SWITCHES, muted);
            // Runs the four combinations of mute and bypass for each layout, so each handler meets
            // the gaps, alone or with the other switch set.
            for (int32_t bypass : {0, 1}) {
                rig.Dispatch(VC_OP_SET_BYPASS, 0, bypass);
                EXPECT_EQ(rig.iface->process(rig.iface, &block), layout.frames);
                EXPECT_EQ(rig.iface->processAdding(rig.iface, &block), layout.frames);
            }
        }
    }
    EXPECT_TRUE(present.GuardsIntact());
}

// ---- what the engine answers ---------------------------------------------

TEST(EngineAnswer, NegativeAnswersSkipTheAfterPass) {
    EngineRig rig;
    // Unity gain leaves the samples as they are, so the block can be run again in place and still
    // hold the same values.
    rig.engine->config.gain = 1.0f;
    ASSERT_EQ(rig.Prepare(44100, 1), 0);
    rig.Dispatch(VC_OP_IN_PEAK_ON);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    TestBuffers buffers(1, kFrames, 0.5f);
    AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
    // No real peak is negative, so a read that wrote nothing cannot pass for a peak of 0.
    float peak = -1.0f;

    rig.engine->config.processAnswer = -7;
    for (Entry entry : {Entry::Adding, Entry::Process}) {
        // Process hands the engine's own negative answer through, while the adding entry turns it
        // into -1.
        EXPECT_EQ(Call(rig, entry, &block), entry == Entry::Adding ? -1 : -7);
        rig.Dispatch(VC_OP_READ_OUT_PEAKS, &peak, 1);
        EXPECT_EQ(peak, 0.0f) << "no after pass for a failed block: " << EntryName(entry);
        rig.Dispatch(VC_OP_READ_IN_PEAKS, &peak, 1);
        EXPECT_GT(peak, 0.0f) << "the before pass ran: " << EntryName(entry);
    }
}

TEST(EngineAnswer, AfterPassMetersTheSamplesTheEngineAnswered) {
    EngineRig rig;
    rig.engine->config.gain = 1.0f;
    ASSERT_EQ(rig.Prepare(44100, 1), 0);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    TestBuffers buffers(1, kFrames);
    FillInputs(buffers, 1);
    AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
    float peak = -1.0f;

    rig.engine->config.processAnswer = 2;
    // Two answered samples mean that samples 0 and 1 are metered, and on the rising ramp the peak
    // is the second one, 0.11. Metering the whole block would give 0.17.
    EXPECT_EQ(rig.iface->process(rig.iface, &block), 2);
    rig.Dispatch(VC_OP_READ_OUT_PEAKS, &peak, 1);
    EXPECT_FLOAT_EQ(peak, InputSample(0, 1));

    // An engine answering more than the block holds is metered over the block only.
    rig.engine->config.processAnswer = kFrames * 100;
    // The host still gets the engine's 800 unchanged; the limit of 8 applies to the metering,
    // which would otherwise read past the buffer.
    EXPECT_EQ(rig.iface->process(rig.iface, &block), kFrames * 100);
    rig.Dispatch(VC_OP_READ_OUT_PEAKS, &peak, 1);
    EXPECT_FLOAT_EQ(peak, InputSample(0, kFrames - 1));
}

// ---- apply and report entries --------------------------------------------

class ParameterEntries : public ::testing::Test {
protected:
    // Reading a value through getValue clears its pending mark, so each test starts with just the
    // changes it makes. The journal is emptied last so that the prepare does not show in the
    // expected calls.
    void SetUp() override {
        ASSERT_EQ(rig.Prepare(44100, 2), 0);
        for (int32_t k = 0; k < test_support::kTestParameterCount; ++k)
            host.Interface()->getValue(host.Interface(), k);   // nothing pending
        rig.journal.calls.clear();
    }
    OpcodesInterface* set() { return host.Interface(); }

    EngineRig rig;
    TestOpcodes host;
};

TEST_F(ParameterEntries, ApplyTakesOnlyPendingChangesAndLeavesTheChangedSelection) {
    set()->setValue(set(), 1, 40.0f);
    set()->setValue(set(), 6, 0.75f);
    // Indices 1 and 6 are pending and get taken; index 2 stands for the untouched rest and must
    // keep its default.
    rig.iface->apply(rig.iface, set(), VC_SELECT_CHANGED);
    EXPECT_EQ(rig.engine->values[1], 40.0f);
    EXPECT_EQ(rig.engine->values[6], 0.75f);
    EXPECT_EQ(rig.engine->values[2], test_support::kTestDefault[2]);
    auto* own = static_cast<TestOpcodes*>(rig.engine->OwnParameters());
    EXPECT_EQ(own->Peek(1), 40.0f) << "the own set mirrors the values in effect";
    EXPECT_EQ(set()->getSelection(set()), VC_SELECT_CHANGED);
    EXPECT_EQ(set()->changedCount, 0);

    // A different selection is passed, yet the set is again left on the changed selection. This
    // apply finds nothing pending but still reaches the engine, which is why the journal shows
    // two.
    rig.iface->apply(rig.iface, set(), 3);
    EXPECT_EQ(set()->getSelection(set()), VC_SELECT_CHANGED);
    EXPECT_THAT(rig.journal.calls, ElementsAre("Apply", "Apply"));
}

// Reporting with the changed selection writes the engine's values to the indices without a pending
// change and spares index 3. The user selection then overwrites that one too, from 99 to -3.
TEST_F(ParameterEntries, ReportNeverOverwritesAPendingHostChange) {
    for (int32_t k = 0; k < test_support::kTestParameterCount; ++k)
        rig.engine->values[k] = -static_cast<float>(k);
    set()->setValue(set(), 3, 99.0f);
    rig.iface->report(rig.iface, set(), VC_SELECT_CHANGED);
    // Looked at through Peek, since getValue is what clears pending marks and the second report
    // below should still meet the change.
    EXPECT_EQ(host.Peek(3), 99.0f);
    for (int32_t k : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_EQ(host.Peek(k), -static_cast<float>(k)) << "index " << k;
    EXPECT_EQ(set()->getSelection(set()), VC_SELECT_CHANGED);

    rig.iface->report(rig.iface, set(), VC_SELECT_USER);
    EXPECT_EQ(host.Peek(3), -3.0f);
    EXPECT_EQ(set()->getSelection(set()), VC_SELECT_CHANGED);
}

TEST_F(ParameterEntries, NullSetOrInterfaceIsIgnored) {
    rig.iface->apply(rig.iface, nullptr, VC_SELECT_ALL);
    rig.iface->report(rig.iface, nullptr, VC_SELECT_ALL);
    rig.iface->apply(nullptr, set(), VC_SELECT_ALL);
    rig.iface->report(nullptr, set(), VC_SELECT_ALL);
    EXPECT_THAT(rig.journal.calls, IsEmpty());
    // A working apply or report leaves the changed selection behind, so finding the initial one
    // proves that the calls with a null interface did not touch the set.
    EXPECT_EQ(set()->getSelection(set()), VC_SELECT_ALL);
}

// ---- the entry for a sole owner ------------------------------------------

struct SoleCase {
    const char* name;
    bool vow;   // opcode 80 before the prepare
    bool prepare;
    int32_t count;
    // NoOutputs gives neither output pointers nor the in-place flag. NullBlock and NullEngine
    // replace that argument of the call with null.
    enum Layout { InPlace, Separate, NoOutputs, NullBlock, NullEngine } layout;
    // A plain function pointer, run after the prepare and before the block.
    void (*setup)(EngineRig&);   // switches, meters, the engine's answer
};

void NoSetup(EngineRig&) {}
void Mute(EngineRig& rig) {
    int32_t switches[2] = {0, 1};
    rig.Dispatch(VC_OP_SET_SWITCHES, switches);
}
void Bypass(EngineRig& rig) { rig.Dispatch(VC_OP_SET_BYPASS, 0, 1); }
void MeterOut(EngineRig& rig) { rig.Dispatch(VC_OP_OUT_PEAK_ON); }
void MeterIn(EngineRig& rig) { rig.Dispatch(VC_OP_IN_PEAK_ON); }
// The answer is read when a block runs, so setting it after the prepare still takes effect.
void Fail(EngineRig& rig) { rig.engine->config.processAnswer = -7; }

// What a host sees after one block through one entry.
struct SoleOutcome {
    int32_t answer = 0;
    // Indices 0 and 1 hold the inputs, 2 and 3 the outputs, so a write to the wrong side shows in
    // the comparison.
    std::vector<std::vector<float>> channels;   // inputs, then outputs
    int32_t processCalls = 0;
    int32_t lastSampleCount = 0;
    float peaks[2] = {-1.0f, -1.0f};   // in, out
};

// Builds a new rig for each run, because meters, switches and the journal would carry over from
// one entry to the other. The order is vow, prepare, setup, block, then the readings. The checks
// in here are EXPECT, since GoogleTest's ASSERT needs a function returning void.
SoleOutcome RunSoleCase(const SoleCase& c, bool sole) {
    EngineRig rig;
    rig.engine->config.outChannels = 2;
    if (c.vow) {
        EXPECT_EQ(rig.Dispatch(VC_OP_SOLE_OWNER, 0, VC_SOLE_OWNER_KEY), 1);
    }
    if (c.prepare) {
        EXPECT_EQ(rig.Prepare(44100, 1), 0);
    }
    c.setup(rig);
    TestBuffers inputs(2, kFrames);
    TestBuffers outputs(2, kFrames, kOutputFill);
    // Both channels get the ramp although the engine is prepared for one input, so a stray write
    // to the second one is noticed.
    FillInputs(inputs, 2);
    AudioBlock block = MakeBlock(inputs.Pointers(),
                                 c.layout == SoleCase::Separate ? outputs.Pointers() : nullptr,
                                 c.count, c.layout == SoleCase::InPlace ? 1 : 0);
    EngineInterface* target = c.layout == SoleCase::NullEngine ? nullptr : rig.iface;
    AudioBlock* given = c.layout == SoleCase::NullBlock ? nullptr : &block;
    SoleOutcome out;
    // The entry must be there with or without the vow, so that a host may call it in either state.
    EXPECT_NE(rig.iface->processSole, nullptr);
    out.answer = sole ? rig.iface->processSole(target, given) : rig.iface->process(target, given);
    EXPECT_EQ(block.sampleCount, c.count) << "the host's block is only read";
    EXPECT_TRUE(inputs.GuardsIntact() && outputs.GuardsIntact());
    for (int32_t k = 0; k < 2; ++k)
        out.channels.push_back(inputs.Channel(k));
    for (int32_t k = 0; k < 2; ++k)
        out.channels.push_back(outputs.Channel(k));
    out.processCalls = rig.journal.processCalls;
    out.lastSampleCount = rig.journal.lastSampleCount;
    rig.Dispatch(VC_OP_READ_IN_PEAKS, &out.peaks[0], 1);
    rig.Dispatch(VC_OP_READ_OUT_PEAKS, &out.peaks[1], 1);
    return out;
}

class SoleEntry : public ::testing::TestWithParam<SoleCase> {};

// Every block, the plain one and each bad or unusual one, gets from the sole
// owner's entry exactly what process gives it: the answer, every sample, the
// engine's calls and the meters.
TEST_P(SoleEntry, AnswersAndWritesWhatProcessDoes) {
    const SoleCase& c = GetParam();
    // Process serves as the reference and no expected values are written down, so a new case needs
    // nothing but its line in the table.
    const SoleOutcome viaProcess = RunSoleCase(c, false);
    const SoleOutcome viaSole = RunSoleCase(c, true);
    EXPECT_EQ(viaSole.answer, viaProcess.answer);
    EXPECT_EQ(viaSole.channels, viaProcess.channels);
    EXPECT_EQ(viaSole.processCalls, viaProcess.processCalls);
    EXPECT_EQ(viaSole.lastSampleCount, viaProcess.lastSampleCount);
    EXPECT_EQ(viaSole.peaks[0], viaProcess.peaks[0]);
    EXPECT_EQ(viaSole.peaks[1], viaProcess.peaks[1]);
}

// InputMetered runs in place on purpose: the peak must be taken before the engine overwrites the
// samples. On channel 0 it is 0.17 before the doubling and 0.34 after it, so an entry metering too
// late would differ from process.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SoleEntry,
    ::testing::Values(SoleCase{"PlainInPlace", true, true, kFrames, SoleCase::InPlace, NoSetup},
                      SoleCase{"PlainSeparate", true, true, kFrames, SoleCase::Separate, NoSetup},
                      SoleCase{"Empty", true, true, 0, SoleCase::Separate, NoSetup},
                      SoleCase{"NegativeCount", true, true, -3, SoleCase::Separate, NoSetup},
                      SoleCase{"LowestCount", true, true, INT32_MIN, SoleCase::InPlace, NoSetup},
                      SoleCase{"NullBlock", true, true, kFrames, SoleCase::NullBlock, NoSetup},
                      SoleCase{"NullEngine", true, true, kFrames, SoleCase::NullEngine, NoSetup},
                      SoleCase{"NoOutputs", true, true, kFrames, SoleCase::NoOutputs, NoSetup},
                      SoleCase{"NotPrepared", true, false, kFrames, SoleCase::Separate, NoSetup},
                      SoleCase{"Muted", true, true, kFrames, SoleCase::Separate, Mute},
                      SoleCase{"Bypassed", true, true, kFrames, SoleCase::Separate, Bypass},
                      SoleCase{"OutputMetered", true, true, kFrames, SoleCase::Separate, MeterOut},
                      SoleCase{"InputMetered", true, true, kFrames, SoleCase::InPlace, MeterIn},
                      SoleCase{"EngineFails", true, true, kFrames, SoleCase::Separate, Fail},
                      SoleCase{"WithoutTheVow", false, true, kFrames, SoleCase::Separate, NoSetup},
                      SoleCase{"WithoutTheVowMuted", false, true, kFrames, SoleCase::Separate,
                               Mute}),
    [](const ::testing::TestParamInfo<SoleCase>& info) { return std::string(info.param.name); });

// Without the vow the entry is process itself: the engine's block runs under
// its lock, which another thread then finds taken.
TEST(SoleEntryWithoutTheVow, RunsTheBlockUnderTheEngineLock) {
    for (bool vow : {false, true}) {
        EngineRig rig;
        if (vow) {
            ASSERT_EQ(rig.Dispatch(VC_OP_SOLE_OWNER, 0, VC_SOLE_OWNER_KEY), 1);
        }
        ASSERT_EQ(rig.Prepare(44100, 1), 0);
        // Starts false, so the pass with the vow succeeds only if the hook really ran and found
        // the lock free.
        bool lockFreeDuringBlock = false;
        // The hook runs inside the engine's block and captures locals of this loop pass by
        // reference, so it must not be called after the pass ends.
        rig.engine->duringBlock = [&] {
            lockFreeDuringBlock = rig.engine->LockFreeForAnotherThread();
        };
        TestBuffers buffers(1, kFrames, 0.25f);
        AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
        EXPECT_EQ(rig.iface->processSole(rig.iface, &block), kFrames);
        // With the vow the block runs without the lock; without it the lock is held. The answer
        // and the doubling from 0.25 to 0.5 are the same either way.
        EXPECT_EQ(lockFreeDuringBlock, vow) << (vow ? "with" : "without") << " the vow";
        EXPECT_EQ(buffers.Channel(0), std::vector<float>(kFrames, 0.5f));
    }
}

}   // namespace
