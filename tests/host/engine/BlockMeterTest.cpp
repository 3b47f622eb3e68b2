// Block metering through the process entry and the meter opcodes: peaks,
// clip counts, the delay ring, switches, the 8-entry tables and the
// allocation failure paths.
#include "host/engine/BlockMeter.h"
#include "tests/support/TestEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;
using test_support::EngineRig;
using test_support::MakeBlock;

// Must stay equal to kCountGuard as a float: Read fills its buffers from kCountGuard, and the
// tests compare float entries left alone against this value.
constexpr float kFloatGuard = 777.0f;
constexpr int32_t kCountGuard = 777;

// An engine with gain 1 (outputs equal inputs), prepared for `channels`.
class Meters : public ::testing::Test {
protected:
    // The budget is set through a free function, not on the rig, so a test that ended early on a
    // failed ASSERT would hand its limit to the next one.
    void TearDown() override { SetMeterAllocationBudgetForTesting(-1); }

    void PrepareFor(int32_t channels) {
        rig.engine->config.gain = 1.0f;
        rig.engine->config.checkMaxChannels = channels;
        rig.engine->config.prepareMaxChannels = channels;
        ASSERT_EQ(rig.Prepare(44100, channels), 0);
    }

    // One in-place block; every channel must have the same length.
    int32_t Run(std::vector<std::vector<float>> channels) {
        // The channels were taken by value, so in-place processing writes into copies and a test
        // can send the same vectors twice. The first channel supplies the sample count, so the
        // list must not be empty.
        std::vector<float*> pointers;
        for (std::vector<float>& c : channels)
            pointers.push_back(c.data());
        AudioBlock block =
            MakeBlock(pointers.data(), nullptr, static_cast<int32_t>(channels.front().size()), 1);
        return rig.iface->process(rig.iface, &block);
    }

    // Reads `entries` through `opcode` into a buffer with a guard on each side.
    template <class T>
    std::vector<T> Read(int32_t opcode, int32_t entries, intptr_t* answer = nullptr) {
        const T guard = static_cast<T>(kCountGuard);
        // One guard entry goes on each side. The clamp keeps a negative count from turning into a
        // huge size: for -3 the buffer is just the two guards, the opcode still gets -3, and a
        // write at its pointer would hit the back guard.
        std::vector<T> buffer(static_cast<size_t>(std::max(entries, 0)) + 2, guard);
        const intptr_t result = rig.Dispatch(opcode, buffer.data() + 1, entries);
        if (answer)
            *answer = result;
        EXPECT_EQ(buffer.front(), guard) << "written before the buffer";
        EXPECT_EQ(buffer.back(), guard) << "written past " << entries << " entries";
        // Entries the opcode left alone come back as the guard value 777, which is how the tests
        // see a fill shorter than the request.
        return std::vector<T>(buffer.begin() + 1, buffer.end() - 1);
    }
    std::vector<float> Peaks(int32_t opcode, int32_t entries, intptr_t* answer = nullptr) {
        return Read<float>(opcode, entries, answer);
    }
    std::vector<int32_t> Clips(int32_t opcode, int32_t entries) {
        return Read<int32_t>(opcode, entries);
    }

    EngineRig rig;
};

// A read both answers and empties: the second one gives zeros with no block between. The blocks of
// 0.125 and -0.25 then have no read between them, so the answer is the larger magnitude, 0.25.
TEST_F(Meters, InputPeakIsTheLargestMagnitudeSinceTheLastRead) {
    PrepareFor(2);
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_PEAK_ON), 0);
    Run({{-0.75f, 0.5f}, {0.25f, -0.125f}});
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 2), ElementsAre(0.75f, 0.25f));
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 2), ElementsAre(0.0f, 0.0f));
    Run({{0.125f, 0.0f}, {0.0f, 0.0f}});
    Run({{-0.25f, 0.0f}, {0.0f, 0.0f}});
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 2), ElementsAre(0.25f, 0.0f)) << "across blocks";
}

// An impulse followed by silence, metered 4 samples late on the output side.
class DelayedPeak : public Meters, public ::testing::WithParamInterface<std::vector<int32_t>> {};

// Each block is followed by a read, so each expected value covers that block alone. Split as 4, 1,
// 6, 3 the answers are 0, then 1 from sample 0 seen at time 4, then 0.5 from sample 6 seen at time
// 10, then 0.
TEST_P(DelayedPeak, ShowsTheImpulseOnlyAfterFourMoreSamples) {
    constexpr int32_t kDelay = 4;
    PrepareFor(1);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    ASSERT_EQ(rig.Dispatch(VC_OP_SET_METER_DELAY, 0, kDelay), 1);
    EXPECT_THAT(rig.journal.calls, Contains("MeterDelayChanged 4"));
    const std::vector<int32_t>& sizes = GetParam();
    const int32_t total = std::accumulate(sizes.begin(), sizes.end(), 0);
    std::vector<float> input(static_cast<size_t>(total), 0.0f);
    input[0] = 1.0f;
    input[6] = -0.5f;
    int32_t start = 0;
    for (int32_t size : sizes) {
        std::vector<float> block(input.begin() + start, input.begin() + start + size);
        Run({block});
        // Reference: the meter sees the input shifted by the delay.
        float expected = 0.0f;
        for (int32_t t = start; t < start + size; ++t)
            if (t >= kDelay)
                expected = std::max(expected, std::fabs(input[static_cast<size_t>(t - kDelay)]));
        EXPECT_EQ(Peaks(VC_OP_READ_OUT_PEAKS, 1).front(), expected)
            << "block ending at sample " << start + size;
        start += size;
    }
}

// Each split adds up to 14 samples, enough for sample 6 to leave the ring at time 10. The block
// sizes lie below, at and above the delay of 4, and one split has an empty block inside it.
INSTANTIATE_TEST_SUITE_P(Splits, DelayedPeak,
                         ::testing::Values(std::vector<int32_t>(14, 1),
                                           std::vector<int32_t>{4, 1, 6, 3},
                                           std::vector<int32_t>{2, 3, 9},
                                           std::vector<int32_t>{5, 0, 5, 4},
                                           std::vector<int32_t>{14}));

// Exactly 1 and -1 do not clip; 1.0001, -1.0001 and 2 do, giving 3. If the clip count went through
// the delay of 4, this six-sample block would show it only 1 and -1, and the output count would be
// 0.
TEST_F(Meters, OnlySamplesBeyondOneCountAsClipsAndTheRingDoesNotDelayThem) {
    PrepareFor(1);
    rig.Dispatch(VC_OP_IN_CLIP_ON);
    rig.Dispatch(VC_OP_OUT_CLIP_ON);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 4);
    Run({{1.0f, -1.0f, 1.0001f, -1.0001f, 0.999f, 2.0f}});
    EXPECT_THAT(Clips(VC_OP_READ_IN_CLIPS, 1), ElementsAre(3));
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, 1), ElementsAre(3));
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, 1), ElementsAre(0)) << "a read empties the count";
    Run({{1.5f}});
    // The switch is already on here, so the reset comes with the opcode itself, not with a change
    // from off to on.
    rig.Dispatch(VC_OP_OUT_CLIP_ON);
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, 1), ElementsAre(0)) << "switching on resets";
}

// Each meter switch with its off opcode and the read that shows whether it is on.
struct SwitchCase {
    const char* name;
    int32_t on;
    int32_t off;
    int32_t read;
    bool clips;
};

class MeterSwitch : public Meters, public ::testing::WithParamInterface<SwitchCase> {
protected:
    // Whether a block of 0.5 and 1.5 is seen by the read.
    bool Measures() {
        // 1.5 gives a nonzero answer to both kinds of read, as a peak and as one clip. The read
        // empties the meter, so a later call depends on its own block only.
        Run({{0.5f, 1.5f}});
        const SwitchCase& c = GetParam();
        return c.clips ? Clips(c.read, 1).front() != 0 : Peaks(c.read, 1).front() != 0.0f;
    }
};

// The last argument of 1 locks the switch. After that the off opcode and an on opcode with 0 both
// answer -1 and change nothing, so switching on again without the lock does not undo it.
TEST_P(MeterSwitch, LockedSwitchStaysOn) {
    const SwitchCase& c = GetParam();
    PrepareFor(1);
    EXPECT_EQ(rig.Dispatch(c.on, 0, 1), 0);
    EXPECT_EQ(rig.Dispatch(c.off), -1);
    EXPECT_TRUE(Measures());
    EXPECT_EQ(rig.Dispatch(c.on, 0, 0), -1) << "a locked switch keeps its value";
    EXPECT_EQ(rig.Dispatch(c.off), -1);
}

// On and off both answer the state before the call: 0 then 1 for two ons, 1 then 0 for two offs.
TEST_P(MeterSwitch, UnlockedSwitchTurnsOnAndOff) {
    const SwitchCase& c = GetParam();
    PrepareFor(1);
    EXPECT_FALSE(Measures()) << "meters start off";
    EXPECT_EQ(rig.Dispatch(c.on), 0);
    EXPECT_EQ(rig.Dispatch(c.on), 1);
    EXPECT_TRUE(Measures());
    EXPECT_EQ(rig.Dispatch(c.off), 1);
    EXPECT_EQ(rig.Dispatch(c.off), 0);
    EXPECT_FALSE(Measures());
}

INSTANTIATE_TEST_SUITE_P(
    Switches, MeterSwitch,
    ::testing::Values(
        SwitchCase{"InputPeak", VC_OP_IN_PEAK_ON, VC_OP_IN_PEAK_OFF, VC_OP_READ_IN_PEAKS, false},
        SwitchCase{"InputClip", VC_OP_IN_CLIP_ON, VC_OP_IN_CLIP_OFF, VC_OP_READ_IN_CLIPS, true},
        SwitchCase{"OutputPeak", VC_OP_OUT_PEAK_ON, VC_OP_OUT_PEAK_OFF, VC_OP_READ_OUT_PEAKS,
                   false},
        SwitchCase{"OutputClip", VC_OP_OUT_CLIP_ON, VC_OP_OUT_CLIP_OFF, VC_OP_READ_OUT_CLIPS,
                   true}),
    [](const ::testing::TestParamInfo<SwitchCase>& info) { return info.param.name; });

// An off meter zeroes the whole request, even past the side's two channels, and answers 1; a meter
// that is on leaves such entries alone, as the next test shows.
TEST_F(Meters, ReadsOfAnOffMeterFillExactlyTheRequestedZeros) {
    PrepareFor(2);
    Run({{0.5f}, {0.5f}});
    intptr_t answer = 0;
    EXPECT_THAT(Peaks(VC_OP_READ_OUT_PEAKS, 3, &answer), ElementsAre(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(answer, 1);
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 5), ElementsAre(0.0f, 0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_THAT(Clips(VC_OP_READ_IN_CLIPS, 1), ElementsAre(0));
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, 0), ElementsAre());
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, -3), ElementsAre())
        << "a negative count writes nothing";
}

// A read empties only the channels it hands out. The one-entry read takes 1.5 from channel 0, so
// the two-entry read finds 0 there and still gets 2.0 for channel 1; the clip counts behave alike.
TEST_F(Meters, ShortBufferReceivesOnlyItsEntriesAndTheRestWaits) {
    PrepareFor(2);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    rig.Dispatch(VC_OP_OUT_CLIP_ON);
    Run({{0.5f, 1.5f}, {-0.25f, -2.0f}});
    EXPECT_THAT(Peaks(VC_OP_READ_OUT_PEAKS, 1), ElementsAre(1.5f));
    EXPECT_THAT(Peaks(VC_OP_READ_OUT_PEAKS, 2), ElementsAre(0.0f, 2.0f));
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, 1), ElementsAre(1));
    EXPECT_THAT(Clips(VC_OP_READ_OUT_CLIPS, 2), ElementsAre(0, 1));
    EXPECT_THAT(Peaks(VC_OP_READ_OUT_PEAKS, 4), ElementsAre(0.0f, 0.0f, kFloatGuard, kFloatGuard))
        << "entries past the side's channels are left alone";
}

TEST_F(Meters, NewPeaksFlagsEveryPeakPassUntilARead) {
    PrepareFor(1);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    intptr_t answer = -1;
    Peaks(VC_OP_READ_OUT_PEAKS, 1, &answer);
    EXPECT_EQ(answer, 0) << "no pass yet";
    Run({{0.5f}});
    Peaks(VC_OP_READ_OUT_PEAKS, 1, &answer);
    EXPECT_EQ(answer, 1);
    Peaks(VC_OP_READ_OUT_PEAKS, 1, &answer);
    EXPECT_EQ(answer, 0);
    AudioBlock empty = MakeBlock(nullptr, nullptr, 0, 1);
    float* channel[1] = {nullptr};
    empty.inputs = channel;
    rig.iface->process(rig.iface, &empty);
    Peaks(VC_OP_READ_OUT_PEAKS, 1, &answer);
    EXPECT_EQ(answer, 1) << "an empty block is a pass too";
    Run({{0.5f}});
    rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 2);
    Peaks(VC_OP_READ_OUT_PEAKS, 1, &answer);
    EXPECT_EQ(answer, 0) << "opcode 9 clears it";

    // The flag is raised again first, so that there is something to clear when the opcode arrives
    // between release and prepare.
    Run({{0.5f}});
    rig.Dispatch(VC_OP_RELEASE);
    rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 2);
    ASSERT_EQ(rig.Prepare(44100, 1), 0);
    Peaks(VC_OP_READ_OUT_PEAKS, 1, &answer);
    EXPECT_EQ(answer, 0) << "opcode 9 clears it while unprepared too";
}

TEST_F(Meters, BypassedEngineIgnoresTheMeterDelay) {
    PrepareFor(1);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    rig.journal.calls.clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 4), 1);
    EXPECT_TRUE(rig.journal.calls.empty());
    // One sample tells the two cases apart: behind a delay of 4 it would still be in the ring and
    // the peak would read 0.
    Run({{0.5f}});
    EXPECT_THAT(Peaks(VC_OP_READ_OUT_PEAKS, 1), ElementsAre(0.5f)) << "still undelayed";
}

TEST_F(Meters, SwitchesSurviveReleaseAndPrepareButPeaksAndDelayDoNot) {
    PrepareFor(1);
    rig.Dispatch(VC_OP_IN_PEAK_ON);
    rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 3);
    Run({{0.5f, 0.5f, 0.5f, 0.5f}});
    rig.Dispatch(VC_OP_RELEASE);
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 1), ElementsAre(0.0f)) << "no tables while released";
    ASSERT_EQ(rig.Prepare(44100, 1), 0);
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 1), ElementsAre(0.0f));
    Run({{0.25f}});
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 1), ElementsAre(0.25f)) << "on, and without delay";
}

// With separate outputs the before pass meters the output buffers, and never
// more of them than the block has.
TEST_F(Meters, BeforePassOverSeparateOutputsStopsAtTheOutputCount) {
    rig.engine->config.outChannels = 1;
    PrepareFor(2);
    rig.Dispatch(VC_OP_IN_PEAK_ON);
    // Each buffer has its own level, so the peak names its source: 0.3 is the output buffer as it
    // stood before processing, 0.1 or 0.2 would be an input and 0.9 the buffer past the output
    // count.
    std::vector<float> in0(4, 0.1f), in1(4, 0.2f), out0(4, 0.3f), beyond(4, 0.9f);
    float* inputs[2] = {in0.data(), in1.data()};
    float* outputs[2] = {out0.data(), beyond.data()};   // [1] is not the engine's
    AudioBlock block = MakeBlock(inputs, outputs, 4, 0);
    EXPECT_EQ(rig.iface->process(rig.iface, &block), 4);
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 2), ElementsAre(0.3f, 0.0f));
    EXPECT_EQ(beyond, std::vector<float>(4, 0.9f));
}

// ---- more channels than the tables hold ----------------------------------

TEST_F(Meters, SixteenChannelsAreMeteredUpToEight) {
    constexpr int32_t kChannels = 16;
    PrepareFor(kChannels);
    for (int32_t op : {VC_OP_IN_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_PEAK_ON, VC_OP_OUT_CLIP_ON})
        rig.Dispatch(op);
    for (int32_t delay : {0, 3}) {
        ASSERT_EQ(rig.Dispatch(VC_OP_SET_METER_DELAY, 0, delay), 1);
        // Channel k below 8 holds 0.125 * k, at most 0.875, so no metered channel clips. The
        // others hold 5, which would show both as a peak and as clips if a channel past the eighth
        // were metered.
        std::vector<std::vector<float>> channels;
        for (int32_t k = 0; k < kChannels; ++k)
            channels.push_back(
                std::vector<float>(8, k < 8 ? 0.125f * static_cast<float>(k) : 5.0f));
        Run(channels);
        Run(channels);   // the second block pushes the first through a 3-sample ring
        for (int32_t read : {VC_OP_READ_IN_PEAKS, VC_OP_READ_OUT_PEAKS}) {
            const std::vector<float> peaks = Peaks(read, kChannels);
            for (int32_t k = 0; k < 8; ++k)
                EXPECT_EQ(peaks[static_cast<size_t>(k)], 0.125f * static_cast<float>(k))
                    << "delay " << delay << " channel " << k;
            EXPECT_THAT(std::vector<float>(peaks.begin() + 8, peaks.end()),
                        ::testing::Each(kFloatGuard))
                << "delay " << delay;
        }
        for (int32_t read : {VC_OP_READ_IN_CLIPS, VC_OP_READ_OUT_CLIPS}) {
            const std::vector<int32_t> clips = Clips(read, kChannels);
            EXPECT_THAT(std::vector<int32_t>(clips.begin(), clips.begin() + 8), ::testing::Each(0));
            EXPECT_THAT(std::vector<int32_t>(clips.begin() + 8, clips.end()),
                        ::testing::Each(kCountGuard));
        }
    }
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_PEAK_OFF), 1);
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_PEAK_ON), 0) << "rings rebuilt for the metered channels";
}

// ---- allocation failures -------------------------------------------------

// 32 bytes: the input side's two rings of four samples, nothing for the output side.
class MeterDelayAllocation : public Meters, public ::testing::WithParamInterface<long long> {};

// The budget is cut only after both meters are on, so the failure falls on the rings alone. The
// off opcodes answer the former state, so 0 from each shows that the meter was already off,
// including the input side, whose rings fit in the 32-byte case.
TEST_P(MeterDelayAllocation, FailureSwitchesBothPeakMetersOff) {
    PrepareFor(2);
    rig.Dispatch(VC_OP_IN_PEAK_ON);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    rig.journal.calls.clear();
    SetMeterAllocationBudgetForTesting(GetParam());
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 4), 0);
    SetMeterAllocationBudgetForTesting(-1);
    EXPECT_TRUE(rig.journal.calls.empty()) << "MeterDelayChanged is not called";
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_PEAK_OFF), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_OUT_PEAK_OFF), 0);
    Run({{0.5f}, {0.5f}});
    EXPECT_THAT(Peaks(VC_OP_READ_IN_PEAKS, 2), ElementsAre(0.0f, 0.0f));
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 4), 1) << "works again with memory";
}

INSTANTIATE_TEST_SUITE_P(Budgets, MeterDelayAllocation, ::testing::Values(0LL, 32LL));

TEST_F(Meters, PeakOnWithoutRingMemoryLeavesTheMeterOff) {
    PrepareFor(2);
    ASSERT_EQ(rig.Dispatch(VC_OP_SET_METER_DELAY, 0, 4), 1);   // off: the delay waits, no rings
    for (int32_t op : {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON}) {
        SetMeterAllocationBudgetForTesting(16);   // one ring of the two
        EXPECT_EQ(rig.Dispatch(op), 0);
        SetMeterAllocationBudgetForTesting(-1);
        // The answer is the state before the call: 1 here would mean the failed attempt had left
        // the meter on. This call has memory and switches it on.
        EXPECT_EQ(rig.Dispatch(op), 0) << "still off after the failure";
    }
    // With a delay of 4, sample 0 is the only one of the five to leave the ring, so the peak of 1
    // needs a block of at least this length.
    Run({{1.0f, 0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}});
    EXPECT_THAT(Peaks(VC_OP_READ_OUT_PEAKS, 2), ElementsAre(1.0f, 0.0f))
        << "the ring of the delay set while off is in use";
}

}   // namespace
