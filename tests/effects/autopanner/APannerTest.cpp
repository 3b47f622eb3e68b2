/*
 * Checks the autopanner engine against a second computation of the same signal, built from the
 * waveform formulas. Settings go into a parameter set, an engine takes the set at construction and
 * is prepared, and blocks pass through guarded buffers whose content is compared with the model or
 * with another engine. The oscillator's phase carries over from block to block, so tests that
 * compare runs give each run its own engine. Further tests cover the phase's range, refused
 * formats, failed allocation, the switched-off effect and the default set that a closing engine
 * updates.
 */
#include "effects/autopanner/APanner.h"
#include "effects/autopanner/APannerOpcodes.h"
#include "framework/SampleMemory.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using hosted::Channels;
using hosted::Engine;
using hosted::ExpectClose;
using hosted::NoiseChannels;
using namespace apanner_param;

// Panner() fills this struct by position, so a new or moved field has to be matched there and in
// SetOf().
struct PannerSettings {
    float frequencyHz = 0.1f;
    float width = 0.75f;
    float waveform = 0.0f;
    float outLeftDb = 0.0f;
    float outRightDb = 0.0f;
};

hosted::SetPtr SetOf(const PannerSettings& s) {
    hosted::SetPtr set(NewAutoPannerParameters());
    set->SetValue(kFrequency, s.frequencyHz);
    set->SetValue(kWidth, s.width);
    set->SetValue(kWaveform, s.waveform);
    set->SetValue(kOutLeft, s.outLeftDb);
    set->SetValue(kOutRight, s.outRightDb);
    return set;
}

// Members are built in declaration order and destroyed in reverse: the set exists when the
// engine's constructor takes its interface, and it outlives the engine. With the two swapped, the
// engine would be built from a set that does not exist yet.
struct PreparedPanner {
    PreparedPanner(const PannerSettings& s, int32_t rate, int32_t channels)
        : set(SetOf(s)), engine(NewAutoPannerEngine, nullptr, set->Interface()) {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function, which does
        // not compile in a constructor. The test therefore runs on after a failed prepare.
        EXPECT_EQ(engine.Prepare(rate, channels), 0);
    }
    APanner& Get() { return engine.As<APanner>(); }
    // Runs the input through separate output buffers that start as `outStart`.
    Channels Run(const Channels& in, const std::vector<int32_t>& blocks, bool adding = false,
                 float outStart = 0.0f) {
        hosted::GuardedChannels ins(in);
        const auto length = static_cast<int32_t>(in[0].size());
        hosted::GuardedChannels outs(
            Channels(2, std::vector<float>(static_cast<size_t>(length), outStart)));
        // The last block size repeats until the input is used up: {1000, 1, 4097} over 20000
        // samples gives 1000, 1, four times 4097 and a rest of 2611. `blocks` must not be empty,
        // and its last size must be above 0 or the loop never ends.
        size_t b = 0;
        for (int32_t done = 0; done < length;) {
            const int32_t n = std::min(blocks[std::min(b++, blocks.size() - 1)], length - done);
            // A mono input leaves the second input pointer null, while there are two output
            // channels in either case.
            float* inAt[2] = {ins.At(0, done), in.size() > 1 ? ins.At(1, done) : nullptr};
            float* outAt[2] = {outs.At(0, done), outs.At(1, done)};
            EXPECT_EQ(engine.ProcessBlock(inAt, outAt, n, adding), n);
            done += n;
        }
        EXPECT_TRUE(ins.GuardsIntact());
        EXPECT_TRUE(outs.GuardsIntact());
        EXPECT_EQ(ins.Content(), in);   // the input is only read
        return outs.Content();
    }
    hosted::SetPtr set;
    Engine engine;
};

constexpr double kTwoPi = 6.283185307179586;

// The three waveforms, entry by entry.
std::vector<float> ExpectedTable(APannerWaveform waveform) {
    std::vector<float> t(4096);
    for (int32_t i = 0; i < 4096; ++i) {
        switch (waveform) {
        case APannerWaveform::Sine: t[i] = static_cast<float>(std::sin(kTwoPi * i / 4096.0)); break;
        // Climbs from -1 by 0.25 per entry and holds 1 from entry 8 on; from entry 2048 it falls
        // the same way and holds -1 from 2056. Entries 4 and 2052 are 0.
        case APannerWaveform::Pulse:
            t[i] = i < 8      ? -1.0f + 0.25f * i
                   : i < 2048 ? 1.0f
                   : i < 2056 ? 1.0f - 0.25f * (i - 2048)
                              : -1.0f;
            break;
        // Starts at its lowest point, not at 0 like the sine: entry 0 is -1, 1024 is 0, 2048 is 1,
        // 3072 is 0 again.
        case APannerWaveform::Triangle:
            t[i] = i < 1024   ? -1.0f + i / 1024.0f
                   : i < 2048 ? (i - 1024) / 1024.0f
                   : i < 3072 ? 1.0f - (i - 2048) / 1024.0f
                              : -(i - 3072) / 1024.0f;
            break;
        }
    }
    return t;
}

// The panner from its formulas: a float phase stepping through the table.
Channels Model(const PannerSettings& s, int32_t rate, const Channels& in, float outStart = 0.0f,
               bool adding = false) {
    const std::vector<float> table = ExpectedTable(WaveformOf(s.waveform));
    // Entries per sample: 7 Hz at 44100 Hz gives 4096 / 44100 * 7 = 0.650. The limit of 4095 is
    // less than one table length, so a single subtraction brings the phase back under 4096. 1e6 Hz
    // would give 92880 and is held to 4095, which after the wrap reads the table backwards, one
    // entry per sample.
    const float step = std::min(4096.0f / static_cast<float>(rate) * s.frequencyHz, 4095.0f);
    // Decibels to a factor, 10^(dB / 20): -6 dB gives 0.501 and 0 dB gives 1.
    const float gainL = static_cast<float>(std::pow(10.0, 0.05 * s.outLeftDb));
    const float gainR = static_cast<float>(std::pow(10.0, 0.05 * s.outRightDb));
    const float hw = s.width * 0.5f;
    Channels out(2, std::vector<float>(in[0].size(), outStart));
    float phase = 0.0f;
    for (size_t n = 0; n < in[0].size(); ++n) {
        // The phase moves before the table is read, so the first sample takes the entry at `step`
        // and not entry 0.
        phase += step;
        if (phase >= 4096.0f)
            phase -= 4096.0f;
        // Turns the table's -1..1 into the left share around one half. Width 0.75 gives hw = 0.375
        // and shares from 0.125 to 0.875; width 1 reaches 0 and 1. The right side gets the rest,
        // so at 0 dB the two shares add up to 1.
        const float p = table[static_cast<size_t>(phase)] * hw + 0.5f;
        const float xR = in.size() > 1 ? in[1][n] : in[0][n];
        const float l = gainL * p * in[0][n], r = gainR * (1.0f - p) * xR;
        out[0][n] = adding ? out[0][n] + l : l;
        out[1][n] = adding ? out[1][n] + r : r;
    }
    return out;
}

// ---- tables ------------------------------------------------------------------

struct TableCase {
    float selector;
    APannerWaveform waveform;
};

class APannerTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(APannerTable, HoldsOneCycleOfTheSelectedWaveform) {
    PannerSettings s;
    s.waveform = GetParam().selector;
    PreparedPanner panner(s, 44100, 2);
    const std::vector<float> expected = ExpectedTable(GetParam().waveform);
    const float* table = panner.Get().LfoTable();
    // A missing table has to end the test here, as the loop reads through the pointer.
    ASSERT_NE(table, nullptr);
    // The tolerance leaves room for rounding in the last places only: floats just below 1 lie 6e-8
    // apart.
    for (int32_t i = 0; i < 4096; ++i)
        ASSERT_NEAR(table[i], expected[i], 2e-7f) << "entry " << i;
}

// 0.32 and 0.33 stand on either side of the change from sine to pulse; 0.66 already selects the
// triangle.
INSTANTIATE_TEST_SUITE_P(Selectors, APannerTable,
                         ::testing::Values(TableCase{0.0f, APannerWaveform::Sine},
                                           TableCase{0.32f, APannerWaveform::Sine},
                                           TableCase{0.33f, APannerWaveform::Pulse},
                                           TableCase{0.5f, APannerWaveform::Pulse},
                                           TableCase{0.66f, APannerWaveform::Triangle},
                                           TableCase{1.0f, APannerWaveform::Triangle}));

// One entry per sample at 4096 Hz and 1 Hz: the output shows the table itself.
TEST(APannerPulse, HoldsFor2040EntriesAndRampsOverEight) {
    // The step is 4096 / 4096 * 1 = 1. Width 1, 0 dB and an input of ones make the left output the
    // share itself, table / 2 + 0.5.
    PannerSettings s;
    s.frequencyHz = 1.0f;
    s.width = 1.0f;
    s.waveform = 0.5f;
    PreparedPanner panner(s, 4096, 1);
    const Channels out = panner.Run(Channels(1, std::vector<float>(4096, 1.0f)), {4096});
    // Sample n reads entry n + 1.
    auto p = [&](int32_t entry) { return out[0][(entry + 4095) % 4096]; };
    // Entry 0 is read last: the phase reaches 4096 at sample 4095 and wraps to 0, so p(0) looks at
    // out[0][4095]. The expected values are multiples of 1/8, exact in float, and need no
    // tolerance.
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(p(i), 0.125f * i) << "rising entry " << i;
        EXPECT_EQ(p(2048 + i), 1.0f - 0.125f * i) << "falling entry " << i;
    }
    for (int32_t i = 8; i < 2048; ++i)
        ASSERT_EQ(p(i), 1.0f) << i;
    for (int32_t i = 2056; i < 4096; ++i)
        ASSERT_EQ(p(i), 0.0f) << i;
    // Sample 0 reads entry 1: 0.125 on the left leaves 0.875 on the right.
    EXPECT_EQ(out[1][0], 1.0f - out[0][0]);
}

// ---- the signal path -------------------------------------------------------------

struct PathCase {
    // Becomes part of the test's name, so it has to be unique among the cases and free of spaces
    // and punctuation.
    const char* name;
    PannerSettings settings;
    int32_t channels;
};

class APannerPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(APannerPath, ProcessMatchesTheModel) {
    const PathCase& c = GetParam();
    PreparedPanner panner(c.settings, 44100, c.channels);
    // At 7 Hz these samples cover about 3.2 cycles, which takes in several wraps of the phase; at
    // 0.1 Hz they move it by only 186 entries.
    const Channels in = NoiseChannels(c.channels, 20000);
    ExpectClose(panner.Run(in, {1000, 1, 4097}), Model(c.settings, 44100, in), 2e-6f);
}

TEST_P(APannerPath, ProcessAddingAddsTheSameSignal) {
    const PathCase& c = GetParam();
    PreparedPanner panner(c.settings, 44100, c.channels);
    const Channels in = NoiseChannels(c.channels, 6000, 5);
    // Engine and model both start from outputs of 0.25, so a run that overwrote them instead of
    // adding would be off by that amount.
    ExpectClose(panner.Run(in, {512}, true, 0.25f), Model(c.settings, 44100, in, 0.25f, true),
                2e-6f);
}

TEST_P(APannerPath, BlockSplitsGiveTheSameOutput) {
    const PathCase& c = GetParam();
    const Channels in = NoiseChannels(c.channels, 9000, 3);
    // Three engines, as each run has to start from phase 0. The comparison is exact: the phase
    // carried over must be the same float however the samples were divided.
    PreparedPanner whole(c.settings, 44100, c.channels), single(c.settings, 44100, c.channels),
        uneven(c.settings, 44100, c.channels);
    const Channels expected = whole.Run(in, {9000});
    EXPECT_EQ(single.Run(in, {1}), expected);
    EXPECT_EQ(uneven.Run(in, {7, 64, 333, 4096, 13}), expected);
}

PannerSettings Panner(float hz, float width, float waveform, float leftDb, float rightDb) {
    return PannerSettings{hz, width, waveform, leftDb, rightDb};
}

INSTANTIATE_TEST_SUITE_P(
    Settings, APannerPath,
    ::testing::Values(PathCase{"SineStereo", Panner(7.0f, 1.0f, 0.0f, 0.0f, 0.0f), 2},
                      PathCase{"SineMono", Panner(7.0f, 0.75f, 0.0f, -3.0f, 2.0f), 1},
                      PathCase{"PulseStereo", Panner(11.0f, 0.5f, 0.5f, 0.0f, -6.0f), 2},
                      PathCase{"TriangleMono", Panner(50.0f, 1.0f, 1.0f, 6.0f, 0.0f), 1},
                      PathCase{"DefaultsStereo", Panner(0.1f, 0.75f, 0.0f, 0.0f, 0.0f), 2},
                      PathCase{"StepLimited", Panner(1.0e6f, 1.0f, 0.0f, 0.0f, 0.0f), 2}),
    [](const auto& info) { return std::string(info.param.name); });

class APannerNoWidth : public ::testing::TestWithParam<float> {};

TEST_P(APannerNoWidth, PansToTheCentreWithoutMovement) {
    // With width 0 the share is table * 0 + 0.5 whatever the table holds, and halving a float of
    // ordinary size is exact. Both sides can be compared for equality although the 13 Hz phase
    // keeps moving.
    PreparedPanner panner(Panner(13.0f, 0.0f, GetParam(), 0.0f, 0.0f), 44100, 2);
    const Channels in = NoiseChannels(2, 5000);
    const Channels out = panner.Run(in, {777});
    for (size_t n = 0; n < in[0].size(); ++n) {
        ASSERT_EQ(out[0][n], 0.5f * in[0][n]);
        ASSERT_EQ(out[1][n], 0.5f * in[1][n]);
    }
}

INSTANTIATE_TEST_SUITE_P(Waveforms, APannerNoWidth, ::testing::Values(0.0f, 0.5f, 1.0f));

struct GainCase {
    float db;
    float gain;
};

class APannerGain : public ::testing::TestWithParam<GainCase> {};

TEST_P(APannerGain, ScalesEachSideByItsLevel) {
    const GainCase& c = GetParam();
    // One engine per side, each with the other side at 0 dB, so that a level applied to the wrong
    // side shows.
    PreparedPanner left(Panner(1.0f, 0.0f, 0.0f, c.db, 0.0f), 44100, 1);
    PreparedPanner right(Panner(1.0f, 0.0f, 0.0f, 0.0f, c.db), 44100, 1);
    const Channels in(1, std::vector<float>(16, 1.0f));
    // The tolerance scales with the gain. At -96 dB the expected output is about 7.9e-6, and a
    // fixed 2e-6 would let an error of a quarter pass. Width 0 makes the samples of the block
    // alike, so the index does not matter.
    EXPECT_NEAR(left.Run(in, {16})[0][5], 0.5f * c.gain, 2e-6 * c.gain);
    EXPECT_NEAR(right.Run(in, {16})[1][5], 0.5f * c.gain, 2e-6 * c.gain);
}

INSTANTIATE_TEST_SUITE_P(Levels, APannerGain,
                         ::testing::Values(GainCase{-96.0f, 1.584893e-5f},
                                           GainCase{6.0f, 1.995262f}, GainCase{0.0f, 1.0f},
                                           GainCase{-6.0f, 0.5011872f}));

// ---- the oscillator --------------------------------------------------------------------

TEST(APannerLfo, TenthOfAHertzIsOneCycleEveryTenSeconds) {
    PreparedPanner panner(Panner(0.1f, 1.0f, 0.0f, 0.0f, 0.0f), 44100, 1);
    // The step is 0.009288. Between 2048 and 4096 floats lie 1/4096 apart, so it measures 38.04 of
    // these units and each addition rounds it to 38. The phase runs about 0.11 % slow there, which
    // comes to some 500 samples over a full cycle.
    EXPECT_NEAR(panner.Get().PhaseStep(), 4096.0f * 0.1f / 44100.0f, 1e-9f);
    std::vector<float> in(1, 1.0f), outL(1), outR(1);
    float* ins[1] = {in.data()};
    float* outs[2] = {outL.data(), outR.data()};
    int32_t wrappedAt = -1;
    float previous = 0.0f;
    // One sample per call lets the phase be read after each step, and a drop marks the wrap. The
    // bound lies past the expected 441000; if no wrap comes, `wrappedAt` stays -1 and the last
    // check fails.
    for (int32_t n = 1; n <= 460000 && wrappedAt < 0; ++n) {
        panner.engine.Process(ins, outs, 1);
        if (panner.Get().LfoPhase() < previous)
            wrappedAt = n;
        previous = panner.Get().LfoPhase();
    }
    // 441000 samples, give or take what a float phase near 4096 accumulates (0.11 %).
    EXPECT_NEAR(wrappedAt, 441000, 441000 * 0.002);
}

struct RunawayCase {
    const char* name;
    float frequencyHz;
};

class APannerRunawayFrequency : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(APannerRunawayFrequency, NeverLeavesTheTable) {
    PreparedPanner panner(Panner(GetParam().frequencyHz, 1.0f, 0.0f, 0.0f, 0.0f), 44100, 2);
    std::vector<float> in(2, 1.0f);
    hosted::GuardedChannels outs(Channels(2, std::vector<float>(1, 0.0f)));
    float* ins[2] = {in.data(), in.data() + 1};
    for (int32_t n = 0; n < 20000; ++n) {
        panner.engine.Process(ins, outs.Pointers(), 1);
        const float phase = panner.Get().LfoPhase();
        // 4096 itself is allowed because of rounding: -0.001 Hz means a step of -9.3e-5, and 4096
        // - 9.3e-5 is 4096 again in float, where the next lower value is 2.4e-4 away.
        ASSERT_TRUE(phase >= 0.0f && phase <= 4096.0f) << "sample " << n << " phase " << phase;
        // With width 1, 0 dB and an input of 1 this is table / 2 + 0.5, so a value outside 0..1
        // cannot come from a waveform entry.
        const float p = outs.Content()[0][0];
        ASSERT_TRUE(p >= 0.0f && p <= 1.0f) << "sample " << n;
    }
    EXPECT_TRUE(outs.GuardsIntact());
}

// 44089 Hz gives 4096 / 44100 * 44089 = 4094.98 entries per sample, just under the model's limit
// of 4095.
INSTANTIATE_TEST_SUITE_P(Table, APannerRunawayFrequency,
                         ::testing::Values(RunawayCase{"Negative", -0.1f},
                                           RunawayCase{"NegativeFast", -50.0f},
                                           RunawayCase{"NegativeTiny", -1.0e-3f},
                                           RunawayCase{"NegativeHuge", -1.0e30f},
                                           RunawayCase{"Huge", 1.0e30f},
                                           RunawayCase{"NearlyOneTablePerSample", 44089.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(APannerLfo, NonFiniteValuesAreIgnored) {
    PannerSettings s;
    s.frequencyHz = 3.0f;
    PreparedPanner plain(s, 44100, 2), poked(s, 44100, 2);
    // NaN is unequal to itself, so a NaN that reached the report would fail the comparison with
    // this list.
    const std::vector<float> before = hosted::ReportAll(poked.engine, NewAutoPannerParameters);
    for (int32_t index = 0; index < kCount; ++index)
        for (float bad :
             {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
              -std::numeric_limits<float>::infinity()})
            hosted::ApplyValues(poked.engine, NewAutoPannerParameters, {{index, bad}});
    EXPECT_EQ(hosted::ReportAll(poked.engine, NewAutoPannerParameters), before);
    const Channels in = NoiseChannels(2, 3000);
    // Equal reports would not show a value that had spoiled the phase or the table, so the sound
    // is compared with an untouched engine as well.
    EXPECT_EQ(poked.Run(in, {300}), plain.Run(in, {300}));
}

// Start, stop and parameter changes leave the phase; only a prepare resets it.
TEST(APannerLfo, RunsFreely) {
    PreparedPanner panner(Panner(5.0f, 1.0f, 0.0f, 0.0f, 0.0f), 44100, 2);
    // 1234 samples at 5 Hz move the phase by about 573 entries, less than one cycle, so it has not
    // wrapped and must be above 0.
    panner.Run(NoiseChannels(2, 1234), {1234});
    const float phase = panner.Get().LfoPhase();
    EXPECT_GT(phase, 0.0f);
    panner.engine.Start();
    panner.engine.Stop();
    hosted::ApplyValues(panner.engine, NewAutoPannerParameters,
                        {{kWaveform, 0.5f}, {kFrequency, 9.0f}});
    EXPECT_EQ(panner.Get().LfoPhase(), phase);
    EXPECT_EQ(panner.engine.Prepare(44100, 2), 0);
    EXPECT_EQ(panner.Get().LfoPhase(), 0.0f);
}

// ---- formats -----------------------------------------------------------------------

TEST(APannerFormat, MonoInputGivesStereoOutput) {
    Engine engine(NewAutoPannerEngine);
    for (int32_t channels : {-1, 0, 1, 2, 3}) {
        // Neither 2 nor -1, so the check also sees whether an answer was written for a refused
        // count.
        int32_t out = 0;
        const bool accepted = channels == 1 || channels == 2;
        EXPECT_EQ(engine.CheckFormat(channels, out), accepted ? 0 : VC_STATUS_CHANNELS_REFUSED)
            << channels;
        EXPECT_EQ(out, accepted ? 2 : -1) << channels;
    }
    EXPECT_EQ(engine.Prepare(48000, 1), 0);
    // After the prepare the format holds the output count, not the one channel that was asked for.
    EXPECT_EQ(engine.Format().channelCount, 2);
    EXPECT_EQ(engine.Dispatch(VC_OP_IN_CHANNELS), 1);
    EXPECT_EQ(engine.Dispatch(VC_OP_OUT_CHANNELS), 2);
}

class APannerRefusedFormat : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(APannerRefusedFormat, IsRefusedAndChangesNothing) {
    PreparedPanner panner(PannerSettings{}, 44100, 1);
    const auto [rate, channels] = GetParam();
    int32_t r = rate, c = channels, third = 0, bits = 16;
    // Called on the effect directly, so the mono prepare at 44100 Hz stays in force and its values
    // can be checked afterwards. A rate of 0 or below gets the same status as a wrong channel
    // count.
    EXPECT_EQ(panner.Get().Prepare(&r, &c, &third, &bits), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(c, channels);
    EXPECT_EQ(panner.engine.Dispatch(VC_OP_OUT_CHANNELS), 2);
    EXPECT_EQ(panner.engine.Dispatch(VC_OP_OUT_SAMPLE_RATE), 44100);
    EXPECT_NE(panner.Get().LfoTable(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, APannerRefusedFormat,
                         ::testing::Values(std::make_pair(44100, 3), std::make_pair(44100, 0),
                                           std::make_pair(44100, -2), std::make_pair(0, 1),
                                           std::make_pair(-1, 2)));

// Blocks before a prepare, after a failed one and after a release.
TEST(APannerWithoutTable, BlocksTouchNothing) {
    Engine engine(NewAutoPannerEngine);
    const Channels in = NoiseChannels(2, 200);
    EXPECT_EQ(engine.RunInPlace(in, {200}), in);
    // A budget of 0 makes the prepare's allocation fail. It is set outside the engine, so it has
    // to go back to -1 before the next prepare; EXPECT lets the test reach that reset even after a
    // failure.
    SetSampleAllocationBudgetForTesting(0);
    EXPECT_EQ(engine.Prepare(44100, 2), kStatusNoSampleMemory);
    SetSampleAllocationBudgetForTesting(-1);
    EXPECT_EQ(engine.RunInPlace(in, {200}), in);
    EXPECT_EQ(engine.Prepare(44100, 2), 0);
    EXPECT_EQ(engine.Release(), 0);
    EXPECT_EQ(engine.RunInPlace(in, {200}), in);
}

TEST(APannerEffectOff, CopiesAMonoInputToTheRightOutputOnly) {
    PreparedPanner mono(PannerSettings{}, 44100, 1), stereo(PannerSettings{}, 44100, 2);
    mono.engine.SetEffectOff(1);
    stereo.engine.SetEffectOff(1);
    const Channels in = NoiseChannels(2, 100);
    // The fill of 0.75 tells a channel that was left alone from one that was silenced or copied
    // to.
    const Channels monoOut = mono.Run(Channels{in[0]}, {100}, false, 0.75f);
    EXPECT_EQ(monoOut[0], std::vector<float>(100, 0.75f));
    EXPECT_EQ(monoOut[1], in[0]);
    EXPECT_EQ(stereo.Run(in, {100}, true, 0.75f), Channels(2, std::vector<float>(100, 0.75f)));
}

// ---- the module's default set -----------------------------------------------------------

TEST(APannerDefaults, ClosedEngineHandsItsSettingsOnUnlessHostMode2) {
    hosted::DefaultSetGuard guard(EffectId::AutoPanner);
    auto* defaults = static_cast<APannerOpcodes*>(guard.Set());
    ASSERT_NE(defaults, nullptr);
    hosted::TestHost host;
    {
        // The scope ends the engine's life. Its settings are handed on when it closes, so the
        // defaults are read after the brace.
        Engine engine(NewAutoPannerEngine, &host);
        hosted::ApplyValues(engine, NewAutoPannerParameters,
                            {{kFrequency, 4.5f}, {kOutRight, -12.0f}});
    }
    EXPECT_EQ(defaults->Peek(kFrequency), 4.5f);
    EXPECT_NEAR(defaults->Peek(kOutRight), -12.0f, 1e-5f);
    EXPECT_EQ(defaults->Peek(kWidth), guard.Saved(kWidth));
    // Set before the next engine is built and kept until it has closed. That engine still starts
    // from the defaults, 4.5 Hz, but its 9 Hz is not handed back.
    host.modeAnswer = VC_HOST_MODE_2;
    {
        Engine engine(NewAutoPannerEngine, &host);
        EXPECT_EQ(hosted::ReportAll(engine, NewAutoPannerParameters)[kFrequency], 4.5f);
        hosted::ApplyValues(engine, NewAutoPannerParameters, {{kFrequency, 9.0f}});
    }
    EXPECT_EQ(defaults->Peek(kFrequency), 4.5f);
}

}   // namespace
