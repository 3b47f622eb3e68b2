/*
 * Checks the reverb engine against a second implementation written from its formulas. A settings
 * struct feeds both sides: through a parameter set into a prepared and started engine, and
 * directly into a model that keeps its own lines and position from one run to the next. The same
 * noise goes through both and the outputs are compared within a small tolerance, while comparisons
 * of the engine with itself are exact. Further groups cover the delay table, the tail at stop, bad
 * values and formats, allocation limits and the module's default set. Tests that limit allocation
 * must lift the limit again.
 */
#include "effects/reverb/AVerb.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "effects/reverb/PrimeTable.h"
#include "framework/SampleMemory.h"
#include "tests/effects/HostedEngine.h"
#include "tests/effects/TailEnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using hosted::Channels;
using hosted::Engine;
using hosted::ExpectClose;
using hosted::NoiseChannels;
using namespace averb_param;

struct ReverbSettings {
    float sizeMs = 50.0f;
    float width = 0.33f;
    float time = 0.85f;
    float erStartMs = 25.0f;
    float erWidth = 0.6f;
    float erGainDb = -20.0f;
    float erDecay = 0.9f;
    float erOutDb = -20.0f;
    float outDb = -20.0f;

    // The order is that of the parameter indices, which SetOf and the other callers use to address
    // the set, so a new field must go in at its index.
    std::array<float, kCount> Values() const {
        return {sizeMs, width, time, erStartMs, erWidth, erGainDb, erDecay, erOutDb, outDb};
    }
};

hosted::SetPtr SetOf(const ReverbSettings& s) {
    hosted::SetPtr set(NewReverbParameters());
    const auto values = s.Values();
    for (int32_t i = 0; i < kCount; ++i)
        set->SetValue(i, values[i]);
    return set;
}

struct PreparedReverb {
    PreparedReverb(const ReverbSettings& s, int32_t rate, int32_t channels,
                   hosted::TestHost* host = nullptr)
        : set(SetOf(s)), engine(NewReverbEngine, host, set->Interface()) {
        EXPECT_EQ(engine.Prepare(rate, channels), 0);
        EXPECT_EQ(engine.Start(), 0);
    }
    AVerb& Get() { return engine.As<AVerb>(); }
    // Declared before the engine: the engine is built from this set's interface, and members are
    // destroyed in reverse order, so the set is still there while the engine closes.
    hosted::SetPtr set;
    Engine engine;
};

// Primes 13 <= p < 8191 by a sieve.
std::vector<int32_t> SievedPrimes() {
    // The sieve stops at 8190, which leaves out 8191, itself a prime. The primes 2 to 11 cross out
    // their multiples but are not kept, so the list runs from 13 to 8179 with 1022 entries.
    std::vector<bool> composite(8191, false);
    std::vector<int32_t> primes;
    for (int32_t n = 2; n < 8191; ++n) {
        if (composite[n])
            continue;
        if (n >= 13)
            primes.push_back(n);
        for (int32_t m = 2 * n; m < 8191; m += n)
            composite[m] = true;
    }
    return primes;
}

// The reverb from its formulas, one sample at a time over plain lines
// indexed modulo 8192.
class ReverbModel {
public:
    ReverbModel(const ReverbSettings& s, int32_t channels) : stereo(channels == 2) { Set(s); }

    // New delays and gains over the lines as they are: a read position jumps.
    void Set(const ReverbSettings& s) {
        const std::vector<int32_t> primes = SievedPrimes();
        const float count = static_cast<float>(primes.size());
        // A time in ms becomes a fraction of the table, 0.004 per ms, held to 0 to 0.95. The
        // default 50 ms gives 0.2 and starts at 1022 x 0.2 = 204.4; a width of 0.33 steps by (1022
        // - 204.4) x 0.33 x 0.25 = 67.45. The entries are then 204, 271, 339 and 406, the first of
        // which is 1291.
        auto positions = [&](float ms, float spread, double share, int32_t n) {
            const float f = std::min(std::max(static_cast<float>(ms * 0.004), 0.0f), 0.95f);
            const float w = std::min(std::max(spread, 0.0f), 0.98f);
            float q = count * f;
            // The step is a share of what is left of the table, so the last position stays below
            // the count: even at 0.95 and 0.98 the combs end at entry 1008 and the taps at 1010.
            const float step = static_cast<float>((count - q) * w * share);
            std::vector<int32_t> delays;
            for (int32_t k = 0; k < n; ++k, q += step)
                delays.push_back(primes[static_cast<size_t>(q)]);
            return delays;
        };
        // Swapping the two middle positions spreads short and long delays over both sides: with
        // the defaults, combs 0 and 1 on the left get 1291 and 2333, and combs 2 and 3 on the
        // right get 1787 and 2837.
        const std::vector<int32_t> steps = positions(s.sizeMs, s.width, 0.25, 4);
        combDelay = {steps[0], steps[2], steps[1], steps[3]};   // combs 0, 2, 1, 3 step in order
        tapDelay = positions(s.erStartMs, s.erWidth, 0.2, 5);
        auto gain = [](float db) {
            return static_cast<float>(std::pow(10.0, static_cast<double>(0.05f) * db));
        };
        direct = gain(s.erGainDb);
        // The direct part and the first tap share a gain of 1: -20 dB gives 0.1 direct and 0.9 for
        // the first tap, and with a decay of 0.9 the taps go 0.9, 0.81, 0.729, 0.656, 0.59. At 0
        // dB the taps are silent.
        float g = 1.0f - direct;
        for (int32_t k = 0; k < 5; ++k, g *= s.erDecay)
            tapGain[k] = g;
        feedback = s.time;
        erOut = gain(s.erOutDb);
        out = gain(s.outDb);
    }

    // In place: the outputs hold the dry input.
    Channels Run(const Channels& in) {
        Channels result = in;
        // The position w is a member and is not reset, so a second Run goes on from the lines the
        // first one left. The tail and setting-change tests depend on it.
        for (size_t n = 0; n < in[0].size(); ++n, w = (w + 1) % 8192) {
            const float x = in[0][n];
            float e[5];
            for (int32_t k = 0; k < 5; ++k)
                e[k] = er[At(tapDelay[k])] * tapGain[k];
            er[w] = x;
            const float s = x * direct + (e[0] + e[2] + e[1] + e[3] + e[4]);
            float c[4];
            for (int32_t k = 0; k < 4; ++k) {
                // What comes back after combDelay samples is scaled by feedback and written again:
                // at 0.85 an impulse returns at 1, 0.85, 0.7225 and so on. The output takes the
                // value before feedback.
                c[k] = comb[k][At(combDelay[k])];
                comb[k][w] = c[k] * feedback + s;
            }
            const float y = s * erOut;
            // Combs 0 and 1 go to the left and 2 and 3 to the right, while the early part y is
            // common to both. The second input enters below as its own dry term and nowhere else.
            result[0][n] = in[0][n] + y + c[0] * out + c[1] * out;
            if (stereo)
                result[1][n] = in[1][n] + y + c[2] * out + c[3] * out;
        }
        return result;
    }

    std::vector<int32_t> combDelay;
    std::vector<int32_t> tapDelay;

private:
    // Adding 8192 before the remainder keeps the index from going negative: at w = 5 a delay of 13
    // reads 8184. Delays must stay below 8192, and the prime table ends at 8179.
    size_t At(int32_t delay) const { return static_cast<size_t>((w - delay + 8192) % 8192); }

    bool stereo;
    float direct = 1.0f, feedback = 0.0f, erOut = 1.0f, out = 1.0f;
    float tapGain[5] = {};
    std::vector<float> er = std::vector<float>(8192, 0.0f);
    std::vector<std::vector<float>> comb =
        std::vector<std::vector<float>>(4, std::vector<float>(8192, 0.0f));
    int32_t w = 0;
};

std::vector<int32_t> CombDelays(AVerb& r) {
    return {r.CombDelay(0), r.CombDelay(1), r.CombDelay(2), r.CombDelay(3)};
}
std::vector<int32_t> TapDelays(AVerb& r) {
    return {r.TapDelay(0), r.TapDelay(1), r.TapDelay(2), r.TapDelay(3), r.TapDelay(4)};
}

// ---- the prime table -------------------------------------------------------

TEST(PrimeTable, HoldsThePrimesFrom13Below8191) {
    const PrimeTable& table = PrimeTable::Shared();
    const std::vector<int32_t> expected = SievedPrimes();
    ASSERT_EQ(table.Count(), 1022);
    ASSERT_EQ(expected.size(), 1022u);
    EXPECT_EQ(std::vector<int32_t>(table.Data(), table.Data() + table.Count()), expected);
    EXPECT_EQ(table[1021], 8179);
}

TEST(PrimeTable, EnginesBuiltOnSeveralThreadsShareOneTable) {
    std::vector<std::thread> threads;
    // Each thread writes to its own element, sized beforehand, so the results need no lock; they
    // are read after the joins.
    std::vector<std::vector<int32_t>> combs(8);
    for (size_t t = 0; t < combs.size(); ++t)
        threads.emplace_back([&combs, t] {
            // A set and a host of its own: the module's default set has no lock.
            hosted::SetPtr set(NewReverbParameters());
            hosted::TestHost host;
            // In this mode closing an engine does not write to the module's default set, which
            // these threads would otherwise share.
            host.modeAnswer = VC_HOST_MODE_2;
            Engine engine(NewReverbEngine, &host, set->Interface());
            combs[t] = CombDelays(engine.As<AVerb>());
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& c : combs)
        EXPECT_EQ(c, combs[0]);
    EXPECT_EQ(&PrimeTable::Shared(), &PrimeTable::Shared());
}

// ---- delays --------------------------------------------------------------------

struct DelayCase {
    const char* name;
    ReverbSettings settings;
    // Given by comb number, not by position in the table, so with a width well above zero the
    // second is longer than the third.
    std::vector<int32_t> combs;
    std::vector<int32_t> taps;
};

ReverbSettings Delays(float sizeMs, float width, float erStartMs, float erWidth) {
    ReverbSettings s;
    s.sizeMs = sizeMs;
    s.width = width;
    s.erStartMs = erStartMs;
    s.erWidth = erWidth;
    return s;
}

class AVerbDelays : public ::testing::TestWithParam<DelayCase> {};

TEST_P(AVerbDelays, ComeFromThePrimeTableAtAnyRate) {
    const DelayCase& c = GetParam();
    // Both rates must give the same counts: delays are in samples and are not scaled, so at 96000
    // they last less than half as long as at 44100.
    for (int32_t rate : {44100, 96000}) {
        PreparedReverb reverb(c.settings, rate, 2);
        EXPECT_EQ(CombDelays(reverb.Get()), c.combs) << rate;
        EXPECT_EQ(TapDelays(reverb.Get()), c.taps) << rate;
    }
    ReverbModel model(c.settings, 2);
    EXPECT_EQ(model.combDelay, c.combs);
    EXPECT_EQ(model.tapDelay, c.taps);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AVerbDelays,
    ::testing::Values(
        DelayCase{
            "Defaults", ReverbSettings{}, {1291, 2333, 1787, 2837}, {593, 1361, 2203, 3067, 3967}},
        DelayCase{
            "AllZero", Delays(0.0f, 0.0f, 0.0f, 0.0f), {13, 13, 13, 13}, {13, 13, 13, 13, 13}},
        DelayCase{"Negative",
                  Delays(-50.0f, -1.0f, -5.0f, -2.0f),
                  {13, 13, 13, 13},
                  {13, 13, 13, 13, 13}},
        // 250 ms acts as 237.5 ms: entries 970, 983, 995, 1008 and 970 to 1010 in tens.
        DelayCase{"Longest",
                  Delays(250.0f, 0.98f, 250.0f, 0.98f),
                  {7691, 7927, 7823, 8069},
                  {7691, 7789, 7879, 7963, 8087}},
        DelayCase{"BeyondTheRange",
                  Delays(1000.0f, 5.0f, 1.0e30f, 5.0f),
                  {7691, 7927, 7823, 8069},
                  {7691, 7789, 7879, 7963, 8087}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AVerbTapGains, FollowErGainAndDecay) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    float g = 1.0f - 0.1f;
    for (int32_t k = 0; k < 5; ++k, g *= 0.9f)
        EXPECT_NEAR(reverb.Get().TapGain(k), g, 1e-6f) << k;
    hosted::ApplyValues(reverb.engine, NewReverbParameters, {{kErGain, 0.0f}});
    for (int32_t k = 0; k < 5; ++k)
        EXPECT_EQ(reverb.Get().TapGain(k), 0.0f) << k;
}

// ---- the signal path --------------------------------------------------------------

struct PathCase {
    const char* name;
    ReverbSettings settings;
    int32_t channels;
};

ReverbSettings Changed(void (*change)(ReverbSettings&)) {
    ReverbSettings s;
    change(s);
    return s;
}

class AVerbPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(AVerbPath, MatchesTheModel) {
    const PathCase& c = GetParam();
    PreparedReverb reverb(c.settings, 44100, c.channels);
    const Channels in = NoiseChannels(c.channels, 20000);
    ReverbModel model(c.settings, c.channels);
    ExpectClose(reverb.engine.RunInPlace(in, {1000, 1, 8192, 333}), model.Run(in), 2e-5f);
}

// Delays and gains changed between blocks take effect at the next block, read
// from the lines as they are, whatever the block sizes before.
TEST_P(AVerbPath, ChangesBetweenBlocksMatchTheModel) {
    const PathCase& c = GetParam();
    PreparedReverb reverb(c.settings, 44100, c.channels);
    ReverbModel model(c.settings, c.channels);
    ReverbSettings now = c.settings;
    const std::vector<void (*)(ReverbSettings&)> changes = {
        [](ReverbSettings& s) { s.sizeMs = 120.0f; },
        [](ReverbSettings& s) { s.erStartMs = 3.0f; },
        [](ReverbSettings& s) {
            s.width = 0.0f;
            s.time = 0.5f;
        },
        [](ReverbSettings& s) {
            s.erWidth = 0.9f;
            s.erGainDb = -6.0f;
            s.outDb = -3.0f;
        },
    };
    uint32_t seed = 7;
    // Each round plays first and changes afterwards, so the first round runs on the starting
    // settings and the last change is heard in the 9000 samples after the loop.
    for (auto change : changes) {
        const Channels in = NoiseChannels(c.channels, 3000, seed++);
        ExpectClose(reverb.engine.RunInPlace(in, {16, 64, 5, 2915}), model.Run(in), 2e-5f);
        change(now);
        const auto values = now.Values();
        for (int32_t i = 0; i < kCount; ++i)
            hosted::ApplyValues(reverb.engine, NewReverbParameters, {{i, values[i]}});
        model.Set(now);
    }
    const Channels in = NoiseChannels(c.channels, 9000, seed);
    ExpectClose(reverb.engine.RunInPlace(in, {64, 8192, 744}), model.Run(in), 2e-5f);
}

TEST_P(AVerbPath, BlockSplitsGiveTheSameOutput) {
    const PathCase& c = GetParam();
    const Channels in = NoiseChannels(c.channels, 18000, 4);
    PreparedReverb whole(c.settings, 44100, c.channels), single(c.settings, 44100, c.channels),
        uneven(c.settings, 44100, c.channels);
    // The comparisons below are exact, with no tolerance. One block of 18000 is more than twice
    // the line length, and the single samples and uneven blocks must still give the same values.
    const Channels expected = whole.engine.RunInPlace(in, {18000});
    EXPECT_EQ(single.engine.RunInPlace(in, {1}), expected);
    EXPECT_EQ(uneven.engine.RunInPlace(in, {7, 64, 8191, 2, 4096, 13}), expected);
}

// In place the output holds the dry input, which ProcessAdding adds once more.
TEST_P(AVerbPath, ProcessAddingInPlaceGivesTwiceTheDryPlusTheWet) {
    const PathCase& c = GetParam();
    const Channels in = NoiseChannels(c.channels, 6000, 2);
    PreparedReverb processing(c.settings, 44100, c.channels), adding(c.settings, 44100, c.channels);
    const Channels stored = processing.engine.RunInPlace(in, {500});
    const Channels added = adding.engine.RunInPlace(in, {500}, true);
    for (size_t k = 0; k < in.size(); ++k)
        for (size_t n = 0; n < in[k].size(); ++n)
            ASSERT_EQ(added[k][n], in[k][n] + stored[k][n]) << k << " " << n;
}

// With Time 0 the combs are single delays without repeats. In Lossless the combs never decay, and
// the output is down at -30 dB. ShortAndDense puts all nine delays on 13 samples, so a block
// longer than that reads back what it has just written.
INSTANTIATE_TEST_SUITE_P(
    Settings, AVerbPath,
    ::testing::Values(PathCase{"DefaultsStereo", ReverbSettings{}, 2},
                      PathCase{"DefaultsMono", ReverbSettings{}, 1},
                      PathCase{"NoRecirculation", Changed([](ReverbSettings& s) { s.time = 0.0f; }),
                               2},
                      PathCase{"Lossless", Changed([](ReverbSettings& s) {
                                   s.time = 1.0f;
                                   s.outDb = -30.0f;
                               }),
                               2},
                      PathCase{"ShortAndDense", Changed([](ReverbSettings& s) {
                                   s.sizeMs = 0.0f;
                                   s.width = 0.0f;
                                   s.erStartMs = 0.0f;
                                   s.erWidth = 0.0f;
                               }),
                               2},
                      PathCase{"TapsSilent", Changed([](ReverbSettings& s) {
                                   s.erGainDb = 0.0f;
                                   s.erOutDb = 0.0f;
                               }),
                               1},
                      PathCase{"Long", Changed([](ReverbSettings& s) {
                                   s.sizeMs = 240.0f;
                                   s.width = 0.98f;
                                   s.erStartMs = 200.0f;
                                   s.erDecay = 0.5f;
                               }),
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

// The right input reaches the output only as its own dry term.
TEST(AVerbStereo, OnlyTheFirstInputFeedsTheReverberation) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    Channels in = NoiseChannels(2, 9000);
    Channels silentLeft = in;
    std::fill(silentLeft[0].begin(), silentLeft[0].end(), 0.0f);
    // With zeros on the left the lines take in zeros, so the wet part is exactly 0 and the right
    // channel must come back unchanged.
    EXPECT_EQ(reverb.engine.RunInPlace(silentLeft, {1024}), silentLeft);
}

// ---- the tail at stop -------------------------------------------------------------

TEST(AVerbTail, DefaultsGive109342SamplesInChunksOf4096) {
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    PreparedReverb reverb(ReverbSettings{}, 44100, 2, &host);
    const Channels in = NoiseChannels(2, 5000);
    ReverbModel model(ReverbSettings{}, 2);
    const Channels played = reverb.engine.RunInPlace(in, {5000});
    // The result is dropped: this run brings the model's lines to where the engine stands at the
    // stop.
    model.Run(in);
    // Size is 50 x 0.004 = 0.2 table fractions, and 0.2 x 0.25 x 44100 = 2205 samples. Falling 70
    // dB at 0.85 per pass takes ln(10^-3.5) / ln(0.85) = 49.59 passes, which gives 109342.
    EXPECT_EQ(reverb.Get().TailSamples(), 109342);
    EXPECT_EQ(reverb.engine.Stop(), 0);

    std::vector<int32_t> expectedSizes(26, 4096);
    expectedSizes.push_back(2846);
    EXPECT_EQ(host.TailBlockSizes(), expectedSizes);
    EXPECT_EQ(host.lastTail.channelCount, 2);
    EXPECT_EQ(host.lastTail.one, 1);
    EXPECT_EQ(host.lastTail.engine, reverb.engine.Interface());
    // The tail continues the lines with silence going in.
    ExpectClose(host.tail, model.Run(Channels(2, std::vector<float>(109342, 0.0f))), 2e-5f);
}

TEST(AVerbTail, HostAnsweringZeroGetsOneChunk) {
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    // An answer of 0 to the first chunk ends the tail; Stop then reports this with a status of its
    // own instead of 0.
    host.tailAnswer = 0;
    PreparedReverb reverb(ReverbSettings{}, 44100, 1, &host);
    reverb.engine.RunInPlace(NoiseChannels(1, 3000), {3000});
    EXPECT_EQ(reverb.engine.Stop(), VC_STATUS_TAIL_STOPPED);
    EXPECT_EQ(host.TailBlockSizes(), std::vector<int32_t>{4096});
    EXPECT_EQ(host.lastTail.channelCount, 1);
}

TEST(AVerbTail, OnlyInHostMode2) {
    hosted::TestHost host;
    PreparedReverb reverb(ReverbSettings{}, 44100, 2, &host);
    EXPECT_EQ(reverb.engine.Stop(), 0);
    EXPECT_TRUE(host.TailBlockSizes().empty());
}

struct TailCase {
    const char* name;
    int32_t index;
    float value;
    int64_t samples;
};

class AVerbTailLength : public ::testing::TestWithParam<TailCase> {};

TEST_P(AVerbTailLength, Samples) {
    const TailCase& c = GetParam();
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    PreparedReverb reverb(ReverbSettings{}, 44100, 2, &host);
    hosted::ApplyValues(reverb.engine, NewReverbParameters, {{c.index, c.value}});
    EXPECT_EQ(reverb.Get().TailSamples(), c.samples);
    EXPECT_EQ(reverb.engine.Stop(), 0);
    int64_t delivered = 0;
    for (int32_t size : host.TailBlockSizes())
        delivered += size;
    EXPECT_EQ(delivered, c.samples);
}

// m x 0.25 x rate x ln(10^-3.5) / ln(t), m the longer of Size and ER Start in table fractions.
int64_t Tail(double m, double t) {
    // The result is cut to whole samples, so m is rounded to float first to land on the same
    // count. ER Start at 100 ms is 0.4, twice the default Size of 0.2, and gives about 218684
    // samples.
    return static_cast<int64_t>(static_cast<double>(static_cast<float>(m)) * 0.25 * 44100 *
                                std::log(std::pow(10.0, -3.5)) / std::log(t));
}

// In AtMostAMinute, 2000 ms counts as 8 table fractions, so the formula gives 88200 x 49.59, about
// 4.37 million samples, and the limit of 60 x 44100 = 2646000 cuts it. Held to 0.95 as the delays
// are, it would stay near 519000 and never reach the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, AVerbTailLength,
    ::testing::Values(
        // Passes of the longer of Size and ER Start until 70 dB down, where that reaches the floor.
        TailCase{"TimeNaNIsIgnored", kTime, std::numeric_limits<float>::quiet_NaN(), 109342},
        TailCase{"ErStartLonger", kErStart, 100.0f, Tail(0.4, 0.85f)},
        // Lossless combs never decay: the minute.
        TailCase{"TimeOneIsLossless", kTime, 1.0f, 60 * 44100},
        TailCase{"TimeFiveIsLossless", kTime, 5.0f, 60 * 44100},
        TailCase{"AtMostAMinute", kSize, 2000.0f, 60 * 44100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AVerbTail, NoRateGivesNone) {
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    // Prepare accepts a rate of 0 here; the tail then has no length in samples, and the host must
    // get no chunk.
    PreparedReverb noRate(ReverbSettings{}, 0, 2, &host);
    EXPECT_EQ(noRate.Get().TailSamples(), 0);
    EXPECT_EQ(noRate.engine.Stop(), 0);
    EXPECT_TRUE(host.TailBlockSizes().empty());
}

TEST(AVerbTail, ExtremeValuesGiveADefinedLength) {
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;   // leaves the module's default set alone
    PreparedReverb reverb(ReverbSettings{}, 44100, 2, &host);
    // Combs that lose all but a thousandth per pass are quiet within a second.
    hosted::ApplyValues(reverb.engine, NewReverbParameters, {{kTime, 0.001f}});
    EXPECT_GT(reverb.Get().TailSamples(), 0);
    EXPECT_LT(reverb.Get().TailSamples(), 44100);
    // An output gain beyond the float range is never quiet: the minute.
    hosted::ApplyValues(reverb.engine, NewReverbParameters, {{kOutLevel, 1000.0f}});
    // 1000 dB is a factor of 10^50, and float ends near 3.4 x 10^38.
    EXPECT_EQ(reverb.Get().TailSamples(), 60 * 44100);
}

// An impulse on both inputs before the stop: nothing within 60 dB of the
// response's peak may follow the tail. Where the first described length already
// got there, it is kept to the sample (`kept`, else 0).
using CutCase = tail_end::Case<ReverbSettings>;

class AVerbTailEnd : public ::testing::TestWithParam<CutCase> {};

TEST_P(AVerbTailEnd, LeavesOutNothingWithin60Db) {
    const CutCase& c = GetParam();
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    PreparedReverb reverb(c.settings, c.rate, c.channels, &host);
    // The impulse run, the tail and the run after it join into one response, so Stop must leave
    // the lines as the tail left them; it is Start that clears them.
    const Channels response = reverb.engine.RunInPlace(tail_end::Impulse(c.channels), {64});
    ASSERT_EQ(reverb.engine.Stop(), 0);
    ASSERT_EQ(host.tail.size(), static_cast<size_t>(c.channels));
    // Well past the longest comb (8069 samples) and the last tap, many times over.
    const Channels after = reverb.engine.RunInPlace(Channels(static_cast<size_t>(c.channels),
                                                             std::vector<float>(1 << 17, 0.0f)),
                                                    {4096});
    tail_end::ExpectNothingAudibleLeftOut(response, host.tail, after, c.rate, c.kept);
}

ReverbSettings With(std::initializer_list<std::pair<int32_t, float>> values) {
    ReverbSettings s;
    // These pointers follow the order of the parameter indices and must change with it; a field at
    // the wrong index would set another value without an error.
    float* fields[kCount] = {&s.sizeMs,   &s.width,   &s.time,    &s.erStartMs, &s.erWidth,
                             &s.erGainDb, &s.erDecay, &s.erOutDb, &s.outDb};
    for (const auto& [index, value] : values)
        *fields[index] = value;
    return s;
}

// The kept lengths scale with the rate: 0.2 x 0.25 x 48000 = 2400, times 49.59, is 119012. At
// 22050 that formula would give 54671, about 19 passes of the 2837-sample comb at 1.4 dB each, or
// 27 dB, so no length is fixed there.
INSTANTIATE_TEST_SUITE_P(
    Settings, AVerbTailEnd,
    ::testing::Values(
        CutCase{"Defaults", 44100, 2, {}, 109342}, CutCase{"DefaultsMono", 44100, 1, {}, 109342},
        CutCase{"Defaults48k", 48000, 2, {}, 119012}, CutCase{"Defaults96k", 96000, 2, {}, 238024},
        // The combs are samples: at a lower rate their passes take longer in seconds.
        CutCase{"Defaults22k", 22050, 2, {}, 0},
        CutCase{"ShortSizeLongTime", 44100, 2,
                With({{kSize, 10.0f}, {kErStart, 10.0f}, {kTime, 0.9f}}), 0},
        CutCase{"ShortSizeLongTime96k", 96000, 2,
                With({{kSize, 10.0f}, {kErStart, 10.0f}, {kTime, 0.9f}}), 0},
        CutCase{"NearlyLossless", 44100, 2, With({{kSize, 20.0f}, {kTime, 0.98f}}), 0},
        CutCase{"LoudCombs", 44100, 2, With({{kOutLevel, 0.0f}, {kTime, 0.95f}}), 0},
        CutCase{"LongestCombs", 44100, 2, With({{kSize, 250.0f}, {kWidth, 0.98f}, {kTime, 0.9f}}),
                0},
        // Every comb and every tap on one delay: their pulses meet and add.
        CutCase{"AllOnOneDelay", 44100, 2,
                With({{kWidth, 0.0f}, {kErWidth, 0.0f}, {kErGain, -40.0f}, {kOutLevel, 0.0f}}), 0},
        CutCase{"NoSize", 44100, 2, With({{kSize, 0.0f}, {kErStart, 0.0f}}), 0},
        CutCase{"TimeZero", 44100, 2, With({{kTime, 0.0f}, {kOutLevel, 0.0f}, {kErOutput, 0.0f}}),
                0},
        CutCase{"TimeNegative", 44100, 2, With({{kTime, -0.7f}}), 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail buffer comes with the lines: a prepare that cannot have it fails, and
// a stop needs no memory of its own.
TEST(AVerbTail, BufferIsTakenByPrepare) {
    hosted::TestHost host;
    host.modeAnswer = VC_HOST_MODE_2;
    Engine engine(NewReverbEngine, &host);
    // Room for the early line and the four combs and nothing more: 5 x 8192 x 4 = 163840 bytes.
    // The prepare therefore fails at the tail buffer.
    const long long lines = 5LL * AVerb::kLineLength * static_cast<long long>(sizeof(float));
    SetSampleAllocationBudgetForTesting(lines);
    EXPECT_EQ(engine.Prepare(44100, 2), kStatusNoSampleMemory);
    // -1 lifts the limit, which would otherwise stay in force for the prepare below and for later
    // tests.
    SetSampleAllocationBudgetForTesting(-1);
    PreparedReverb reverb(ReverbSettings{}, 44100, 2, &host);
    reverb.engine.RunInPlace(NoiseChannels(2, 4096), {4096});
    // With a budget of 0 an allocation during the stop would fail. The status is kept in a
    // variable so that the budget is lifted before anything is checked.
    SetSampleAllocationBudgetForTesting(0);
    const int32_t status = reverb.engine.Stop();
    SetSampleAllocationBudgetForTesting(-1);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(host.TailBlockSizes().empty());
}

// ---- values, formats and memory ---------------------------------------------------------

class AVerbNonFinite : public ::testing::TestWithParam<int32_t> {};

TEST_P(AVerbNonFinite, IsIgnoredAndTheValueInEffectStays) {
    PreparedReverb plain(ReverbSettings{}, 44100, 2), poked(ReverbSettings{}, 44100, 2);
    // The report is taken before and after, and the output is compared with an engine that never
    // saw the bad values, so a value that was stored but not reported would also show.
    const std::vector<float> before = hosted::ReportAll(poked.engine, NewReverbParameters);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()})
        hosted::ApplyValues(poked.engine, NewReverbParameters, {{GetParam(), bad}});
    EXPECT_EQ(hosted::ReportAll(poked.engine, NewReverbParameters), before);
    const Channels in = NoiseChannels(2, 4000);
    EXPECT_EQ(poked.engine.RunInPlace(in, {300}), plain.engine.RunInPlace(in, {300}));
}

INSTANTIATE_TEST_SUITE_P(EveryIndex, AVerbNonFinite, ::testing::Range(0, kCount));

TEST(AVerbReport, GivesBackTheValuesInEffect) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    const std::vector<float> reported = hosted::ReportAll(reverb.engine, NewReverbParameters);
    const auto expected = ReverbSettings{}.Values();
    for (int32_t i = 0; i < kCount; ++i)
        EXPECT_NEAR(reported[i], expected[i], 1e-4f) << i;
}

class AVerbRefusedChannels : public ::testing::TestWithParam<int32_t> {};

TEST_P(AVerbRefusedChannels, AreRefusedAndChangeNothing) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    // The rate of 48000 differs from the one in effect, so it shows whether a refused call has
    // already taken part of the format: the engine must still report 44100.
    int32_t rate = 48000, channels = GetParam(), third = 0, bits = 16;
    EXPECT_EQ(reverb.Get().Prepare(&rate, &channels, &third, &bits), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(reverb.engine.Dispatch(VC_OP_OUT_CHANNELS), 2);
    EXPECT_EQ(reverb.engine.Dispatch(VC_OP_OUT_SAMPLE_RATE), 44100);
    int32_t out = 0;
    EXPECT_EQ(reverb.engine.CheckFormat(GetParam(), out), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(out, -1);
}

INSTANTIATE_TEST_SUITE_P(Counts, AVerbRefusedChannels, ::testing::Values(-1, 0, 3));

TEST(AVerbWithoutLines, BlocksTouchNothing) {
    // Three ways to be without lines are tried: before a prepare, after one that failed, and after
    // a release. In all three the input must come back exactly.
    Engine engine(NewReverbEngine);
    const Channels in = NoiseChannels(2, 500);
    EXPECT_EQ(engine.RunInPlace(in, {500}), in);
    // The early line fits the budget, the combs do not.
    SetSampleAllocationBudgetForTesting(AVerb::kLineLength * static_cast<long long>(sizeof(float)));
    EXPECT_EQ(engine.Prepare(44100, 2), kStatusNoSampleMemory);
    SetSampleAllocationBudgetForTesting(-1);
    // A failed prepare must not count the early line by itself as enough, as a block would then
    // find it without the combs; nor may it stand in the way of the next prepare.
    EXPECT_FALSE(engine.As<AVerb>().HasLines());
    EXPECT_EQ(engine.RunInPlace(in, {500}), in);
    EXPECT_EQ(engine.Prepare(44100, 2), 0);
    EXPECT_EQ(engine.Release(), 0);
    EXPECT_EQ(engine.RunInPlace(in, {500}), in);
}

TEST(AVerbNullBuffers, AreNotTouched) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    std::vector<float> left(64, 0.5f);
    float* partial[2] = {left.data(), nullptr};
    // One null channel is enough to leave the other alone too, yet the frames count as processed
    // and 64 is returned.
    EXPECT_EQ(reverb.engine.Process(partial, nullptr, 64), 64);
    EXPECT_EQ(left, std::vector<float>(64, 0.5f));
    EXPECT_EQ(reverb.engine.Process(nullptr, nullptr, 64), 0) << "no output channels, no frames";
}

TEST(AVerbStart, SilencesTheLines) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    reverb.engine.RunInPlace(NoiseChannels(2, 9000), {9000});
    reverb.engine.Stop();
    reverb.engine.Start();
    const Channels silence(2, std::vector<float>(9000, 0.0f));
    EXPECT_EQ(reverb.engine.RunInPlace(silence, {1000}), silence);
    // Runs shorter than the 8192-sample lines, the first wrapping past their end.
    for (int32_t played : {7000, 300}) {
        reverb.engine.Stop();
        reverb.engine.Start();
        reverb.engine.RunInPlace(NoiseChannels(2, played), {played});
    }
    reverb.engine.Stop();
    reverb.engine.Start();
    // Two line lengths of silence take the read positions over the whole of the lines, so anything
    // left in a part that a short run did not reach would be heard.
    const Channels rounds(2, std::vector<float>(2 * AVerb::kLineLength, 0.0f));
    EXPECT_EQ(reverb.engine.RunInPlace(rounds, {4096}), rounds);
}

TEST(AVerbEffectOff, LeavesTheBuffers) {
    PreparedReverb reverb(ReverbSettings{}, 44100, 2);
    reverb.engine.SetEffectOff(1);
    const Channels in = NoiseChannels(2, 700);
    EXPECT_EQ(reverb.engine.RunInPlace(in, {100}), in);
    EXPECT_EQ(reverb.engine.RunInPlace(in, {100}, true), in);
}

// ---- the module's default set --------------------------------------------------------------

TEST(AVerbDefaults, ClosedEngineHandsItsSettingsOnUnlessHostMode2) {
    hosted::DefaultSetGuard guard(EffectId::Reverb);
    auto* defaults = static_cast<AVerbOpcodes*>(guard.Set());
    ASSERT_NE(defaults, nullptr);
    hosted::TestHost host;
    {
        // Closed before any prepare: it hands on the set it was given.
        ReverbSettings s;
        s.sizeMs = 120.0f;
        s.outDb = -7.5f;
        hosted::SetPtr set = SetOf(s);
        // The engine is closed at the end of this scope, before the set it was given, and closing
        // is what copies the values into the module's defaults.
        Engine engine(NewReverbEngine, &host, set->Interface());
    }
    EXPECT_NEAR(defaults->Peek(kSize), 120.0f, 1e-4f);
    EXPECT_NEAR(defaults->Peek(kOutLevel), -7.5f, 1e-5f);
    EXPECT_NEAR(defaults->Peek(kTime), 0.85f, 1e-6f);
    host.modeAnswer = VC_HOST_MODE_2;
    {
        // No set is passed, so the engine starts from the module's defaults and reports the 120 ms
        // handed on above. Its own change to 10 ms must stay with it when it closes in this mode.
        Engine engine(NewReverbEngine, &host);
        EXPECT_NEAR(hosted::ReportAll(engine, NewReverbParameters)[kSize], 120.0f, 1e-4f);
        hosted::ApplyValues(engine, NewReverbParameters, {{kSize, 10.0f}});
    }
    EXPECT_NEAR(defaults->Peek(kSize), 120.0f, 1e-4f);
}

}   // namespace
