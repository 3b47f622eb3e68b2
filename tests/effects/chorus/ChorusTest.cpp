/*
 * Checks the Chorus engine mainly against ChorusModel, which computes the signal one sample at a
 * time in the same order of float operations, so results are compared for exact equality. Settings
 * travel as index and value pairs into a set that the engine takes at construction, or reach an
 * existing engine through ApplyValues(). Lines, write position and oscillators carry over between
 * blocks, so compared runs use separate engines with matching histories. The rest covers delay and
 * feedback limits, the reach of the taps, non-finite values, refused formats, failed allocation
 * and the default set.
 */
#include "effects/chorus/Chorus.h"
#include "effects/chorus/ChorusOpcodes.h"
#include "framework/SampleMemory.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using hosted::Channels;
using hosted::Engine;
using hosted::NoiseChannels;
using namespace chorus_param;

// Tests rely on these defaults by number: 3 ms is the 132 samples expected after a refused
// prepare, and 0.2 Hz and a Glimmer 2 of 0.5 are written out again in the oscillator test.
struct ChorusSettings {
    float delayMs = 3.0f;
    float frequencyHz = 0.2f;
    float width = 1.0f;
    float feedback = 0.75f;
    float balance = 0.75f;
    float glimmer1 = 0.33f;
    float glimmer2 = 0.5f;
    float spread = 1.0f;
    float mix = 1.0f;
    float outputDb = -6.0f;
};

// One list for two uses: SetOf() writes it into a set, and a default set test walks it to compare
// each parameter. A new field has to be added here to be covered by either.
std::vector<std::pair<int32_t, float>> Values(const ChorusSettings& s) {
    return {{kDelay, s.delayMs},       {kFrequency, s.frequencyHz}, {kWidth, s.width},
            {kFeedback, s.feedback},   {kBalance, s.balance},       {kGlimmer1, s.glimmer1},
            {kGlimmer2, s.glimmer2},   {kSpread, s.spread},         {kMix, s.mix},
            {kOutputLevel, s.outputDb}};
}

// A host set holding the settings, handed to the engine at construction.
hosted::SetPtr SetOf(const ChorusSettings& s) {
    hosted::SetPtr set(NewChorusParameters());
    for (const auto& [index, value] : Values(s))
        set->SetValue(index, value);
    return set;
}

// A prepared and started Chorus built with the settings.
struct PreparedChorus {
    PreparedChorus(const ChorusSettings& s, int32_t rate, int32_t channels,
                   hosted::TestHost* host = nullptr)
        : set(SetOf(s)), engine(NewChorusEngine, host, set->Interface()) {
        EXPECT_EQ(engine.Prepare(rate, channels), 0);
        EXPECT_EQ(engine.Start(), 0);
    }
    Chorus& Get() { return engine.As<Chorus>(); }
    hosted::SetPtr set;
    // Declared after `set`, whose interface its constructor takes, and therefore destroyed before
    // it.
    Engine engine;
};

// Sample n of channel k is (k + 1) * n. Float holds these whole numbers exactly at the lengths
// used, so an output value can be traced back to the position it was read from.
Channels Ramp(int32_t channels, int32_t length) {
    Channels out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
    for (int32_t k = 0; k < channels; ++k)
        for (int32_t n = 0; n < length; ++n)
            out[k][n] = static_cast<float>((k + 1) * n);
    return out;
}

// The chorus as its formulas state it, one sample at a time over two plain
// lines indexed modulo their length.
class ChorusModel {
public:
    ChorusModel(const ChorusSettings& s, int32_t rate, int32_t channels) : channels(channels) {
        // The delay as a share of the line: 3 ms at 44100 Hz is 132.3 / 4096 = 0.0323. The upper
        // limit of 0.99 keeps the delay shorter than the line, so the oldest read position never
        // meets the write position.
        float fraction = static_cast<float>(rate) * s.delayMs * 0.001f / 4096.0f;
        fraction = std::min(std::max(fraction, 0.0001f), 0.99f);
        // Truncated, then made even so that it halves without a remainder: 132.3 becomes 132, and
        // the upper limit of 4055.04 becomes 4054. 0.1 ms at 44100 Hz would be 4 samples and is
        // raised to 12.
        delay = std::max(static_cast<int32_t>(4096.0f * fraction) / 2 * 2, 12);
        half = delay / 2;
        // One less than half, so that a full sweep stops one sample short of both the write
        // position and the far end: half = 66 gives at most 65 either way at width 1.
        sweep = static_cast<double>(static_cast<float>(half - 1) * s.width);
        // Feedback is split in two: the share `a` comes back from the fixed read position, the
        // rest from the swept taps. The defaults give fixed = 0.75 * 0.75 = 0.5625 and modulated =
        // 0.25 * 0.75 * 0.25 = 0.046875. The two upper limits hold `fixed` at 0.9801 or less, so
        // what circulates on that path fades.
        const float b = std::min(s.feedback, 0.99f);
        const float a = std::min(std::max(s.balance, 0.001f), 0.99f);
        modulated = (1.0f - a) * b * 0.25f;
        fixed = b * a;
        // The float value of 2 pi is widened to double. A more exact constant would change the
        // oscillator's last digits and could move a tap by a sample, which the exact comparison
        // would report.
        const double omega =
            static_cast<double>(s.frequencyHz) * static_cast<double>(6.2831855f) / rate;
        const float phases[3] = {0.0f, 6.2831855f * s.glimmer1, 6.2831855f * s.glimmer2};
        for (int32_t k = 0; k < 3; ++k) {
            // State for the recurrence sin(x + omega) = 2 cos(omega) sin(x) - sin(x - omega). With
            // sin(phase) and sin(phase + omega) stored, the first value Tap() works out belongs to
            // phase + 2 omega.
            k2cos = 2.0 * std::cos(omega);
            prev[k] = std::sin(static_cast<double>(phases[k]));
            last[k] = std::sin(static_cast<double>(phases[k]) + omega);
        }
        gain = static_cast<float>(std::pow(10.0, static_cast<double>(0.05f) * s.outputDb));
        mix = s.mix;
        spread = s.spread;
    }

    Channels Run(const Channels& in) {
        Channels out = in;   // in place: the dry signal is the input
        for (size_t n = 0; n < in[0].size(); ++n, ++w) {
            // The oldest position in use, `delay` behind the write position; the sweep is centred
            // half way between the two.
            const int32_t p = Wrap(w - delay);
            const int32_t centre = p + half;
            if (channels == 1) {
                // Mono reads the left line with oscillator 0. The other two are not advanced, so
                // neither glimmer has any effect here, and the spread is not used.
                const float t = lineL[Tap(centre, 0)] * gain;
                out[0][n] = (1.0f - mix) * in[0][n] + mix * t;
                // The tap is fed back before the mix, so the mix changes what is heard and not
                // what circulates. The stereo path does the same.
                lineL[Wrap(w)] = in[0][n] + t * modulated + lineL[p] * fixed;
                continue;
            }
            const float dL = lineL[p], dR = lineR[p];
            const float tA = lineL[Tap(centre, 0)] * gain;
            const float tB = lineR[Tap(centre, 1)] * gain;
            // Reads the left line but goes to both sides, so the right output also carries some of
            // the left input.
            const float tC = lineL[Tap(centre, 2)] * gain;
            const float l1 = tA + tC, r1 = tB + tC;
            // Spread 1 keeps the sides as they are; spread 0 gives both l1 + r1. r2 has to use l1
            // and not the new l2, or the right side would count its own signal twice.
            const float l2 = l1 + (1.0f - spread) * r1, r2 = r1 + (1.0f - spread) * l1;
            out[0][n] = (1.0f - mix) * in[0][n] + mix * l2;
            out[1][n] = (1.0f - mix) * in[1][n] + mix * r2;
            // Both lines get the same swept feedback, taken after the spread, while the fixed part
            // stays within its own line.
            const float s = (l2 + r2) * modulated;
            lineL[Wrap(w)] = in[0][n] + s + dL * fixed;
            lineR[Wrap(w)] = in[1][n] + s + dR * fixed;
        }
        return out;
    }

    int32_t delay = 0;

private:
    // In C++ the remainder keeps the sign of its left operand, so one % alone would give a
    // negative index: at w = 0 and a delay of 132, -132 has to become 3964.
    static int32_t Wrap(int32_t i) { return ((i % 4096) + 4096) % 4096; }
    // Each call moves oscillator k on by one sample, so it must be called exactly once per sample
    // for each oscillator in use.
    int32_t Tap(int32_t centre, int32_t k) {
        const double y = k2cos * last[k] - prev[k];
        prev[k] = last[k];
        last[k] = y;
        // Truncation goes towards 0. With a sweep of 65 the offset runs from -65 to 65 around a
        // centre 66 behind the write position, which places the tap 1 to 131 samples back.
        return Wrap(centre + static_cast<int32_t>(std::trunc(y * sweep)));
    }

    int32_t channels;
    int32_t half = 0;
    double sweep = 0.0;
    float modulated = 0.0f, fixed = 0.0f, gain = 1.0f, mix = 1.0f, spread = 1.0f;
    double k2cos = 2.0;
    double prev[3] = {}, last[3] = {};
    std::vector<float> lineL = std::vector<float>(4096, 0.0f);
    std::vector<float> lineR = std::vector<float>(4096, 0.0f);
    int32_t w = 0;
};

// ---- delay from milliseconds -------------------------------------------------

struct DelayCase {
    int32_t rate;
    float delayMs;
    int32_t samples;
};

class ChorusDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(ChorusDelay, SamplesAreEvenAndClampedToTheLine) {
    ChorusSettings s;
    s.delayMs = GetParam().delayMs;
    PreparedChorus chorus(s, GetParam().rate, 2);
    EXPECT_EQ(chorus.Get().DelaySamples(), GetParam().samples);
    EXPECT_EQ(chorus.Get().HalfDelay(), GetParam().samples / 2);
}

// 42.1 and 42.3 ms at 96000 Hz lie on either side of the upper limit: 4041.6 samples become 4040
// by truncation to an even number, while 4060.8 exceeds 0.99 * 4096 = 4055.04 and ends at 4054.
INSTANTIATE_TEST_SUITE_P(
    Table, ChorusDelay,
    ::testing::Values(DelayCase{44100, 3.0f, 132},   // the default
                      DelayCase{44100, 0.1f, 12},    // the minimum of 12 samples
                      DelayCase{44100, -5.0f, 12},
                      DelayCase{96000, 60.0f, 4054},   // not 5760: the line holds 4096
                      DelayCase{96000, 42.1f, 4040}, DelayCase{96000, 42.3f, 4054},
                      DelayCase{48000, 1.0e30f, 4054}, DelayCase{8000, 10.0f, 80}));

// ---- where the taps read -----------------------------------------------------

struct LagCase {
    int32_t rate;
    float delayMs;
    float width;
    int32_t channels;
    // The smallest and largest distance behind the write position, in samples, that the taps
    // should reach during the run.
    int32_t minLag;
    int32_t maxLag;
};

class ChorusTapLag : public ::testing::TestWithParam<LagCase> {};

// With a ramp in the line and no feedback, each output sample names the sample
// its tap read: lag = n - output / gain.
TEST_P(ChorusTapLag, TapsStayBetweenOneAndTwiceHalfDelayBehind) {
    const LagCase& c = GetParam();
    ChorusSettings s;
    s.delayMs = c.delayMs;
    s.width = c.width;
    // Five sweeps fit into the one second of ramp, so the taps come to both ends. The mix keeps
    // its default of 1, which leaves only tap signal in the output.
    s.frequencyHz = 5.0f;
    s.feedback = 0.0f;
    s.outputDb = 0.0f;
    s.spread = 1.0f;
    PreparedChorus chorus(s, c.rate, c.channels);
    const Channels out = chorus.engine.RunInPlace(Ramp(c.channels, c.rate), {1024});
    // Left: tA + tC from the left ramp n; right: tB + tC from 2n and n.
    const float taps[2] = {2.0f, 3.0f};
    int32_t lowest = 1 << 30, highest = -1;
    // Earlier samples are left out: a tap reaches up to 4053 samples back and would still find the
    // line's initial silence instead of the ramp.
    for (int32_t n = 4200; n < c.rate; ++n) {
        for (int32_t k = 0; k < c.channels; ++k) {
            const float perTap = c.channels == 1 ? 1.0f : taps[k];
            // With moving taps a stereo sample is the sum of two different lags and cannot be
            // taken apart. At width 0 the lags are equal: the left output is 2 * (n - 66), the
            // right 3 * (n - 66), and the division gives n - 66 back.
            if (c.width == 0.0f || c.channels == 1) {
                const float lag = static_cast<float>(n) - out[k][n] / perTap;
                ASSERT_EQ(lag, std::round(lag)) << "sample " << n;
                lowest = std::min(lowest, static_cast<int32_t>(lag));
                highest = std::max(highest, static_cast<int32_t>(lag));
            }
        }
    }
    // A lag below 1 would reach the slot that is written only after the taps have been read, which
    // still holds a sample one line length old.
    EXPECT_GE(lowest, c.minLag);
    EXPECT_LE(highest, c.maxLag);
    // The sine may fall a hair short of +-1, so an end may be missed by one.
    EXPECT_LE(lowest, c.minLag + 1);
    EXPECT_GE(highest, c.maxLag - 1);
}

// The limits are half the delay, plus and minus one less than that half: 12 samples give 6 and 5,
// so 1 to 11; 4054 give 2027 and 2026, so 1 to 4053.
INSTANTIATE_TEST_SUITE_P(
    Table, ChorusTapLag,
    ::testing::Values(LagCase{44100, 3.0f, 1.0f, 1, 1, 131},   // 132 samples, sweep +-65
                      LagCase{44100, 0.1f, 1.0f, 1, 1, 11},    // 12 samples: around 6 back
                      LagCase{96000, 60.0f, 1.0f, 1, 1, 4053},
                      LagCase{44100, 3.0f, 0.0f, 1, 66, 66},     // Width 0: a static halfDelay
                      LagCase{44100, 3.0f, 0.0f, 2, 66, 66}));   // all three taps

// ---- the whole signal path against the model ---------------------------------

struct PathCase {
    const char* name;
    ChorusSettings settings;
    int32_t channels;
};

// Takes a plain function pointer, so the lambdas in the table cannot capture anything. The change
// comes last and may override the 3 Hz.
ChorusSettings With(void (*change)(ChorusSettings&)) {
    ChorusSettings s;
    s.frequencyHz = 3.0f;   // fast enough to sweep within the test signal
    change(s);
    return s;
}

class ChorusPath : public ::testing::TestWithParam<PathCase> {};

// Through outputs of their own that hold a copy of the input: the engine
// mixes the dry signal from the outputs, so this gives the in-place result.
Channels RunSeparate(Engine& engine, const Channels& in, int32_t block) {
    // Process() takes pointers to non-const samples, hence the copy of the input.
    Channels input = in;
    Channels out = in;
    const auto length = static_cast<int32_t>(in[0].size());
    for (int32_t done = 0; done < length; done += block) {
        const int32_t n = std::min(block, length - done);
        float* ins[2] = {};
        float* outs[2] = {};
        for (size_t k = 0; k < in.size(); ++k) {
            ins[k] = input[k].data() + done;
            outs[k] = out[k].data() + done;
        }
        EXPECT_EQ(engine.Process(ins, outs, n), n);
    }
    return out;
}

// The model keeps the engine's order of float operations: its loops, the
// VEX-encoded ones of the i686 build included, must give its samples exactly.
TEST_P(ChorusPath, MatchesTheModel) {
    const PathCase& c = GetParam();
    constexpr int32_t kRate = 44100;
    PreparedChorus chorus(c.settings, kRate, c.channels);
    PreparedChorus separate(c.settings, kRate, c.channels);
    // 9000 samples pass the end of the 4096-sample line twice. The two runs need an engine each,
    // as lines and oscillators would carry the first run into the second.
    const Channels in = NoiseChannels(c.channels, 9000);
    ChorusModel model(c.settings, kRate, c.channels);
    const Channels expected = model.Run(in);
    EXPECT_EQ(chorus.engine.RunInPlace(in, {100, 4095, 1, 777}), expected);
    EXPECT_EQ(RunSeparate(separate.engine, in, 1000), expected);
}

TEST_P(ChorusPath, BlockSplitsGiveTheSameOutput) {
    const PathCase& c = GetParam();
    const Channels in = NoiseChannels(c.channels, 9000, 7);
    PreparedChorus whole(c.settings, 44100, c.channels);
    PreparedChorus single(c.settings, 44100, c.channels);
    PreparedChorus uneven(c.settings, 44100, c.channels);
    const Channels expected = whole.engine.RunInPlace(in, {9000});
    EXPECT_EQ(single.engine.RunInPlace(in, {1}), expected);
    // The block of 4096 starts at sample 404 and the one of 4095 at sample 4500, so both run
    // across a multiple of the line length, at 4096 and at 8192.
    EXPECT_EQ(uneven.engine.RunInPlace(in, {7, 64, 333, 4096, 4095, 13}), expected);
}

TEST_P(ChorusPath, ProcessAddingMixesInPlaceLikeProcess) {
    const PathCase& c = GetParam();
    const Channels in = NoiseChannels(c.channels, 5000, 3);
    PreparedChorus processing(c.settings, 44100, c.channels);
    PreparedChorus adding(c.settings, 44100, c.channels);
    // Equality shows that the adding call does not put its result on top of what the buffer
    // already holds.
    EXPECT_EQ(adding.engine.RunInPlace(in, {512}, true), processing.engine.RunInPlace(in, {512}));
}

// Two cases reach the feedback limits: FullFeedbackNoBalance runs with b = 0.99 and a = 0.001,
// nearly all of it swept (0.2473), and FullBalanceQuiet with a = 0.99, nearly all of it fixed
// (0.7425).
INSTANTIATE_TEST_SUITE_P(
    Settings, ChorusPath,
    ::testing::Values(PathCase{"DefaultsStereo", With([](ChorusSettings&) {}), 2},
                      PathCase{"DefaultsMono", With([](ChorusSettings&) {}), 1},
                      PathCase{"NoSpread", With([](ChorusSettings& s) { s.spread = 0.0f; }), 2},
                      PathCase{"HalfMixLongDelay", With([](ChorusSettings& s) {
                                   s.mix = 0.5f;
                                   s.delayMs = 40.0f;
                                   // 40 ms is 1764 samples, so the sweep is 881 * 0.5 = 440.5 and
                                   // a fractional sweep is covered too.
                                   s.width = 0.5f;
                               }),
                               2},
                      PathCase{"FullFeedbackNoBalance", With([](ChorusSettings& s) {
                                   s.feedback = 1.0f;
                                   s.balance = 0.0f;
                               }),
                               2},
                      PathCase{"FullBalanceQuiet", With([](ChorusSettings& s) {
                                   s.balance = 1.0f;
                                   s.outputDb = -24.0f;
                               }),
                               1},
                      PathCase{"NoFeedback", With([](ChorusSettings& s) { s.feedback = 0.0f; }),
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- settings that must leave the output alone or equal another ---------------

TEST(ChorusMix, ZeroLeavesTheDrySignalInBothFormats) {
    for (int32_t channels : {1, 2}) {
        ChorusSettings s;
        s.mix = 0.0f;
        PreparedChorus chorus(s, 44100, channels);
        // (1 - 0) * in + 0 * tap is exactly the input while the taps stay finite, so no tolerance
        // is needed although the default feedback still runs in the lines.
        const Channels in = NoiseChannels(channels, 3000);
        EXPECT_EQ(chorus.engine.RunInPlace(in, {256}), in) << channels << " channels";
    }
}

TEST(ChorusMono, UsesLfoAAlone) {
    ChorusSettings a, b;
    a.frequencyHz = b.frequencyHz = 3.0f;
    // Three settings differ between the engines; if one of them had an effect in mono, the outputs
    // would part.
    b.glimmer1 = 0.9f;
    b.glimmer2 = 0.1f;
    b.spread = 0.0f;
    PreparedChorus first(a, 44100, 1), second(b, 44100, 1);
    const Channels in = NoiseChannels(1, 6000);
    EXPECT_EQ(first.engine.RunInPlace(in, {512}), second.engine.RunInPlace(in, {512}));
}

struct SameCase {
    const char* name;
    int32_t index;
    float value;
    // The limit itself. The engine given `value` must sound exactly like the one given this.
    float actsAs;
};

class ChorusClamp : public ::testing::TestWithParam<SameCase> {};

TEST_P(ChorusClamp, ActsAsTheLimit) {
    ChorusSettings a, b;
    const SameCase& c = GetParam();
    PreparedChorus first(a, 44100, 2), second(b, 44100, 2);
    // Both engines get their value in the same way, so whatever else applying a parameter does
    // happens to both.
    hosted::ApplyValues(first.engine, NewChorusParameters, {{c.index, c.value}});
    hosted::ApplyValues(second.engine, NewChorusParameters, {{c.index, c.actsAs}});
    const Channels in = NoiseChannels(2, 6000);
    EXPECT_EQ(first.engine.RunInPlace(in, {512}), second.engine.RunInPlace(in, {512}));
}

INSTANTIATE_TEST_SUITE_P(Table, ChorusClamp,
                         ::testing::Values(SameCase{"FeedbackOne", kFeedback, 1.0f, 0.99f},
                                           SameCase{"FeedbackTwo", kFeedback, 2.0f, 0.99f},
                                           SameCase{"BalanceZero", kBalance, 0.0f, 0.001f},
                                           SameCase{"BalanceOne", kBalance, 1.0f, 0.99f}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the oscillators -----------------------------------------------------------

void ExpectRestarted(const SineLfo& lfo, double phase, double omega) {
    // y2 holds the older value and y1 the one after it, the pair from which the recurrence goes
    // on.
    EXPECT_DOUBLE_EQ(lfo.y2, std::sin(phase));
    EXPECT_DOUBLE_EQ(lfo.y1, std::sin(phase + omega));
    EXPECT_DOUBLE_EQ(lfo.coefficient, 2.0 * std::cos(omega));
}

TEST(SineLfos, FrequencyRestartsAllThreeAndGlimmerOnlyItsOwn) {
    ChorusSettings s;
    PreparedChorus chorus(s, 48000, 2);
    // Moves the oscillators away from their starting state; without this a restart would look the
    // same as no change.
    chorus.engine.RunInPlace(NoiseChannels(2, 1000), {1000});
    const double omega = static_cast<double>(0.2f) * static_cast<double>(6.2831855f) / 48000;

    // Copied before the change. A reference could follow the live oscillator and match in any
    // case.
    const SineLfo a = chorus.Get().LfoA(), c = chorus.Get().LfoC();
    hosted::ApplyValues(chorus.engine, NewChorusParameters, {{kGlimmer1, 0.25f}});
    ExpectRestarted(chorus.Get().LfoB(), 6.2831855f * 0.25f, omega);
    EXPECT_EQ(chorus.Get().LfoA().y1, a.y1);
    EXPECT_EQ(chorus.Get().LfoC().y1, c.y1);

    chorus.engine.RunInPlace(NoiseChannels(2, 500), {500});
    // The frequency is set to the value it already has, and the restart still happens. B returns
    // to the phase of its new Glimmer, 0.25, and not to that of the default 0.33.
    hosted::ApplyValues(chorus.engine, NewChorusParameters, {{kFrequency, 0.2f}});
    ExpectRestarted(chorus.Get().LfoA(), 0.0, omega);
    ExpectRestarted(chorus.Get().LfoB(), 6.2831855f * 0.25f, omega);
    ExpectRestarted(chorus.Get().LfoC(), 6.2831855f * 0.5f, omega);
}

// ---- values that are not numbers -------------------------------------------------

class ChorusNonFinite : public ::testing::TestWithParam<int32_t> {};

TEST_P(ChorusNonFinite, IsIgnoredAndTheValueInEffectStays) {
    ChorusSettings s;
    PreparedChorus plain(s, 44100, 2), poked(s, 44100, 2);
    // A NaN taken over by the engine would show against this list, as NaN is unequal to itself.
    const std::vector<float> before = hosted::ReportAll(poked.engine, NewChorusParameters);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
        hosted::ApplyValues(poked.engine, NewChorusParameters, {{GetParam(), bad}});
    EXPECT_EQ(hosted::ReportAll(poked.engine, NewChorusParameters), before);
    const Channels in = NoiseChannels(2, 5000);
    EXPECT_EQ(poked.engine.RunInPlace(in, {300}), plain.engine.RunInPlace(in, {300}));
    // The own set mirrors what is in effect, so a release reports no NaN either.
    EXPECT_EQ(poked.engine.Release(), 0);
    auto* own = reinterpret_cast<OpcodesInterface*>(poked.engine.Interface()->parameters);
    EXPECT_TRUE(std::isfinite(own->getValue(own, GetParam())));
}

// The end of the range is exclusive, so the indices 0 to kCount - 1 are run.
INSTANTIATE_TEST_SUITE_P(EveryIndex, ChorusNonFinite, ::testing::Range(0, kCount));

TEST(ChorusWidth, HugeWidthKeepsTapsInsideTheLine) {
    ChorusSettings s;
    // With a delay of 132 samples the sweep would be 65e30, which no int32_t holds, and converting
    // such a double to an integer is undefined in C++. ChorusModel converts without a limit and
    // cannot serve as the reference here, so the test asks for finite output.
    s.width = 1.0e30f;
    s.frequencyHz = 7.0f;
    PreparedChorus chorus(s, 44100, 2);
    const Channels out = chorus.engine.RunInPlace(NoiseChannels(2, 9000), {1000});
    for (const auto& channel : out)
        for (float v : channel)
            ASSERT_TRUE(std::isfinite(v));
}

// 2 pi x 1e38 cycles overflows single precision: that oscillator starts at 0,
// as with Glimmer 0, instead of running on NaN into the tap offsets.
TEST(ChorusGlimmer, BeyondTheFloatRangeStartsAtPhaseZero) {
    for (int32_t index : {kGlimmer1, kGlimmer2}) {
        // Only the glimmer under test differs between the two; the other keeps its default, so a
        // difference in sound points to this oscillator.
        ChorusSettings huge, zero;
        (index == kGlimmer1 ? huge.glimmer1 : huge.glimmer2) = 1.0e38f;
        (index == kGlimmer1 ? zero.glimmer1 : zero.glimmer2) = 0.0f;
        PreparedChorus a(huge, 44100, 2), b(zero, 44100, 2);
        const Channels in = NoiseChannels(2, 4000);
        EXPECT_EQ(a.engine.RunInPlace(in, {512}), b.engine.RunInPlace(in, {512}))
            << "index " << index;
    }
}

// ---- formats and memory -------------------------------------------------------

class ChorusRefusedFormat : public ::testing::TestWithParam<std::pair<int32_t, int32_t>> {};

TEST_P(ChorusRefusedFormat, IsRefusedAndChangesNothing) {
    ChorusSettings s;
    PreparedChorus chorus(s, 44100, 2);
    const auto [rate, channels] = GetParam();
    AudioFormat format{rate, channels, 0, 16};
    // Goes straight to the effect, so the first prepare is still in force and must answer with its
    // own values: 2 channels, 44100 Hz and 132 samples.
    EXPECT_EQ(chorus.Get().Prepare(&format.sampleRate, &format.channelCount, &format.third,
                                   &format.bitsPerSample),
              VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(chorus.engine.Dispatch(VC_OP_IN_CHANNELS), 2);
    EXPECT_EQ(chorus.engine.Dispatch(VC_OP_OUT_SAMPLE_RATE), 44100);
    EXPECT_EQ(chorus.Get().DelaySamples(), 132);
    // Through the host's prepare the engine is released first and stays unprepared.
    EXPECT_EQ(chorus.engine.Prepare(rate, channels), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_FALSE(chorus.Get().HasLines());
}

INSTANTIATE_TEST_SUITE_P(Table, ChorusRefusedFormat,
                         ::testing::Values(std::make_pair(44100, 3), std::make_pair(44100, 0),
                                           std::make_pair(44100, -1), std::make_pair(0, 2),
                                           std::make_pair(-44100, 1)));

TEST(ChorusCheckFormat, AnswersTheInputCountForOneOrTwo) {
    Engine engine(NewChorusEngine);
    for (int32_t channels : {-1, 0, 1, 2, 3}) {
        // Differs from each expected answer, so an `out` that was never written shows.
        int32_t out = 0;
        const bool accepted = channels == 1 || channels == 2;
        EXPECT_EQ(engine.CheckFormat(channels, out), accepted ? 0 : VC_STATUS_CHANNELS_REFUSED)
            << channels;
        EXPECT_EQ(out, accepted ? channels : -1) << channels;
    }
}

// Blocks that arrive before a prepare, after a release or after a failed prepare.
TEST(ChorusWithoutLines, BlocksTouchNothing) {
    Engine engine(NewChorusEngine);
    const Channels in = NoiseChannels(2, 300);
    EXPECT_EQ(engine.RunInPlace(in, {300}), in);

    // With a budget of 0 the prepare gets no sample memory. The setting is not part of the engine,
    // so -1 has to lift it again before the next prepare.
    SetSampleAllocationBudgetForTesting(0);
    EXPECT_EQ(engine.Prepare(44100, 2), kStatusNoSampleMemory);
    SetSampleAllocationBudgetForTesting(-1);
    // The failed prepare's status can still be asked for after the call has returned it.
    EXPECT_EQ(engine.Dispatch(VC_OP_LAST_STATUS), kStatusNoSampleMemory);
    EXPECT_EQ(engine.RunInPlace(in, {300}), in);

    EXPECT_EQ(engine.Prepare(44100, 2), 0);
    EXPECT_EQ(engine.Release(), 0);
    EXPECT_EQ(engine.RunInPlace(in, {300}), in);
}

TEST(ChorusNullBuffers, AreNotTouched) {
    ChorusSettings s;
    PreparedChorus chorus(s, 44100, 2);
    std::vector<float> left(64, 0.5f);
    // A stereo engine gets only one usable channel. The full frame count is still returned, and
    // the left buffer must keep its 0.5 rather than be processed alone.
    float* partial[2] = {left.data(), nullptr};
    EXPECT_EQ(chorus.engine.Process(partial, nullptr, 64), 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));
    EXPECT_EQ(chorus.engine.Process(nullptr, nullptr, 64), 0) << "no output channels, no frames";
}

TEST(ChorusStart, SilencesTheLines) {
    ChorusSettings s;
    PreparedChorus restarted(s, 44100, 2), fresh(s, 44100, 2);
    restarted.engine.RunInPlace(NoiseChannels(2, 3000), {3000});
    // Silence of the same length brings this engine's write position and oscillators to the same
    // point while its lines hold only zeros, the state that the restarted engine must match.
    fresh.engine.RunInPlace(Channels(2, std::vector<float>(3000, 0.0f)), {3000});
    restarted.engine.Stop();
    restarted.engine.Start();
    const Channels in = NoiseChannels(2, 2000, 9);
    // Positions and oscillators run on; only the lines' contents are gone.
    EXPECT_EQ(restarted.engine.RunInPlace(in, {500}), fresh.engine.RunInPlace(in, {500}));
}

TEST(ChorusEffectOff, LeavesTheBuffers) {
    ChorusSettings s;
    PreparedChorus chorus(s, 44100, 2);
    chorus.engine.SetEffectOff(1);
    const Channels in = NoiseChannels(2, 700);
    // At the default mix of 1 a rendered block would replace the input with tap signal, so
    // equality shows that nothing was rendered.
    EXPECT_EQ(chorus.engine.RunInPlace(in, {100}), in);
    EXPECT_EQ(chorus.engine.RunInPlace(in, {100}, true), in);
}

// ---- the module's default set ----------------------------------------------------

class ChorusDefaults : public ::testing::Test {
protected:
    // A fatal failure in SetUp() keeps the test body from running, so the tests can use `defaults`
    // without a check of their own.
    void SetUp() override { ASSERT_NE(defaults, nullptr); }
    // Has to stay ahead of `defaults`, whose initialiser calls it.
    hosted::DefaultSetGuard guard{EffectId::Chorus};
    ChorusOpcodes* defaults = static_cast<ChorusOpcodes*>(guard.Set());
};

TEST_F(ChorusDefaults, ClosedEngineHandsItsSettingsToTheNextOne) {
    hosted::TestHost host;
    {
        Engine engine(NewChorusEngine, &host);
        EXPECT_EQ(engine.Prepare(44100, 2), 0);
        hosted::ApplyValues(engine, NewChorusParameters, {{kDelay, 7.5f}, {kOutputLevel, -12.0f}});
        engine.Release();
    }
    EXPECT_EQ(defaults->Peek(kDelay), 7.5f);
    EXPECT_NEAR(defaults->Peek(kOutputLevel), -12.0f, 1e-5f);
    // Built without a set, so it starts from the module's defaults: the 7.5 ms of the closed
    // engine and the mix that no one changed.
    Engine next(NewChorusEngine, &host);
    const std::vector<float> reported = hosted::ReportAll(next, NewChorusParameters);
    EXPECT_EQ(reported[kDelay], 7.5f);
    EXPECT_EQ(reported[kMix], guard.Saved(kMix));
}

TEST_F(ChorusDefaults, EngineClosedBeforePrepareHandsOnWhatItWasGiven) {
    ChorusSettings s;
    s.delayMs = 9.0f;
    s.glimmer2 = 0.125f;
    hosted::SetPtr set = SetOf(s);
    hosted::TestHost host;
    { Engine engine(NewChorusEngine, &host, set->Interface()); }
    // The engine was closed right after construction, so the values compared here are those its
    // constructor took from the set.
    for (const auto& [index, value] : Values(s))
        EXPECT_NEAR(defaults->Peek(index), value, 1e-5f) << "index " << index;
}

TEST_F(ChorusDefaults, HostMode2LeavesThemUnchanged) {
    hosted::TestHost host;
    // Set before the engine is built, so the answer is the same whenever the engine asks for it.
    host.modeAnswer = VC_HOST_MODE_2;
    {
        Engine engine(NewChorusEngine, &host);
        hosted::ApplyValues(engine, NewChorusParameters, {{kDelay, 17.0f}});
    }
    EXPECT_EQ(defaults->Peek(kDelay), guard.Saved(kDelay));
}

}   // namespace
