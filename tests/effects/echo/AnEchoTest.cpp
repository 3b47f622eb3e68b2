// AnEcho against a per-sample reference model, at its boundaries and with
// values a host should never send.
#include "effects/echo/AnEcho.h"
#include "effects/echo/AnEchoOpcodes.h"
#include "effects/echo/EchoTail.h"
#include "tests/effects/TailEnd.h"
#include "tools/hostkit/HostAnswers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <random>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Field order is the parameter index order, 0 to 7, and also the order of the brace lists in the
// case tables below. Moving a field would silently change the meaning of every such list. An empty
// list `{}`, as in the Defaults tail cases, takes the values given here.
struct Settings {
    float delay1Ms = 500.0f;
    float feedback1 = 0.5f;
    float link = 0.0f;
    float delay2Ms = 250.0f;
    float feedback2 = 0.0f;
    float balance = 0.5f;
    float volLeftDb = -6.0f;
    float volRightDb = -6.0f;

    // Turns a parameter index into its field by way of a table, so that Apply can loop over
    // indices. The index must be 0 to 7, as nothing checks it.
    float At(int32_t index) const {
        const float values[8] = {delay1Ms,  feedback1, link,      delay2Ms,
                                 feedback2, balance,   volLeftDb, volRightDb};
        return values[index];
    }
};

// The host side, the kit's answers: mode 2 (so a test engine leaves the
// module's default set alone), request 18 answered with `infoAnswer`, tail
// blocks joined per channel in `tail` and kept apart, answered with tailAnswer.
struct FakeHost : hostkit::HostAnswers {
    // Mode 2 is also what lets a Stop deliver its tail, so tests that look at tail blocks depend
    // on it as much as the destructor does.
    FakeHost() {
        modeAnswer = VC_HOST_MODE_2;
        handOutRecord = false;
        formatChangeAnswer = 0;
        tails = Tails::Collect;
        keepTailBlocks = true;
    }
    // Builds a new vector on each call, in the order the blocks were kept. Iterators from two
    // separate calls must not be paired.
    std::vector<int32_t> TailSizes() const {
        std::vector<int32_t> sizes;
        for (const hostkit::TailRecord& block : tailBlocksKept)
            sizes.push_back(block.sampleCount);
        return sizes;
    }
};

// Owns one engine and turns plain values into the opcode calls a host would make. A host passed in
// is held by pointer, so it has to be declared before the rig and outlive it; without one, the rig
// answers from its own.
class EchoRig {
public:
    explicit EchoRig(FakeHost* host = nullptr)
        : engine(new WholeEngine<AnEcho>(&hostkit::AnswerHostRequest, host ? host : &ownHost,
                                         nullptr)) {}

    // Passes the address of a local through the integer argument, so it is valid just for the
    // length of the Dispatch call. Returns the engine's status, 0 for success, and leaves the
    // check to the caller because some tests expect a refusal.
    int32_t Prepare(int32_t rate, int32_t channels) {
        AudioFormat format{rate, channels, 0, 16};
        return static_cast<int32_t>(
            engine->Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0));
    }
    // Sends the whole parameter set at once. The loop runs to kCount while Settings::At has eight
    // entries, so a ninth parameter needs a field there first.
    void Apply(const Settings& s) {
        AnEchoOpcodes set;
        for (int32_t i = 0; i < AnEchoOpcodes::kCount; ++i)
            set.SetValue(i, s.At(i));
        engine->ApplyParameters(set.Interface());
    }
    // Sends one parameter. The other values in this new set are not the engine's current ones, so
    // the selection is what keeps them from replacing settings applied earlier; EchoNonFinite
    // compares against a twin and would hear the difference.
    void ApplyOne(int32_t index, float value) {
        AnEchoOpcodes set;
        set.SetValue(index, value);
        set.SetSelection(index);
        engine->ApplyParameters(set.Interface());
    }
    // Has the engine write its values into a fresh set, while Mirrored reads the set the engine
    // itself keeps. Tests check both because a corrected value has to reach both places.
    float Reported(int32_t index) {
        AnEchoOpcodes set;
        engine->ReportParameters(set.Interface());
        return set.Peek(index);
    }
    float Mirrored(int32_t index) {
        // The cast is unchecked and relies on the engine's own set being an AnEchoOpcodes.
        return static_cast<AnEchoOpcodes*>(engine->OwnParameters())->Peek(index);
    }
    // A failed ASSERT returns from this helper alone, not from the calling test, which then runs
    // on with the failure recorded. The same holds for Restart and Run.
    void Start() { ASSERT_EQ(engine->Dispatch(VC_OP_START, 0, 0), 0); }
    void Restart() {
        ASSERT_EQ(engine->Dispatch(VC_OP_STOP, 0, 0), 0);
        Start();
    }

    // Processes `in` (one vector per channel) into `out` in blocks of the given sizes.
    void Run(std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out,
             const std::vector<int>& blocks, bool inPlace) {
        // Takes one or two channels, since the pointer arrays hold two. The block sizes must not
        // add up to more than the length of the vectors, as the offsets are not checked.
        const size_t channels = in.size();
        size_t offset = 0;
        for (int n : blocks) {
            // With one channel the second pointer stays null.
            float* ins[2] = {};
            float* outs[2] = {};
            for (size_t k = 0; k < channels; ++k) {
                ins[k] = in[k].data() + offset;
                // In place, `out` is not indexed at all, so callers may pass it empty. For a
                // separate run it must already have its full size and starting content, because
                // the engine adds its repeats to what is there.
                outs[k] = (inPlace ? in[k].data() : out[k].data()) + offset;
            }
            AudioBlock block{};
            block.inputs = ins;
            block.outputs = inPlace ? nullptr : outs;
            block.inPlace = inPlace ? 1 : 0;
            block.sampleCount = n;
            ASSERT_EQ(engine->Process(&block, 0), n);
            offset += static_cast<size_t>(n);
        }
        // An in-place run has overwritten `in`, so a caller that still needs the dry signal must
        // copy it beforehand.
        if (inPlace)
            out = in;
    }

    AnEcho& operator*() { return *engine; }
    AnEcho* operator->() { return engine.get(); }

private:
    // Declared before the engine so that it is built first and destroyed last; the engine holds
    // its address and may still ask it questions while being destroyed.
    FakeHost ownHost;
    std::unique_ptr<AnEcho> engine;
};

// A plain per-sample echo with wrapping positions, written from the formulas.
class EchoModel {
public:
    // The lines hold one second, so their length in samples equals the rate. `length` has to be
    // set before the body runs because DelaySamples uses it.
    EchoModel(int32_t rate, int32_t channels, const Settings& s)
        : length(rate), channels(channels), s(s), line1(rate, 0.0f), line2(rate, 0.0f) {
        d1 = DelaySamples(s.delay1Ms);
        d2 = DelaySamples(s.delay2Ms);
        gain1 = DbToGain(s.volLeftDb);
        gain2 = DbToGain(s.volRightDb);
    }

    // out holds the dry signal (or zeros) and receives the repeats added to it.
    void Run(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out) {
        for (size_t i = 0; i < in[0].size(); ++i) {
            const float x0 = in[0][i];
            const float x1 = channels > 1 ? in[1][i] : 0.0f;
            // Each tap is read before the slot at At(0) is written. That order is what makes a
            // delay of 0, or of exactly `length`, return the sample stored one full line ago
            // instead of the new one.
            const float a = Tap(line1, d1);
            if (channels == 1) {
                line1[At(0)] = a * s.feedback1 + x0;
                out[0][i] += a * gain1;
            } else if (s.link >= 0.5f) {
                // When linked, both lines use the first delay and there is no cross feed; delay 2
                // and balance have no effect, but each line keeps its own feedback and volume.
                const float b = Tap(line2, d1);
                line1[At(0)] = a * s.feedback1 + x0;
                line2[At(0)] = b * s.feedback2 + x1;
                out[0][i] += a * gain1;
                out[1][i] += b * gain2;
            } else {
                const float b = Tap(line2, d2);
                out[1][i] += b * gain2;
                out[0][i] += a * gain1;
                line1[At(0)] = (a * s.feedback1 + x0) + (b * s.balance) * s.feedback1;
                line2[At(0)] = (b * s.feedback2 + x1) + (a * (1.0f - s.balance)) * s.feedback2;
            }
            // Advances once per sample, after both lines have been written, so the two share one
            // position.
            ++written;
        }
    }

private:
    // 10^(0.05 dB), the power taken in double.
    static float DbToGain(float db) {
        // 0.05f is rounded to float first and widened afterwards, which is not the same number as
        // the double 0.05. Using the latter could change the last bit of a gain and break the
        // exact comparison. As an example, -6 dB gives about 0.501.
        return static_cast<float>(std::pow(10.0, double{0.05f} * db));
    }
    int32_t DelaySamples(float ms) const {
        // The fraction is cut off, not rounded: 0.2 ms at 1000 Hz is 0.2 samples and becomes 0.
        // There is no upper or lower limit here, so cases for the model must stay within 0 to 1000
        // ms.
        return static_cast<int32_t>(static_cast<float>(length) * ms * 0.001f);
    }
    // Position `back` samples before the current write; a delay of 0 reads a full line back.
    int32_t At(int32_t back) const {
        // The remainder of a negative number is negative in C++, so the length is added and the
        // remainder taken again. With length 1000, written 5 and back 37, -32 becomes 968.
        return static_cast<int32_t>(((written - back) % length + length) % length);
    }
    float Tap(const std::vector<float>& line, int32_t delay) const { return line[At(delay)]; }

    int32_t length;
    int32_t channels;
    Settings s;
    std::vector<float> line1, line2;
    int32_t d1 = 0, d2 = 0;
    float gain1 = 0.0f, gain2 = 0.0f;
    // Total samples so far, wrapped in At and not here. Reads from before the first sample land on
    // slots still at zero, which gives silence until the first repeat.
    int64_t written = 0;
};

// One generator fills the channels in turn, so they differ from each other, while the same seed
// gives the same signal again within a build. Tests compare two renderings of one input and do not
// depend on particular sample values.
std::vector<std::vector<float>> Noise(int32_t channels, size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<std::vector<float>> signal(channels, std::vector<float>(n));
    for (auto& channel : signal)
        for (float& x : channel)
            x = sample(random);
    return signal;
}

struct ModelCase {
    const char* name;
    int32_t channels;
    Settings settings;
};

// Line of 1000 samples (1000 Hz), so the runs wrap the lines several times.
const ModelCase kModelCases[] = {
    {"Mono", 1, {37.0f, 0.6f, 0.0f, 5.0f, 0.3f, 0.5f, -3.0f, -9.0f}},
    {"Linked", 2, {37.0f, 0.6f, 1.0f, 700.0f, 0.4f, 0.5f, -3.0f, -9.0f}},
    {"Unlinked", 2, {37.0f, 0.6f, 0.0f, 5.0f, 0.4f, 0.3f, -3.0f, -9.0f}},
    {"UnlinkedFullLines", 2, {1000.0f, 0.9f, 0.0f, 0.2f, 0.8f, 1.0f, 0.0f, -1.0f}},
    {"UnlinkedOneSample", 2, {1.0f, 0.5f, 0.0f, 999.0f, 0.5f, 0.0f, -6.0f, -6.0f}},
};

// The sum of `blocks` sets how much input the test makes. `split` becomes part of the test name
// and so must hold letters and digits only.
struct RunCase {
    ModelCase model;
    bool inPlace;
    const char* split;
    std::vector<int> blocks;
};

// GoogleTest finds this by argument lookup and prints the text in failure messages in place of the
// raw bytes of the struct.
void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.model.name << (c.inPlace ? " in place, " : " separate, ") << c.split;
}

class EchoMatchesModel : public ::testing::TestWithParam<RunCase> {};

TEST_P(EchoMatchesModel, SampleForSample) {
    const RunCase& c = GetParam();
    // At 1000 Hz one millisecond is one sample, so the delays in the case table can be read
    // directly as sample counts.
    const int32_t rate = 1000;
    size_t total = 0;
    for (int n : c.blocks)
        total += static_cast<size_t>(n);
    auto in = Noise(c.model.channels, total, 7);
    // Outputs start as a dry copy so adding to them shows as well.
    std::vector<std::vector<float>> expected = in;
    EchoModel model(rate, c.model.channels, c.model.settings);
    // Has to run before the rig does, since an in-place run replaces `in` with the mixed output.
    model.Run(in, expected);

    EchoRig rig;
    ASSERT_EQ(rig.Prepare(rate, c.model.channels), 0);
    rig.Apply(c.model.settings);
    rig.Start();
    std::vector<std::vector<float>> out = in;
    rig.Run(in, out, c.blocks, c.inPlace);
    // Exact equality, with no tolerance: the engine must round as the model does at each sample,
    // whatever the block split.
    for (int32_t k = 0; k < c.model.channels; ++k)
        for (size_t i = 0; i < total; ++i)
            ASSERT_EQ(out[k][i], expected[k][i]) << "channel " << k << " sample " << i;
}

std::vector<RunCase> RunCases() {
    // Each split adds up to 4000 samples, four times round the line. In Uneven, 7 + 64 + 333 + 596
    // ends exactly at 1000, then come a block of a full line and a 999 + 1 pair, so block ends
    // meet the line end from several sides.
    const struct {
        const char* name;
        std::vector<int> blocks;
    } splits[] = {{"OneBlock", {4000}},
                  {"SingleSamples", std::vector<int>(4000, 1)},
                  {"Uneven", {7, 64, 333, 596, 1000, 999, 1, 1000}},
                  {"WithEmptyBlock", {1500, 0, 2500}}};
    std::vector<RunCase> cases;
    // Five settings, two buffer modes and four splits make 40 cases.
    for (const ModelCase& m : kModelCases)
        for (bool inPlace : {true, false})
            for (const auto& split : splits)
                cases.push_back({m, inPlace, split.name, split.blocks});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Blocks, EchoMatchesModel, ::testing::ValuesIn(RunCases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             // Names must be unique within the suite; this gives, for instance,
                             // MonoInPlaceOneBlock.
                             return std::string(info.param.model.name) +
                                    (info.param.inPlace ? "InPlace" : "Separate") +
                                    info.param.split;
                         });

TEST(AnEcho, UnlinkedInPlaceFeedsTheDryInputNotTheMixedOutput) {
    // The output is written before the line in this mode; the line must still get the input.
    const Settings s{3.0f, 0.5f, 0.0f, 3.0f, 0.5f, 0.5f, 0.0f, 0.0f};
    auto in = Noise(2, 200, 3);
    auto separateIn = in;
    // Separate outputs start at zero and so end up holding the repeats alone.
    std::vector<std::vector<float>> separate(2, std::vector<float>(200, 0.0f)), inPlace;
    EchoRig a, b;
    for (EchoRig* rig : {&a, &b}) {
        ASSERT_EQ(rig->Prepare(1000, 2), 0);
        rig->Apply(s);
    }
    a.Run(separateIn, separate, {200}, false);
    b.Run(in, inPlace, {200}, true);
    // The separate run leaves its input untouched, so it still serves as the dry signal here: in
    // place must equal dry plus repeats.
    for (int k = 0; k < 2; ++k)
        for (size_t i = 0; i < 200; ++i)
            ASSERT_EQ(inPlace[k][i], separateIn[k][i] + separate[k][i]) << k << ":" << i;
}

TEST(AnEcho, WritesNothingBeyondTheBlock) {
    EchoRig rig;
    ASSERT_EQ(rig.Prepare(1000, 2), 0);
    rig.Apply({1.0f, 0.9f, 0.0f, 2.0f, 0.9f, 0.5f, 0.0f, 0.0f});
    constexpr float kGuard = 12345.0f;
    // 100 usable samples with one guard on either side. The engine gets pointers to element 1, so
    // a write one sample early or late hits a guard.
    std::vector<float> in0(102, 1.0f), in1(102, 1.0f), out0(102, kGuard), out1(102, kGuard);
    for (auto* v : {&out0, &out1})
        std::fill(v->begin() + 1, v->end() - 1, 0.0f);
    float* ins[2] = {in0.data() + 1, in1.data() + 1};
    float* outs[2] = {out0.data() + 1, out1.data() + 1};
    for (int round = 0; round < 20;
         ++round) {   // 20 blocks of 100 wrap the 1000-sample lines twice
        AudioBlock block{};
        block.inputs = ins;
        block.outputs = outs;
        block.sampleCount = 100;
        ASSERT_EQ(rig->Process(&block, 0), 100);
    }
    for (auto* v : {&out0, &out1}) {
        EXPECT_EQ(v->front(), kGuard);
        EXPECT_EQ(v->back(), kGuard);
    }
}

struct DelayCase {
    int32_t rate;
    float delayMs;
    int32_t samples;    // delay in samples; 0 reads one full line back
    float reportedMs;   // the value in effect
};

class EchoDelayLimits : public ::testing::TestWithParam<DelayCase> {};

// Checks a delay three ways: as the sample count in use, as the value handed back in milliseconds,
// and by where an impulse really returns.
TEST_P(EchoDelayLimits, StayInsideTheLine) {
    const DelayCase& c = GetParam();
    EchoRig rig;
    ASSERT_EQ(rig.Prepare(c.rate, 2), 0);
    rig.ApplyOne(AnEchoOpcodes::kDelay1, c.delayMs);
    rig.ApplyOne(AnEchoOpcodes::kDelay2, c.delayMs);
    EXPECT_EQ(rig->Delay1Samples(), c.samples);
    EXPECT_EQ(rig->Delay2Samples(), c.samples);
    EXPECT_EQ(rig.Reported(AnEchoOpcodes::kDelay1), c.reportedMs);
    EXPECT_EQ(rig.Mirrored(AnEchoOpcodes::kDelay2), c.reportedMs);

    // An impulse comes back after the delay (a full line for 0), on both channels.
    const int32_t expectedAt = c.samples == 0 ? c.rate : c.samples;
    // No feedback means one repeat and no cross feed, 0 dB means a gain of 1, and unlinked means
    // each channel uses its own delay. The impulse therefore returns once, at exactly 1.
    rig.Apply({c.reportedMs, 0.0f, 0.0f, c.reportedMs, 0.0f, 0.0f, 0.0f, 0.0f});
    // Two samples longer than the line, so that a return at index `rate` is still inside the run
    // with one sample after it.
    std::vector<std::vector<float>> in(2, std::vector<float>(c.rate + 2, 0.0f)), out;
    in[0][0] = in[1][0] = 1.0f;
    rig.Run(in, out, {c.rate + 2}, true);
    for (int k = 0; k < 2; ++k)
        for (int32_t i = 1; i < c.rate + 2; ++i)
            ASSERT_EQ(out[k][i], i == expectedAt ? 1.0f : 0.0f)
                << "channel " << k << " sample " << i;
}

// The cases cover both limits and the cut to whole samples: 1500 ms is held to 1000, -20 ms to 0,
// and 7919 Hz at 999.9 ms gives 7918.2, so 7918. The sample count for 1e30 ms would not fit an
// int32_t, so it must be limited before the conversion.
INSTANTIATE_TEST_SUITE_P(Delays, EchoDelayLimits,
                         ::testing::Values(DelayCase{44100, 0.5f, 22, 0.5f},   // 22.05 truncated
                                           DelayCase{48000, 1000.0f, 48000, 1000.0f},
                                           DelayCase{1000, 0.4f, 0, 0.4f},   // below one sample
                                           DelayCase{1000, 1500.0f, 1000, 1000.0f},
                                           DelayCase{1000, 1e30f, 1000, 1000.0f},
                                           DelayCase{1000, -20.0f, 0, 0.0f},
                                           DelayCase{7919, 999.9f, 7918, 999.9f}));

class EchoNonFinite : public ::testing::TestWithParam<std::tuple<int32_t, float>> {};

TEST_P(EchoNonFinite, KeepsTheValueInEffect) {
    const auto [index, bad] = GetParam();
    // Differs from the Settings defaults in each field, so falling back to such a default would
    // not pass for keeping the value.
    const Settings s{120.0f, 0.4f, 1.0f, 80.0f, 0.3f, 0.25f, -12.0f, -3.0f};
    EchoRig rig, twin;
    for (EchoRig* r : {&rig, &twin}) {
        ASSERT_EQ(r->Prepare(1000, 2), 0);
        r->Apply(s);
    }
    const float before = rig.Reported(index);
    rig.ApplyOne(index, bad);
    EXPECT_EQ(rig.Reported(index), before);
    EXPECT_EQ(rig.Mirrored(index), before);
    // And the sound is that of an engine that never saw the value.
    auto in = Noise(2, 600, 11);
    auto in2 = in;
    std::vector<std::vector<float>> a, b;
    rig.Run(in, a, {600}, true);
    twin.Run(in2, b, {600}, true);
    // NaN never equals itself, so this also fails if a NaN reached the sound of both engines.
    EXPECT_EQ(a, b);
}

// Range leaves out its end, giving indices 0 to 7 and, with three bad values, 24 cases.
INSTANTIATE_TEST_SUITE_P(Values, EchoNonFinite,
                         ::testing::Combine(::testing::Range(0, 8),
                                            ::testing::Values(kNaN, kInf, -kInf)));

TEST(AnEcho, RefusesFormatsItCannotRun) {
    const struct {
        int32_t rate, channels;
    } refused[] = {{44100, 3}, {44100, 0}, {44100, -1}, {0, 2}, {-44100, 1}};
    for (const auto& f : refused) {
        EchoRig rig;
        EXPECT_EQ(rig.Prepare(f.rate, f.channels), VC_STATUS_CHANNELS_REFUSED)
            << f.rate << "/" << f.channels;
        EXPECT_FALSE(rig->Prepared());
        EXPECT_EQ(rig->OutChannels(), 0);
        EXPECT_EQ(rig->EchoLineLength(), 0);
        // 99 is a marker: a refused check must leave the channel count as the caller set it.
        FormatCheck check{f.channels, 99, f.rate, 0, 16};
        EXPECT_EQ(rig->Dispatch(VC_OP_CHECK_FORMAT, reinterpret_cast<intptr_t>(&check), 0),
                  VC_STATUS_CHANNELS_REFUSED);
        EXPECT_EQ(check.outChannels, 99);
    }
    EchoRig rig;
    FormatCheck check{2, 0, 44100, 0, 16};
    EXPECT_EQ(rig->Dispatch(VC_OP_CHECK_FORMAT, reinterpret_cast<intptr_t>(&check), 0), 0);
    EXPECT_EQ(check.outChannels, 2);
}

TEST(AnEcho, LineTooLargeToAllocateFailsPrepareWithAStatus) {
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "a 64-bit process may well hold these lines";
    // At four bytes a sample, the first rate needs more bytes per line than a 32-bit size can
    // express. The second needs 2.4 GB per line, which can be expressed, but two such lines exceed
    // a 4 GB address space.
    for (int32_t rate : {std::numeric_limits<int32_t>::max(), 600000000}) {
        EchoRig rig;
        EXPECT_EQ(rig.Prepare(rate, 2), VC_STATUS_PREPARE_EXCEPTION) << rate;
        EXPECT_FALSE(rig->Prepared());
        // Processing and stopping an engine without lines changes nothing.
        std::vector<std::vector<float>> in(2, std::vector<float>(8, 0.25f)), out;
        rig.Run(in, out, {8}, true);
        EXPECT_EQ(out[1][7], 0.25f);
        EXPECT_EQ(rig->Stop(0, 0), 0);
    }
}

TEST(AnEcho, UnpreparedEngineAndNullBuffersPassAudioUnchanged) {
    EchoRig rig;
    std::vector<std::vector<float>> in(2, std::vector<float>(16, 0.5f)), out;
    rig.Run(in, out, {16}, true);   // never prepared
    EXPECT_EQ(out[0], std::vector<float>(16, 0.5f));

    ASSERT_EQ(rig.Prepare(1000, 2), 0);
    AudioBlock block{};
    block.sampleCount = 16;
    EXPECT_EQ(rig->Process(&block, 0), 16);   // no buffers at all
    // One channel present and one missing: the engine has to check each pointer, not just the
    // array. The block still counts as handled in full, while a null block counts as 0 samples.
    float* missing[2] = {in[0].data(), nullptr};
    block.inputs = missing;
    block.inPlace = 1;
    EXPECT_EQ(rig->Process(&block, 0), 16);
    EXPECT_EQ(rig->Process(nullptr, 0), 0);
}

TEST(AnEcho, StartSilencesTheLinesAndEffectOffTouchesNothing) {
    EchoRig rig;
    ASSERT_EQ(rig.Prepare(1000, 1), 0);
    rig.Apply({10.0f, 0.9f, 0.0f, 10.0f, 0.0f, 0.5f, 0.0f, 0.0f});
    // Five samples against a delay of ten: the repeats are not due yet, so the line is loud when
    // the effect goes off and silence would bring them out at samples 5 to 9.
    std::vector<std::vector<float>> in(1, std::vector<float>(5, 1.0f)), out;
    rig.Run(in, out, {5}, true);
    // A first element of 1 turns the effect off, and 0 turns it on again.
    int32_t switches[2] = {1, 0};
    rig->Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(switches), 0);
    std::vector<std::vector<float>> quiet(1, std::vector<float>(50, 0.0f));
    rig.Run(quiet, out, {50}, true);
    EXPECT_EQ(out[0], std::vector<float>(50, 0.0f)) << "effect off must leave the buffers alone";
    switches[0] = 0;
    rig->Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(switches), 0);
    rig.Start();
    rig.Run(quiet, out, {50}, true);
    EXPECT_EQ(out[0], std::vector<float>(50, 0.0f)) << "repeats survived Start";
    // Start clears what was written since the last one: here a run that wraps
    // past the end of the 1000-sample lines. No feedback, so no tail moves the
    // positions on a stop; then a delay of the whole line reads every sample.
    rig.ApplyOne(AnEchoOpcodes::kFeedback1, 0.0f);
    std::vector<std::vector<float>> loud(1, std::vector<float>(1000, 1.0f));
    rig.Run(loud, out, {940}, true);
    rig.Restart();
    // With the position carried across Start, 5 + 50 + 940 = 995 samples have been written, so
    // these 30 fill the last five slots and the first 25.
    rig.Run(loud, out, {30}, true);
    rig.Restart();
    rig.ApplyOne(AnEchoOpcodes::kDelay1, 1000.0f);
    // The first 1000 samples read each slot once; the second 1000 read back what this run wrote.
    std::vector<std::vector<float>> rounds(1, std::vector<float>(2000, 0.0f));
    rig.Run(rounds, out, {2000}, true);
    EXPECT_EQ(out[0], std::vector<float>(2000, 0.0f)) << "repeats survived a Start after a wrap";
}

// An impulse on every channel before the stop: nothing within 60 dB of the
// response's peak may follow the tail. Where the first described length already
// got there, it is kept to the sample (`kept`, else 0).
using CutCase = tail_end::Case<Settings>;

class EchoTailEnd : public ::testing::TestWithParam<CutCase> {};

// The response is checked in three stretches: the block with the impulse, the tail handed to the
// host during the stop, and what the engine still gives afterwards on silence.
TEST_P(EchoTailEnd, LeavesOutNothingWithin60Db) {
    const CutCase& c = GetParam();
    FakeHost host;
    EchoRig rig(&host);
    ASSERT_EQ(rig.Prepare(c.rate, c.channels), 0);
    rig.Apply(c.settings);
    rig.Start();
    std::vector<std::vector<float>> impulse = tail_end::Impulse(c.channels), response;
    rig.Run(impulse, response, {64}, true);
    ASSERT_EQ(rig->Dispatch(VC_OP_STOP, 0, 0), 0);
    ASSERT_EQ(host.tail.size(), static_cast<size_t>(c.channels));
    // Three seconds on: past the longest delay (one second) several times over.
    std::vector<std::vector<float>> after(c.channels,
                                          std::vector<float>(3 * static_cast<size_t>(c.rate),
                                                             0.0f)),
        out;
    // There must be no Start before this run, as Start silences the lines and would hide the
    // repeats the tail left out.
    rig.Run(after, out, {4096, 4096, 4096}, true);
    tail_end::ExpectNothingAudibleLeftOut(response, host.tail, out, c.rate, c.kept);
}

// Settings: Delay 1, Feedback 1, Link, Delay 2, Feedback 2, balance, Vol Left, Vol Right.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Settings, EchoTailEnd,
    ::testing::Values(
        CutCase{"CrossFedHalfBalance", 44100, 2, {500.0f, 0.6f, 0.0f, 250.0f, 0.6f, 0.5f, -6.0f, -6.0f}, 0},
        CutCase{"CrossFedBalance0", 44100, 2, {500.0f, 0.6f, 0.0f, 250.0f, 0.6f, 0.0f, -6.0f, -6.0f}, 347872},
        CutCase{"CrossFedBalance100", 44100, 2, {500.0f, 0.6f, 0.0f, 250.0f, 0.6f, 1.0f, -6.0f, -6.0f}, 347872},
        CutCase{"EqualDelaysHalfBalance", 44100, 2, {500.0f, 0.6f, 0.0f, 500.0f, 0.6f, 0.5f, -6.0f, -6.0f}, 0},
        CutCase{"EqualDelaysBalance0", 44100, 2, {500.0f, 0.6f, 0.0f, 500.0f, 0.6f, 0.0f, -6.0f, -6.0f}, 0},
        CutCase{"Linked", 44100, 2, {500.0f, 0.6f, 1.0f, 250.0f, 0.6f, 0.5f, -6.0f, -6.0f}, 347872},
        CutCase{"Defaults", 44100, 2, {}, 256369},
        CutCase{"DefaultsMono", 44100, 1, {}, 256369},
        CutCase{"HalfAndQuarterFeedback", 44100, 2, {500.0f, 0.5f, 0.0f, 250.0f, 0.25f, 0.5f, -6.0f, -6.0f}, 256369},
        CutCase{"HighFeedbackLinked", 44100, 2, {500.0f, 0.9f, 1.0f, 250.0f, 0.9f, 0.5f, -6.0f, -6.0f}, 1686608},
        CutCase{"LoudRepeatsCrossFed", 44100, 2, {500.0f, 0.8f, 0.0f, 250.0f, 0.4f, 0.3f, 0.0f, 0.0f}, 0},
        CutCase{"PrimeDelaysCrossFed", 44100, 2, {500.02f, 0.7f, 0.0f, 250.04f, 0.5f, 0.4f, -6.0f, -6.0f}, 0},
        CutCase{"ShortAgainstLongDelay", 44100, 2, {0.5f, 0.7f, 0.0f, 1000.0f, 0.5f, 0.3f, -6.0f, -6.0f}, 0},
        // One line without feedback: its input reaches the other line once, here on
        // the other line's own pulses.
        CutCase{"FirstLineWithoutFeedback", 44100, 2, {500.0f, 0.0f, 0.0f, 250.0f, 0.6f, 0.0f, -6.0f, -6.0f}, 0},
        CutCase{"SecondLineWithoutFeedback", 44100, 2, {300.0f, 0.7f, 0.0f, 300.0f, 0.0f, 1.0f, 0.0f, 0.0f}, 0},
        CutCase{"NoFeedback48k", 48000, 2, {500.0f, 0.0f, 0.0f, 250.0f, 0.0f, 0.5f, -6.0f, -6.0f}, 0},
        CutCase{"CrossFed48k", 48000, 2, {500.0f, 0.6f, 0.0f, 250.0f, 0.6f, 0.5f, -6.0f, -6.0f}, 0},
        CutCase{"CrossFed96k", 96000, 2, {500.0f, 0.6f, 0.0f, 250.0f, 0.6f, 0.5f, -6.0f, -6.0f}, 0},
        CutCase{"Mono96k", 96000, 1, {123.0f, 0.7f, 0.0f, 250.0f, 0.0f, 0.5f, -6.0f, -6.0f}, 542278}),
    [](const ::testing::TestParamInfo<CutCase>& info) { return std::string(info.param.name); });
// clang-format on

TEST(AnEcho, TailContinuesTheLinesAsSilentInputWould) {
    const Settings s{900.0f, 0.6f, 0.0f, 300.0f, 0.5f, 0.3f, -2.0f, -4.0f};
    FakeHost host;
    EchoRig rig(&host), twin;
    for (EchoRig* r : {&rig, &twin}) {
        ASSERT_EQ(r->Prepare(8000, 2), 0);
        r->Apply(s);
        r->Start();
    }
    auto in = Noise(2, 3000, 5), in2 = in;
    std::vector<std::vector<float>> a, b;
    rig.Run(in, a, {3000}, true);
    twin.Run(in2, b, {3000}, true);

    ASSERT_EQ(rig->Dispatch(VC_OP_STOP, 0, 0), 0);
    // The values of `s` again, in the order this struct takes them, with the volumes as linear
    // gains (-2 dB is about 0.794). Change both together.
    const int64_t length = echo_tail::LengthSamples(
        {0.6f, 0.5f, 900.0f, 300.0f, 0.3f, static_cast<float>(std::pow(10.0, double{0.05f} * -2.0)),
         static_cast<float>(std::pow(10.0, double{0.05f} * -4.0)), 2, false, 8000});
    ASSERT_GT(length, 3 * AnEcho::kTailBlockSamples);
    int64_t delivered = 0;
    for (size_t i = 0; i < host.TailSizes().size(); ++i) {
        const bool last = i + 1 == host.TailSizes().size();
        // Full blocks, then the remainder. This presumes a length that is not a whole multiple of
        // the block size; otherwise 0 would be expected for the last block.
        EXPECT_EQ(host.TailSizes()[i],
                  last ? length % AnEcho::kTailBlockSamples : AnEcho::kTailBlockSamples);
        delivered += host.TailSizes()[i];
    }
    EXPECT_EQ(delivered, length);

    std::vector<std::vector<float>> silence(2,
                                            std::vector<float>(static_cast<size_t>(length), 0.0f)),
        expected;
    // The twin was never stopped, so running it on silence gives the repeats alone, which the
    // joined tail must equal exactly, in length too.
    twin.Run(silence, expected, {static_cast<int>(length)}, true);
    ASSERT_EQ(host.tail.size(), 2u);
    EXPECT_EQ(host.tail, expected);
}

TEST(AnEcho, TailIsDeliveredOnlyInHostModeTwoWithoutTheInfoFlag) {
    // Declared outside the loop because each host keeps a pointer to these bytes. Byte 16 is the
    // flag that holds the tail back.
    std::vector<uint8_t> info(32, 0);
    struct {
        int32_t mode;
        uint8_t flag;
        bool delivers;
    } cases[] = {{VC_HOST_MODE_2, 0, true},
                 {1, 0, false},
                 {0, 0, false},
                 {VC_HOST_MODE_2, 1, false}};
    for (const auto& c : cases) {
        FakeHost host;
        host.modeAnswer = c.mode;
        info[16] = c.flag;
        host.infoAnswer = info.data();
        EchoRig rig(&host);
        ASSERT_EQ(rig.Prepare(1000, 1), 0);
        rig.Start();
        // No audio has been run, yet the first case still expects blocks: the tail's length
        // follows from the settings, not from what the lines contain. Holding the tail back is no
        // error, so the status is 0 in each case.
        EXPECT_EQ(rig->Dispatch(VC_OP_STOP, 0, 0), 0);
        EXPECT_EQ(!host.TailSizes().empty(), c.delivers) << c.mode << "/" << int(c.flag);
        host.modeAnswer = VC_HOST_MODE_2;   // leave the default set alone on destruction
    }
}

TEST(AnEcho, HostRefusingATailBlockEndsTheTail) {
    FakeHost host;
    host.tailAnswer = 0;
    EchoRig rig(&host);
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    rig.Start();
    EXPECT_EQ(rig->Dispatch(VC_OP_STOP, 0, 0), VC_STATUS_TAIL_STOPPED);
    // The refused block was still handed over once, so exactly one full block is on record and no
    // second one follows.
    EXPECT_EQ(host.TailSizes(), std::vector<int32_t>{AnEcho::kTailBlockSamples});
    EXPECT_EQ(rig->LastStatus(), VC_STATUS_TAIL_STOPPED);
}

TEST(AnEcho, PrepareAfterReleaseFollowsTheNewRate) {
    EchoRig rig;
    ASSERT_EQ(rig.Prepare(1000, 2), 0);
    rig.ApplyOne(AnEchoOpcodes::kDelay1, 250.0f);
    ASSERT_EQ(rig->Dispatch(VC_OP_RELEASE, 0, 0), 0);
    ASSERT_EQ(rig.Prepare(8000, 1), 0);
    EXPECT_EQ(rig->EchoLineLength(), 8000);
    // The 250 ms set at the old rate outlive the release, and the sample count is worked out anew:
    // 250 samples at 1000 Hz become 2000 at 8000 Hz.
    EXPECT_EQ(rig->Delay1Samples(), 2000);
    EXPECT_EQ(rig->Delay2Samples(), 2000);   // factory 250 ms
}

}   // namespace
