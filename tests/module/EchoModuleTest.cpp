// The Echo through the exports: its sound, its tail and the static default set.
#include "ModuleTest.h"

#include <cmath>
#include <vector>

namespace {

using module_host::Engine;
using module_host::Host;
using module_host::kEchoRow;
using module_host::ParameterSet;

// Index order: Delay 1, Feedback 1, Link, Delay 2, Feedback 2, Balance, Vol Left, Vol Right.
using Values = std::vector<float>;

// Builds Echo engines over a fake host, feeds them impulses and checks at which samples the
// repeats come back and how loud they are. Later tests stop a running engine and look at the tail
// blocks the host received, or destroy an engine and read what the next one starts from. The
// host's mode answer steers both: in mode 1 a stop delivers no tail and a destroyed engine hands
// its settings to the static default set, in mode 2 the tail is delivered and the default set
// stays as it was. That set outlives a test, so helpers that must not disturb it use mode 2.
class EchoModule : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        host.modeAnswer = 1;
    }

    // Every sample of `signal` is zero except those listed.
    static void ExpectOnly(const std::vector<float>& signal,
                           const std::vector<std::pair<size_t, float>>& peaks, float tolerance,
                           const char* what) {
        // Index of the next expected peak. It moves forward on a match alone, so `peaks` has to be
        // sorted by sample number.
        size_t next = 0;
        for (size_t i = 0; i < signal.size(); ++i) {
            if (next < peaks.size() && peaks[next].first == i) {
                EXPECT_NEAR(signal[i], peaks[next].second, tolerance) << what << " sample " << i;
                // Advances even when the value was wrong, so the later peaks are still compared.
                ++next;
            } else if (signal[i] != 0.0f) {
                // One stray sample ends the comparison, otherwise a shifted repeat could report
                // thousands of failures.
                ADD_FAILURE() << what << ": unexpected " << signal[i] << " at sample " << i;
                return;
            }
        }
    }

    // A fixture member, so it outlives the engines that test bodies create with its address.
    Host host;
};

TEST_F(EchoModule, MonoImpulseRepeatsAtHalfSecondSteps) {
    Engine echo(kEchoRow, &host);
    ASSERT_TRUE(echo);
    ASSERT_EQ(echo.Prepare(48000, 1), 0);
    // 500 ms at 48 kHz is 24000 samples. Delay 2 is set to 250 ms on purpose: a mono engine that
    // used it would leave a peak at 12000.
    echo.Apply({500.0f, 0.5f, 0.0f, 250.0f, 0.0f, 0.5f, -6.0f, -6.0f});
    ASSERT_EQ(echo.Dispatch(VC_OP_START), 0);
    // Long enough for the repeat at 48000, while the third, at 72000, falls outside.
    std::vector<std::vector<float>> audio(1, std::vector<float>(48100, 0.0f));
    audio[0][0] = 1.0f;
    echo.ProcessInPlace(audio, 512);
    // The first repeat is -6 dB, 0.501187; the second has passed feedback 0.5 once more, giving
    // 0.250594. Blocks of 512 do not divide 24000, so the repeats fall inside blocks rather than
    // on their edges.
    ExpectOnly(audio[0], {{0, 1.0f}, {24000, 0.501187f}, {48000, 0.250594f}}, 1e-6f, "mono");
    EXPECT_EQ(audio[0][0], 1.0f);
    echo.Dispatch(VC_OP_STOP);
    echo.Dispatch(VC_OP_RELEASE);
}

TEST_F(EchoModule, LinkedStereoRepeatsBothChannelsAfterDelayOne) {
    Engine echo(kEchoRow, &host);
    ASSERT_TRUE(echo);
    ASSERT_EQ(echo.Prepare(48000, 2), 0);
    // With Link at 1 both channels use 100 ms, 4800 samples; Delay 2 alone would put the right
    // repeat at 33600. Feedback and volume stay separate per channel.
    echo.Apply({100.0f, 0.5f, 1.0f, 700.0f, 0.25f, 0.5f, 0.0f, -6.0f});
    std::vector<std::vector<float>> audio(2, std::vector<float>(48000, 0.0f));
    audio[0][0] = audio[1][0] = 1.0f;
    echo.ProcessInPlace(audio, 1000);
    // Channel 0: 1, 0.5, 0.25 ... every 4800 samples; channel 1 the same with feedback 0.25 and -6 dB.
    std::vector<std::pair<size_t, float>> left = {{0, 1.0f}}, right = {{0, 1.0f}};
    // The ninth repeat lies at 43200; a tenth would be at 48000, one past the last sample.
    for (int k = 1; k < 10; ++k) {
        left.push_back({4800u * k, std::pow(0.5f, float(k - 1))});
        // The volume counts once however often the sound has gone round: the second right repeat
        // is 0.501187 x 0.25, not 0.501187 squared x 0.25.
        right.push_back({4800u * k, 0.501187f * std::pow(0.25f, float(k - 1))});
    }
    ExpectOnly(audio[0], left, 1e-6f, "left");
    ExpectOnly(audio[1], right, 1e-6f, "right");
    echo.Dispatch(VC_OP_RELEASE);
}

TEST_F(EchoModule, BalanceOneFeedsOnlyTheRightRepeatsAcross) {
    // Separate, zeroed outputs: they receive the repeats alone.
    Engine echo(kEchoRow, &host);
    ASSERT_TRUE(echo);
    // At 1000 Hz one millisecond is one sample, so the delays are 100 and 50 samples.
    ASSERT_EQ(echo.Prepare(1000, 2), 0);
    // Feedbacks of 0.5 and volumes of 0 dB keep the expected values sums of powers of two, which
    // floats hold exactly. That is why the checks below allow no tolerance.
    echo.Apply({100.0f, 0.5f, 0.0f, 50.0f, 0.5f, 1.0f, 0.0f, 0.0f});
    // One impulse per run, left and then right, keeps the two paths apart.
    for (int channel : {0, 1}) {
        ASSERT_EQ(echo.Dispatch(VC_OP_START), 0);   // silences the lines between the runs
        echo.Dispatch(VC_OP_STOP);
        std::vector<float> in0(400, 0.0f), in1(400, 0.0f), out0(400, 0.0f), out1(400, 0.0f);
        (channel == 0 ? in0 : in1)[0] = 1.0f;
        float* ins[2] = {in0.data(), in1.data()};
        float* outs[2] = {out0.data(), out1.data()};
        AudioBlock block{};
        block.inputs = ins;
        block.outputs = outs;
        block.sampleCount = 400;
        ASSERT_EQ(echo->process(echo.Get(), &block), 400);
        if (channel == 0) {
            // Line 1 alone: 1, 0.5, 0.25 every 100 samples; no channel 0 repeats reach line 2.
            ExpectOnly(out0, {{100, 1.0f}, {200, 0.5f}, {300, 0.25f}}, 0.0f, "left from left");
            ExpectOnly(out1, {}, 0.0f, "right from left");
        } else {
            // Line 2 repeats after 50 with feedback 0.5; each enters line 1 scaled by feedback 1.
            ExpectOnly(out1,
                       {{50, 1.0f},
                        {100, 0.5f},
                        {150, 0.25f},
                        {200, 0.125f},
                        {250, 0.0625f},
                        {300, 0.03125f},
                        {350, 0.015625f}},
                       0.0f, "right from right");
            // Line 1 at 150 holds 0.5 x the repeat at 50, at 200 the one at 100, ... plus its own repeats.
            std::vector<float> expected(400, 0.0f);
            std::vector<float> line1(400, 0.0f);
            for (size_t i = 0; i < 400; ++i) {
                const float d1 = i >= 100 ? line1[i - 100] : 0.0f;
                const float d2 = (i >= 50 && i % 50 == 0) ? std::pow(0.5f, float(i / 50 - 1))
                                                          : 0.0f;
                // Own feedback plus the silent left input, then the right repeat times Balance and
                // feedback 1. At 50 this stores 0.5; at 150 it stores 0.5 x 0.5 + 0.25 x 0.5 =
                // 0.375, heard at 250.
                line1[i] = (d1 * 0.5f + 0.0f) + (d2 * 1.0f) * 0.5f;
                expected[i] = d1;
            }
            for (size_t i = 0; i < 400; ++i)
                ASSERT_EQ(out0[i], expected[i]) << "left from right, sample " << i;
            // A value worked out by hand, so the check does not rest on the model alone.
            EXPECT_EQ(out0[150], 0.5f);
        }
    }
    echo.Dispatch(VC_OP_RELEASE);
}

struct Tail {
    // Declared before the engine, which takes its address: members are built in this order and
    // destroyed in reverse.
    Host host;
    Engine echo{kEchoRow, &host};
};

// 44100 Hz, feedbacks 0.5 and 0.25, delays 500 and 250 ms: 11.6267 repeats of 22050 samples.
void StartTail(Tail& t) {
    t.host.modeAnswer = VC_HOST_MODE_2;
    ASSERT_TRUE(t.echo);
    ASSERT_EQ(t.echo.Prepare(44100, 2), 0);
    t.echo.Apply({500.0f, 0.5f, 0.0f, 250.0f, 0.25f, 0.5f, -6.0f, -6.0f});
    ASSERT_EQ(t.echo.Dispatch(VC_OP_START), 0);
    // 4410 samples are 100 ms, less than the shorter delay of 11025 samples, so no repeat has
    // sounded before the stop and the tail begins at sample 4410.
    std::vector<std::vector<float>> audio(2, std::vector<float>(4410, 0.0f));
    audio[0][0] = audio[1][0] = 1.0f;
    t.echo.ProcessInPlace(audio, 441);
}

TEST_F(EchoModule, TailInHostModeTwoIsDeliveredInBlocksOf4096) {
    Tail t;
    StartTail(t);
    EXPECT_EQ(t.echo.Dispatch(VC_OP_STOP), 0);
    ASSERT_EQ(t.host.tailBlocksKept.size(), 63u);
    int64_t total = 0;
    for (size_t i = 0; i < t.host.tailBlocksKept.size(); ++i) {
        const auto& block = t.host.tailBlocksKept[i];
        // 62 full blocks make 253952 samples, and the remaining 2417 bring the total to 256369.
        EXPECT_EQ(block.sampleCount, i < 62 ? 4096 : 2417) << "block " << i;
        EXPECT_EQ(block.channelCount, 2);
        EXPECT_EQ(block.engine, t.echo.Get());
        EXPECT_EQ(block.one, 1);
        total += block.sampleCount;
    }
    EXPECT_EQ(total, 256369);
    // The first repeat still to come: channel 0 at 22050 - 4410 samples into the tail.
    EXPECT_NEAR(t.host.tailBlocksKept[4].samples[0][17640 - 4 * 4096], 0.501187f, 1e-6f);
    EXPECT_EQ(t.echo.Dispatch(VC_OP_LAST_STATUS), 0);
    t.echo.Dispatch(VC_OP_RELEASE);
}

TEST_F(EchoModule, HostRefusingTheFirstTailBlockStopsTheTail) {
    Tail t;
    // The first answer is 0, a refusal. The host still keeps the block it refused, hence a count
    // of one below.
    t.host.tailAnswers = {0};
    StartTail(t);
    EXPECT_EQ(t.echo.Dispatch(VC_OP_STOP), VC_STATUS_TAIL_STOPPED);
    EXPECT_EQ(t.host.tailBlocksKept.size(), 1u);
    // The status that the stop returned can also be asked for afterwards.
    EXPECT_EQ(t.echo.Dispatch(VC_OP_LAST_STATUS), VC_STATUS_TAIL_STOPPED);
    t.echo.Dispatch(VC_OP_RELEASE);
}

TEST_F(EchoModule, NoTailOutsideHostModeTwoOrWithTheInfoFlag) {
    unsigned char info[20] = {};
    info[16] = 1;
    // Each run changes one condition after the start: the first switches the host to mode 1, the
    // second stays in mode 2 and supplies the info bytes. Either one has to suppress the tail.
    for (bool flag : {false, true}) {
        Tail t;
        StartTail(t);
        if (flag)
            t.host.infoAnswer = info;
        else
            t.host.modeAnswer = 1;
        EXPECT_EQ(t.echo.Dispatch(VC_OP_STOP), 0);
        EXPECT_TRUE(t.host.tailBlocksKept.empty()) << (flag ? "info byte 16 set" : "host mode 1");
        t.echo.Dispatch(VC_OP_RELEASE);
        // Back to mode 2 before `t` is destroyed, so this engine does not replace the default set.
        t.host.modeAnswer = VC_HOST_MODE_2;
    }
}

TEST_F(EchoModule, ThreeChannelsAreRefusedAndBypassUnderTheDefaultPolicy) {
    Engine echo(kEchoRow, &host);
    ASSERT_TRUE(echo);
    ASSERT_EQ(echo.Prepare(44100, 2), 0);
    AudioFormat wider{44100, 3, 0, 16};
    EXPECT_EQ(echo.Dispatch(VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&wider)),
              VC_STATUS_CHANNELS_REFUSED);
    // The refused format switches the engine to bypass, while the output count keeps the value
    // from Prepare.
    EXPECT_EQ(echo->bypassed, 1);
    EXPECT_EQ(echo.Dispatch(VC_OP_OUT_CHANNELS), 2);
    AudioFormat none{44100, 0, 0, 16};
    echo->formatPolicy = VC_POLICY_REFUSE;
    // Clears the bypass left by the first refusal; otherwise the check for 0 below could not tell
    // whether the second refusal had set it.
    echo.Dispatch(VC_OP_SET_BYPASS, 0, 0);
    EXPECT_EQ(echo.Dispatch(VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&none)),
              VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(echo->bypassed, 0);
    echo.Dispatch(VC_OP_RELEASE);
}

// The static default set: what a new engine without an initial set starts from.
std::vector<float> DefaultsSeenByANewEngine() {
    Host quiet;
    // Mode 2 keeps the probe's own destruction from overwriting the set it has just read.
    quiet.modeAnswer = VC_HOST_MODE_2;
    Engine probe(kEchoRow, &quiet);
    return probe.Report();
}

TEST_F(EchoModule, DefaultSetTakesOverTheLastDestroyedEngine) {
    const Values first = {120.0f, 0.3f, 1.0f, 40.0f, 0.2f, 0.75f, -12.0f, -3.0f};
    {
        // The inner scope matters: the settings are handed on when the engine is destroyed, so the
        // defaults are read after the brace.
        Engine echo(kEchoRow, &host);
        ASSERT_TRUE(echo);
        ASSERT_EQ(echo.Prepare(44100, 2), 0);
        echo.Apply(first);
        echo.Dispatch(VC_OP_RELEASE);
    }
    const Values seen = DefaultsSeenByANewEngine();
    ASSERT_EQ(seen.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(seen[i], first[i], 1e-4f) << i;

    // Destroyed in host mode 2: the default set keeps the earlier settings.
    {
        Host mode2;
        mode2.modeAnswer = VC_HOST_MODE_2;
        Engine echo(kEchoRow, &mode2);
        ASSERT_EQ(echo.Prepare(44100, 2), 0);
        // Values far from `first`, so a takeover in mode 2 would show at once.
        echo.Apply({900.0f, 0.9f, 0.0f, 900.0f, 0.9f, 0.1f, -1.0f, -1.0f});
        echo.Dispatch(VC_OP_RELEASE);
    }
    const Values kept = DefaultsSeenByANewEngine();
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(kept[i], first[i], 1e-4f) << i;

    // A parameter set from the factory starts with the factory defaults all the same.
    ParameterSet fresh(kEchoRow);
    // The default set now holds 120 ms and -12 dB at these two indexes, so 500 and -6 can come
    // from the factory defaults alone.
    EXPECT_EQ(fresh->getValue(fresh.Get(), 0), 500.0f);
    EXPECT_EQ(fresh->getValue(fresh.Get(), 6), -6.0f);
}

TEST_F(EchoModule, EngineClosedBeforePrepareHandsOnItsInitialSet) {
    const Values given = {333.0f, 0.25f, 0.0f, 111.0f, 0.125f, 0.0f, -24.0f, -18.0f};
    ParameterSet initial(kEchoRow);
    ASSERT_TRUE(initial);
    for (int i = 0; i < 8; ++i)
        initial->setValue(initial.Get(), i, given[i]);
    {
        // Never prepared, so the values reported and handed on can come from nothing but
        // `initial`.
        Engine echo(kEchoRow, &host, initial.Get());
        ASSERT_TRUE(echo);
        const Values reported = echo.Report();
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(reported[i], given[i], 1e-4f) << i;
    }
    const Values seen = DefaultsSeenByANewEngine();
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(seen[i], given[i], 1e-4f) << i;
}

}   // namespace
