// The Leveler Multi driven through its EngineInterface entries like a host.
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using namespace hosted;

constexpr int32_t kFrames = 200;

// Each test gets its own host set, host and engine. A volume reaches the engine by one path only:
// it is written to index 0 of hostSet, then handed over either at construction (Build) or through
// Apply.
class LevelerExTest : public ::testing::Test {
protected:
    // The set is filled before the engine is made because the engine takes its first volume from
    // it. A failed ASSERT here ends only Build, not the test that called it.
    void Build(float volumeDb) {
        hostSet->SetValue(0, volumeDb);
        engine = std::make_unique<Engine>(NewLevelerMultiEngine, &host, hostSet->Interface());
        ASSERT_NE(engine->Interface(), nullptr);
    }
    void Apply(float volumeDb) {
        hostSet->SetValue(0, volumeDb);
        engine->Apply(hostSet->Interface());
    }
    // Each channel gets its own noise.
    static Channels Inputs(int32_t channels) {
        Channels in;
        // Seeds run 100, 101, 102 and so on, so a channel that received its neighbour's samples
        // fails the comparison instead of passing by chance.
        for (int32_t k = 0; k < channels; ++k)
            in.push_back(Noise(kFrames, static_cast<uint32_t>(100 + k)));
        return in;
    }

    // Declaration order matters: members are destroyed in reverse, so the engine goes first, while
    // the host, its set and the guard over the default set still exist.
    DefaultSetGuard defaults{EffectId::LevelerMulti};
    SetPtr hostSet = MakeSet(NewLevelerMultiParameters);
    TestHost host;
    std::unique_ptr<Engine> engine;
};

// Six channels, and more than the eight the meters watch.
class LevelerExChannels : public LevelerExTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LevelerExChannels, EveryChannelGetsTheSameGain) {
    const int32_t channels = GetParam();
    Build(-0.1f);
    ASSERT_EQ(engine->Prepare(44100, channels), 0);
    EXPECT_EQ(engine->Format().channelCount, channels);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_CHANNELS), channels);
    // Starts at a value no accepted format can give, so a match with the channel count shows that
    // CheckFormat wrote it.
    int32_t out = -1;
    EXPECT_EQ(engine->CheckFormat(channels, out), 0);
    EXPECT_EQ(out, channels);

    GuardedChannels in(Inputs(channels));
    // Filled with 9, far outside what the scaled noise should give, so a sample that Process
    // skipped does not pass as output.
    GuardedChannels y(channels, kFrames, 9.0f);
    ASSERT_EQ(engine->Process(in.Pointers(), y.Pointers(), kFrames), kFrames);
    GuardedChannels added(channels, kFrames, 0.5f);
    ASSERT_EQ(engine->ProcessAdding(in.Pointers(), added.Pointers(), kFrames), kFrames);
    EXPECT_TRUE(y.GuardsIntact());
    EXPECT_TRUE(added.GuardsIntact());
    // 10^(-0.1 / 20) = 10^-0.005, about 0.98855. The next line ties the formula to that figure, so
    // the test does not rest on the formula alone.
    const float gain = static_cast<float>(std::pow(10.0, -0.1 / 20.0));
    EXPECT_NEAR(gain, 0.98855f, 1e-5f);
    for (int32_t k = 0; k < channels; ++k) {
        const std::vector<float> x = in.Channel(k);
        const std::vector<float> got = y.Channel(k);
        const std::vector<float> sum = added.Channel(k);
        for (size_t n = 0; n < x.size(); ++n) {
            ASSERT_NEAR(got[n], gain * x[n], 1e-6f) << "channel " << k << " sample " << n;
            // Exact, unlike the line above: the adding call has to add the very float that Process
            // writes. Adding an unrounded product would differ in the last bit for some samples.
            ASSERT_EQ(sum[n], 0.5f + got[n]) << "channel " << k << " sample " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Counts, LevelerExChannels, ::testing::Values(1, 2, 6, 12));

// At exactly 0 dB an in-place block is left as it is; separate outputs receive
// the input (they held 0.75 before, which a skipped block would hand on) and an
// adding call adds it.
TEST_F(LevelerExTest, ExactlyZeroDbPassesTheInputInEveryOperation) {
    // Starts at -6 dB and reaches 0 dB through an apply, so the pass-through has to follow a
    // change of volume and not just hold for a new engine.
    Build(-6.0f);
    ASSERT_EQ(engine->Prepare(48000, 4), 0);
    Apply(0.0f);
    GuardedChannels in(Inputs(4));
    GuardedChannels inPlace(Inputs(4));
    GuardedChannels out(4, kFrames, 0.75f);
    // A null output array makes the block in place: the result is expected in the input buffers.
    EXPECT_EQ(engine->Process(inPlace.Pointers(), nullptr, kFrames), kFrames);
    EXPECT_EQ(engine->Process(in.Pointers(), out.Pointers(), kFrames), kFrames);
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_EQ(inPlace.Channel(k), in.Channel(k)) << "in place, channel " << k;
        EXPECT_EQ(out.Channel(k), in.Channel(k)) << "separate, channel " << k;
    }
    // `out` still holds the copy of the input from the separate call, so adding the input once
    // more gives x + x.
    EXPECT_EQ(engine->ProcessAdding(in.Pointers(), out.Pointers(), kFrames), kFrames);
    for (int32_t k = 0; k < 4; ++k) {
        const std::vector<float> x = in.Channel(k);
        const std::vector<float> sum = out.Channel(k);
        for (int32_t n = 0; n < kFrames; ++n)
            EXPECT_EQ(sum[n], x[n] + x[n]) << "adding, channel " << k << " sample " << n;
    }
    EXPECT_TRUE(in.GuardsIntact() && inPlace.GuardsIntact() && out.GuardsIntact());
}

TEST_F(LevelerExTest, VolumeIsNotClampedAndIsReportedBack) {
    Build(0.0f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    // -48 and 12 are the limits in the parameter table; -60 and 18 lie beyond them and still have
    // to take effect in full.
    for (float db : {-48.0f, 12.0f, -60.0f, 18.0f}) {
        Apply(db);
        // A new set for each pass. It starts at 0 dB, which is none of the four volumes, so the
        // value read back must come from Report.
        SetPtr probe = MakeSet(NewLevelerMultiParameters);
        engine->Report(probe->Interface());
        EXPECT_NEAR(probe->GetValue(0), db, 1e-5f);
        float one = 1.0f, y = 0.0f;
        float* in[1] = {&one};
        float* out[1] = {&y};
        engine->Process(in, out, 1);
        // The tolerance scales with the gain: at -60 dB the gain is 0.001 and the allowed error
        // 1e-9, where a fixed 1e-6 would be a thousandth of the result.
        EXPECT_NEAR(y, std::pow(10.0, db / 20.0), 1e-6 * std::pow(10.0, db / 20.0)) << db;
    }
}

TEST_F(LevelerExTest, NonFiniteVolumesAreIgnored) {
    Build(-6.0f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        // hostSet now carries the bad value, yet the report below has to show the -6 dB from
        // Build. No pass restores the volume, so an accepted value would also show in the later
        // ones.
        Apply(bad);
        SetPtr probe = MakeSet(NewLevelerMultiParameters);
        engine->Report(probe->Interface());
        EXPECT_NEAR(probe->GetValue(0), -6.0f, 1e-5f);
    }
}

TEST_F(LevelerExTest, RefusesNoChannelsAtPrepareAndCheck) {
    Build(-6.0f);
    ASSERT_EQ(engine->Prepare(44100, 3), 0);
    // Three channels are in effect from the accepted Prepare. A refused one must leave that count
    // standing, which the dispatch after it reads back.
    for (int32_t bad : {0, -2}) {
        EXPECT_EQ(engine->Prepare(44100, bad), VC_STATUS_CHANNELS_REFUSED);
        EXPECT_EQ(engine->Dispatch(VC_OP_IN_CHANNELS), 3);
        int32_t out = -1;
        EXPECT_EQ(engine->CheckFormat(bad, out), VC_STATUS_CHANNELS_REFUSED);
    }
}

TEST_F(LevelerExTest, EffectOffLeavesTheBuffers) {
    Build(-6.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    engine->SetEffectOff(true);
    GuardedChannels in(Inputs(2));
    GuardedChannels out(2, kFrames, 0.3f);
    // Both operations run on the same output, so one comparison per channel at the end covers
    // them: a write by either would move samples away from 0.3.
    engine->Process(in.Pointers(), out.Pointers(), kFrames);
    engine->ProcessAdding(in.Pointers(), out.Pointers(), kFrames);
    EXPECT_EQ(out.Channel(0), std::vector<float>(kFrames, 0.3f));
    EXPECT_EQ(out.Channel(1), std::vector<float>(kFrames, 0.3f));
}

TEST_F(LevelerExTest, DestructionStoresTheVolumeUnlessHostModeTwo) {
    KOpcodes* stored = defaults.Set();
    ASSERT_NE(stored, nullptr);
    Build(-7.5f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    // Closing is the moment the volume goes to the default set; `stored` points to that set and
    // not to hostSet.
    engine->Close();
    EXPECT_NEAR(stored->GetValue(0), -7.5f, 1e-5f);

    Build(-20.0f);
    // Switched only after construction, so the engine has to ask for the mode when it closes. The
    // default set then keeps the -7.5 of the first engine and not -20.
    host.modeAnswer = VC_HOST_MODE_2;
    engine->Close();
    EXPECT_NEAR(stored->GetValue(0), -7.5f, 1e-5f);

    // Without a set from the host a new engine starts at the stored volume.
    engine = std::make_unique<Engine>(NewLevelerMultiEngine, &host);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    SetPtr probe = MakeSet(NewLevelerMultiParameters);
    engine->Report(probe->Interface());
    EXPECT_NEAR(probe->GetValue(0), -7.5f, 1e-5f);
}

}   // namespace
