// The Leveler driven through its EngineInterface entries like a host.
#include "effects/leveler/LevelerOpcodes.h"
#include "framework/KAudioElement.h"

#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <vector>

namespace {

using namespace hosted;

constexpr int32_t kFrames = 256;

// The gain the engine should apply, from 10^(dB / 20) in double.
float ExpectedGain(float db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// The tolerance is absolute near zero and grows with the sample: 2e-6 for silence, 4e-6 at 1, 8e-6
// at 3. The size check is fatal because the loop indexes `want` by the length of `got`.
void ExpectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t n = 0; n < got.size(); ++n)
        ASSERT_NEAR(got[n], want[n], 2e-6f * (1.0f + std::fabs(want[n]))) << "sample " << n;
}

// Values travel from hostSet to the engine at construction or on Apply, audio goes through Run,
// and Reported reads back what is in effect. Writing to the set changes nothing audible by itself,
// so a test that alters a value needs an Apply before the next Run.
class LevelerTest : public ::testing::Test {
protected:
    // Left, right, link, mix as the host sets them before the engine is built.
    void Build(float leftDb, float rightDb, float link, float mix) {
        // Must come before the engine is made, which reads its starting values from this set.
        SetValues(leftDb, rightDb, link, mix);
        engine = std::make_unique<Engine>(NewLevelerEngine, &host, Set());
        ASSERT_NE(engine->Interface(), nullptr);
    }
    // Writes all four values through the interface entries, index 0 to 3. The engine is not told;
    // the caller has to apply them.
    void SetValues(float leftDb, float rightDb, float link, float mix) {
        OpcodesInterface* s = Set();
        s->setValue(s, 0, leftDb);
        s->setValue(s, 1, rightDb);
        s->setValue(s, 2, link);
        s->setValue(s, 3, mix);
    }
    void SetOne(int32_t index, float value) { Set()->setValue(Set(), index, value); }
    OpcodesInterface* Set() { return hostSet->Interface(); }

    // Runs one block of `inputs`; `fill` is what the outputs hold before.
    std::vector<std::vector<float>> Run(const std::vector<std::vector<float>>& inputs,
                                        int32_t outChannels, bool adding = false,
                                        float fill = 0.0f) {
        // The block length is taken from the first channel, so `inputs` must hold at least one,
        // and the others must be as long.
        const auto frames = static_cast<int32_t>(inputs[0].size());
        GuardedChannels in(inputs);
        GuardedChannels out(outChannels, frames, fill);
        const int32_t answer = adding ? engine->ProcessAdding(in.Pointers(), out.Pointers(), frames)
                                      : engine->Process(in.Pointers(), out.Pointers(), frames);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(answer, frames);
        EXPECT_TRUE(out.GuardsIntact());
        return out.Content();
    }

    // What the engine reports, all four values.
    std::vector<float> Reported() {
        // A separate set receives the report, so hostSet keeps the values and the pending changes
        // the test has put there.
        SetPtr probe = MakeSet(NewLevelerParameters);
        engine->Report(probe->Interface(), VC_SELECT_ALL);
        return {probe->GetValue(0), probe->GetValue(1), probe->GetValue(2), probe->GetValue(3)};
    }

    // The engine is declared last and so destroyed first. Its closing can still ask the host and
    // write the default set, both of which must exist at that point.
    DefaultSetGuard defaults{EffectId::Leveler};
    SetPtr hostSet = MakeSet(NewLevelerParameters);
    TestHost host;
    std::unique_ptr<Engine> engine;
};

class LevelerGain : public LevelerTest,
                    public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(LevelerGain, ScalesByTenToTheDbOverTwenty) {
    const float db = GetParam().first;
    const float approx = GetParam().second;
    // The right volume is a plain 0 dB and both switches are off: with one channel the left volume
    // alone decides the result.
    Build(db, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    const std::vector<float> x = Noise(kFrames);
    const auto y = Run({x}, 1);
    std::vector<float> want(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        want[n] = ExpectedGain(db) * x[n];
    ExpectNear(y[0], want);
    // The figures as quoted for these volumes.
    EXPECT_NEAR(ExpectedGain(db), approx, approx * 2e-4f);
    // At 0 dB the gain is 1 and not merely close to it, so the samples must come back bit for bit.
    if (db == 0.0f) {
        EXPECT_EQ(y[0], x);   // exactly 1
    }
    EXPECT_NEAR(Reported()[0], db, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(Volumes, LevelerGain,
                         ::testing::Values(std::make_pair(-48.0f, 0.003981f),
                                           std::make_pair(12.0f, 3.981f),
                                           std::make_pair(0.0f, 1.0f),
                                           std::make_pair(-6.0f, 0.50119f),
                                           std::make_pair(-0.1f, 0.98855f)));

TEST_F(LevelerTest, MonoInputUsesOnlyTheLeftVolume) {
    // The right volume is far from the left on purpose: if it were used, the gain would be about
    // 3.98 instead of 0.501.
    Build(-6.0f, 12.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    EXPECT_EQ(engine->Format().channelCount, 1);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_CHANNELS), 1);
    const std::vector<float> x = Noise(kFrames);
    const auto y = Run({x}, 1);
    std::vector<float> want(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        want[n] = ExpectedGain(-6.0f) * x[n];
    ExpectNear(y[0], want);
}

TEST_F(LevelerTest, StereoScalesEachChannelByItsVolume) {
    Build(-6.0f, -20.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(48000, 2), 0);
    EXPECT_EQ(engine->Format().channelCount, 2);
    // Different noise and different volumes per channel, so swapped channels or swapped gains both
    // fail.
    const std::vector<float> l = Noise(kFrames, 1), r = Noise(kFrames, 2);
    const auto y = Run({l, r}, 2);
    std::vector<float> wantL(l.size()), wantR(r.size());
    for (size_t n = 0; n < l.size(); ++n) {
        wantL[n] = ExpectedGain(-6.0f) * l[n];
        wantR[n] = ExpectedGain(-20.0f) * r[n];
    }
    ExpectNear(y[0], wantL);
    ExpectNear(y[1], wantR);
}

TEST_F(LevelerTest, MixToMonoSumsWithoutNormalisation) {
    Build(0.0f, 0.0f, 0.0f, 1.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    // With the mix on, the engine takes two channels and hands out one, so the negotiated format
    // names the output count and not the input count.
    EXPECT_EQ(engine->Format().channelCount, 1);
    EXPECT_EQ(engine->Dispatch(VC_OP_IN_CHANNELS), 2);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_CHANNELS), 1);
    const std::vector<float> full(kFrames, 1.0f);
    // At 0 dB each side adds 1.0, giving 2.0: the sum is neither halved nor held at full scale.
    EXPECT_EQ(Run({full, full}, 1)[0], std::vector<float>(kFrames, 2.0f));   // no clipping either

    // Unequal volumes show that each side is scaled before the sum: about 0.501 of the left plus
    // 0.251 of the right.
    SetValues(-6.0f, -12.0f, 0.0f, 1.0f);
    engine->Apply(Set());
    const std::vector<float> l = Noise(kFrames, 3), r = Noise(kFrames, 4);
    std::vector<float> want(l.size());
    for (size_t n = 0; n < l.size(); ++n)
        want[n] = ExpectedGain(-6.0f) * l[n] + ExpectedGain(-12.0f) * r[n];
    ExpectNear(Run({l, r}, 1)[0], want);
}

TEST_F(LevelerTest, ProcessAddingAddsWhatProcessWrites) {
    for (float mix : {0.0f, 1.0f}) {
        // On the second pass the new engine is built before the old one is destroyed, because the
        // assignment in Build replaces it only then.
        Build(-6.0f, -12.0f, 0.0f, mix);
        ASSERT_EQ(engine->Prepare(44100, 2), 0);
        const int32_t outs = mix > 0.5f ? 1 : 2;
        const std::vector<float> l = Noise(kFrames, 5), r = Noise(kFrames, 6);
        const auto written = Run({l, r}, outs);
        const auto added = Run({l, r}, outs, true, 0.25f);
        // Compared without tolerance: the adding call must add the same rounded sample that
        // Process writes, on top of the 0.25 the outputs held.
        for (int32_t k = 0; k < outs; ++k)
            for (size_t n = 0; n < l.size(); ++n)
                ASSERT_EQ(added[static_cast<size_t>(k)][n],
                          0.25f + written[static_cast<size_t>(k)][n]);
    }
}

TEST_F(LevelerTest, InPlaceBlockGivesTheSameSamples) {
    // The mix is the harder case in place: the result overwrites the left input, which is itself
    // one of the two sources of each sum.
    Build(-3.0f, -9.0f, 0.0f, 1.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    const std::vector<float> l = Noise(kFrames, 7), r = Noise(kFrames, 8);
    const auto separate = Run({l, r}, 1);
    GuardedChannels io({l, r});
    EXPECT_EQ(engine->Process(io.Pointers(), nullptr, kFrames), kFrames);
    // Only channel 0 is compared, since the mix has a single output and it lands in the first
    // buffer.
    EXPECT_EQ(io.Channel(0), separate[0]);
}

TEST_F(LevelerTest, LinkTiesTheRightVolumeToTheLeft) {
    Build(-6.0f, -20.0f, 1.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    const std::vector<float> x = Noise(kFrames, 9);
    // The same noise on both sides, so equal outputs mean equal gains. The -20 dB given at
    // construction must already have lost to the link.
    auto y = Run({x, x}, 2);
    EXPECT_EQ(y[0], y[1]);
    EXPECT_NEAR(Reported()[1], -6.0f, 1e-5f);   // the left volume reported as the right one

    // While linked a new right volume changes nothing and is left unread.
    SetOne(1, -30.0f);
    engine->Apply(Set());
    y = Run({x, x}, 2);
    EXPECT_EQ(y[0], y[1]);
    // The set still offers the right volume for reading, which shows that the engine skipped it
    // instead of fetching and dropping it. The next step depends on that change still being there.
    EXPECT_EQ(Set()->admitsRead(Set(), 1), 1);

    // Unlinking takes the host's current right volume at once.
    SetOne(2, 0.0f);
    engine->Apply(Set());
    y = Run({x, x}, 2);
    std::vector<float> want(x.size());
    for (size_t n = 0; n < x.size(); ++n)
        want[n] = ExpectedGain(-30.0f) * x[n];
    ExpectNear(y[1], want);
    EXPECT_NEAR(Reported()[1], -30.0f, 1e-5f);
}

// All four at once, unlinked before: the link, taken third, wins over the right volume.
TEST_F(LevelerTest, LinkingInTheSameApplyOverridesTheRightVolume) {
    Build(-6.0f, -20.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    // The right volume comes second and is still accepted as unlinked, so -40 dB applies for a
    // moment. The link then copies the left volume over it and both end at -3 dB.
    SetValues(-3.0f, -40.0f, 1.0f, 0.0f);
    engine->Apply(Set(), VC_SELECT_ALL);
    const std::vector<float> x = Noise(kFrames, 10);
    const auto y = Run({x, x}, 2);
    EXPECT_EQ(y[0], y[1]);
    const std::vector<float> reported = Reported();
    EXPECT_NEAR(reported[0], -3.0f, 1e-5f);
    EXPECT_NEAR(reported[1], -3.0f, 1e-5f);
    EXPECT_EQ(reported[2], 1.0f);
}

TEST_F(LevelerTest, MixToMonoChangeSendsOneRequestAndRenegotiates) {
    Build(-6.0f, -6.0f, 1.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    EXPECT_EQ(engine->Format().channelCount, 2);
    // Drops whatever building and preparing sent, so the counts below start from zero.
    host.journal.clear();

    // The request must come after the engine lock is released: a second
    // thread has to be able to take it from inside the callback.
    std::future<void> locker;
    bool lockWasFree = false;
    host.onEachRequest = [&](EngineInterface* e, int32_t request) {
        if (request != VC_REQUEST_FORMAT_CHANGED)
            return;
        KAudioElement* element = KAudioElement::FromInterface(e);
        // Tried on another thread because the calling one would prove nothing if the lock can be
        // taken again by its owner.
        locker = std::async(std::launch::async, [element] {
            element->Lock();
            element->Unlock();
        });
        // The wait is bounded, so a lock that is still held makes the test fail after ten seconds
        // instead of blocking it for good.
        lockWasFree = locker.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    };

    SetOne(3, 1.0f);
    engine->Apply(Set());
    EXPECT_EQ(host.Count(VC_REQUEST_FORMAT_CHANGED), 1);
    // Without a request the callback never ran and there is no future to wait for. Otherwise the
    // thread has to be done with the element before the test goes on using it.
    if (locker.valid())
        locker.wait();
    EXPECT_TRUE(lockWasFree);
    // The callback holds references to locals of this test. The engine outlives them, as it is
    // destroyed with the fixture, so a request sent then must not reach the callback.
    host.onEachRequest = nullptr;

    int32_t out = -1;
    EXPECT_EQ(engine->CheckFormat(2, out), 0);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(engine->CheckFormat(1, out), 0);
    EXPECT_EQ(out, 1);
    // The same format again is renegotiated because the output changed.
    AudioFormat format{44100, 2, 0, 16};
    // The struct goes both ways: it enters with the host's two channels and comes back with the
    // one channel the engine now puts out.
    EXPECT_EQ(engine->Dispatch(VC_OP_FORMAT_CHANGE, &format), 0);
    EXPECT_EQ(format.channelCount, 1);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_CHANNELS), 1);

    // The same value again, and other parameters, send nothing.
    SetOne(3, 1.0f);
    // Setting the mix to the value already in effect must not count as a change, and neither must
    // a new volume. Both applies leave the count at 1.
    engine->Apply(Set());
    SetOne(0, -1.0f);
    engine->Apply(Set());
    EXPECT_EQ(host.Count(VC_REQUEST_FORMAT_CHANGED), 1);

    SetOne(3, 0.0f);
    engine->Apply(Set());
    // Switching the mix off changes the output format just as switching it on did, so a second
    // request is due and two channels give two again.
    EXPECT_EQ(host.Count(VC_REQUEST_FORMAT_CHANGED), 2);
    EXPECT_EQ(engine->CheckFormat(2, out), 0);
    EXPECT_EQ(out, 2);
}

class LevelerRefusedChannels : public LevelerTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LevelerRefusedChannels, AtPrepareAndCheckWithoutChange) {
    Build(-6.0f, -6.0f, 1.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    // The refused call also carries a new rate. The old 44100 must survive along with the channel
    // counts: a format is taken as a whole or not at all.
    EXPECT_EQ(engine->Prepare(96000, GetParam()), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(engine->Dispatch(VC_OP_IN_CHANNELS), 2);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_CHANNELS), 2);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_SAMPLE_RATE), 44100);
    int32_t out = -1;
    EXPECT_EQ(engine->CheckFormat(GetParam(), out), VC_STATUS_CHANNELS_REFUSED);
    // A refusal writes no answer, so the caller's variable keeps its -1.
    EXPECT_EQ(out, -1);
}

// Three or more cannot be levelled; zero or fewer is no format at all.
INSTANTIATE_TEST_SUITE_P(Counts, LevelerRefusedChannels, ::testing::Values(3, 6, 0, -1));

TEST_F(LevelerTest, EffectOffLeavesTheBuffersInBothOperations) {
    Build(-6.0f, -6.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    engine->SetEffectOff(true);
    const std::vector<float> x = Noise(kFrames, 11);
    for (bool adding : {false, true}) {
        // Run also expects the full frame count as the answer, so an engine that is off still
        // accepts the block and merely leaves the outputs at 0.125.
        const auto y = Run({x, x}, 2, adding, 0.125f);
        EXPECT_EQ(y[0], std::vector<float>(kFrames, 0.125f));
        EXPECT_EQ(y[1], std::vector<float>(kFrames, 0.125f));
    }
}

class LevelerNonFinite : public LevelerTest, public ::testing::WithParamInterface<float> {};

TEST_P(LevelerNonFinite, ValuesAreIgnoredAndTheValueInEffectStays) {
    Build(-6.0f, -12.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    // Levels and output are recorded first. The comparisons below are exact, and a NaN that
    // slipped into the report would fail them, since NaN equals nothing, itself included.
    const std::vector<float> before = Reported();
    const std::vector<float> x = Noise(kFrames, 12);
    const auto outBefore = Run({x, x}, 2);
    host.journal.clear();
    // Each parameter first gets the bad value in an apply of its own, then all four arrive
    // together, which covers the mix and the link as well as the volumes.
    for (int32_t index = 0; index < 4; ++index) {
        SetOne(index, GetParam());
        engine->Apply(Set());
    }
    SetValues(GetParam(), GetParam(), GetParam(), GetParam());
    engine->Apply(Set(), VC_SELECT_ALL);
    EXPECT_EQ(Reported(), before);
    EXPECT_EQ(Run({x, x}, 2), outBefore);
    // A non-finite mix must not look like a change of the output format either, or the host would
    // renegotiate for nothing.
    EXPECT_EQ(host.Count(VC_REQUEST_FORMAT_CHANGED), 0);
    // The own set still mirrors what is in effect.
    KOpcodes* own = KOpcodes::FromInterface(engine->Interface()->parameters);
    ASSERT_NE(own, nullptr);
    for (int32_t index = 0; index < 4; ++index)
        EXPECT_TRUE(std::isfinite(own->GetValue(index))) << "index " << index;
}

TEST_P(LevelerNonFinite, InAnInitialSetTheyLeaveTheEngineAtUnitGain) {
    // There is no earlier value to keep here. The engine falls back to a gain of exactly 1 on both
    // channels, not to the table's -6 dB, with the mix off and two outputs.
    Build(GetParam(), GetParam(), GetParam(), GetParam());
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    EXPECT_EQ(engine->Format().channelCount, 2);
    const std::vector<float> x = Noise(kFrames, 13);
    const auto y = Run({x, x}, 2);
    EXPECT_EQ(y[0], x);
    EXPECT_EQ(y[1], x);
}

INSTANTIATE_TEST_SUITE_P(Values, LevelerNonFinite,
                         ::testing::Values(std::numeric_limits<float>::quiet_NaN(),
                                           std::numeric_limits<float>::infinity(),
                                           -std::numeric_limits<float>::infinity()));

TEST_F(LevelerTest, DestructionStoresVolumesAndLinkButNotMixToMono) {
    KOpcodes* stored = defaults.Set();
    ASSERT_NE(stored, nullptr);
    // Set to 0 beforehand, so the mix of 1 in the closing engine would show if it were stored.
    stored->SetValue(3, 0.0f);
    Build(-10.0f, -20.0f, 0.0f, 1.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    engine->Close();
    EXPECT_NEAR(stored->GetValue(0), -10.0f, 1e-5f);
    EXPECT_NEAR(stored->GetValue(1), -20.0f, 1e-5f);
    EXPECT_EQ(stored->GetValue(2), 0.0f);
    EXPECT_EQ(stored->GetValue(3), 0.0f);

    // A new engine without a set from the host starts where that one ended.
    engine = std::make_unique<Engine>(NewLevelerEngine, &host);
    // The host gives no set this time, so the values reported next can only stem from the default
    // set. The mix is off again although the previous engine had it on.
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    const std::vector<float> r = Reported();
    EXPECT_NEAR(r[0], -10.0f, 1e-5f);
    EXPECT_NEAR(r[1], -20.0f, 1e-5f);
    EXPECT_EQ(r[2], 0.0f);
    EXPECT_EQ(r[3], 0.0f);
}

TEST_F(LevelerTest, HostModeTwoLeavesTheDefaultSetAlone) {
    KOpcodes* stored = defaults.Set();
    // A snapshot instead of fixed numbers: whatever the default set holds at the start has to be
    // there afterwards, all four values bit for bit.
    const std::vector<float> before = {stored->GetValue(0), stored->GetValue(1),
                                       stored->GetValue(2), stored->GetValue(3)};
    Build(-33.0f, -44.0f, 0.0f, 1.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    // The answer changes just before the close, and it alone keeps -33 and -44 dB out of the
    // default set.
    host.modeAnswer = VC_HOST_MODE_2;
    engine->Close();
    EXPECT_EQ((std::vector<float>{stored->GetValue(0), stored->GetValue(1), stored->GetValue(2),
                                  stored->GetValue(3)}),
              before);
}

TEST_F(LevelerTest, NullBuffersAreLeftAlone) {
    Build(-6.0f, -6.0f, 0.0f, 0.0f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    float sample = 0.5f;
    // A left channel without a right one. The engine must skip the whole block and not level the
    // half it has: at -6 dB the 0.5 would become about 0.25, or about 0.75 in the adding call.
    float* one[2] = {&sample, nullptr};
    // The frame count comes back even when nothing is processed, so the return value does not tell
    // a host that the block was skipped.
    EXPECT_EQ(engine->Process(nullptr, one, 1), 1);
    EXPECT_EQ(engine->Process(one, one, 1), 1);   // the right channel is missing
    EXPECT_EQ(engine->ProcessAdding(one, one, 1), 1);
    EXPECT_EQ(sample, 0.5f);
}

}   // namespace
