// The StereoExpander driven through its EngineInterface entries like a host.
#include "effects/stereoexpander/IirButterworthSynthese.h"
#include "framework/KAudioElement.h"

#include "tests/effects/HostedEngine.h"
#include "tests/effects/stereoexpander/BandPassReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace hosted;

// The float nearest to 1/sqrt(2), about -3 dB. The references scale by this exact value because
// several tests compare their samples with the engine's by plain equality.
constexpr float kK = 0.70710677f;

// Test-side models of the mono path: a plain shifted array and the band-pass
// recursion as written down, run over the design's coefficients.
std::vector<float> Delayed(const std::vector<float>& x, size_t length) {
    // The first `length` samples stay zero, as from a delay line that starts silent. When the
    // signal is no longer than the delay, the loop never runs and the result is all zeros.
    std::vector<float> y(x.size(), 0.0f);
    for (size_t n = length; n < x.size(); ++n)
        y[n] = x[n - length];
    return y;
}

// The coefficients come from the same design function for each rate, so the comparison pins the
// recursion and the signal flow rather than the coefficient values.
std::vector<float> BandPassed(double rate, std::vector<float> x) {
    return band_pass_reference::Filter(DesignButterworthBandPass(rate), std::move(x));
}

struct Stereo {
    std::vector<float> left, right;
};

// outL = (x + W b) k, outR = (x - W b) k with b the delayed, band-passed input.
Stereo MonoReference(const std::vector<float>& x, int32_t rate, float width) {
    // The delay is 7 ms cut down to whole samples: 44100 x 0.007 = 308.7 gives 308, and 48000 x
    // 0.007 gives 336. Rounding to the nearest sample would shift the 44100 Hz reference by one.
    const std::vector<float> b =
        BandPassed(rate, Delayed(x, static_cast<size_t>(static_cast<int32_t>(rate * 0.007))));
    Stereo out{std::vector<float>(x.size()), std::vector<float>(x.size())};
    for (size_t n = 0; n < x.size(); ++n) {
        // Width scales the band first, the dry sample is mixed in next and kK comes last. Float
        // rounding depends on this order, and callers expect equality with no tolerance, so a
        // rearranged formula could fail in the last bit.
        const float f = b[n] * width;
        out.left[n] = (f + x[n]) * kK;
        out.right[n] = (x[n] - f) * kK;
    }
    return out;
}

class PseudoStereoTest : public ::testing::Test {
protected:
    // Index 0 is the density and index 1 the width. Both are written before the engine is created
    // from the set, so it starts with them and needs no Apply.
    void Build(float width, float density = 1.0f) {
        hostSet->SetValue(0, density);
        hostSet->SetValue(1, width);
        engine = std::make_unique<Engine>(NewStereoExpanderEngine, &host, hostSet->Interface());
        ASSERT_NE(engine->Interface(), nullptr);
    }
    // Changes the width on a live engine; the density in hostSet stays what Build put there.
    void ApplyWidth(float width) {
        hostSet->SetValue(1, width);
        engine->Apply(hostSet->Interface());
    }
    // Runs x (mono or stereo) in the given blocks; outputs are two channels.
    Stereo Run(const std::vector<float>& left, const std::vector<float>* right,
               const std::vector<int32_t>& blocks) {
        // Nothing here prepares the engine, so consecutive calls continue one stream. The
        // effect-off and tail tests depend on that.
        const auto total = static_cast<int32_t>(left.size());
        GuardedChannels in(right ? Channels{left, *right} : Channels{left});
        // Outputs start at -1, so samples the engine leaves unwritten can be recognised
        // afterwards.
        GuardedChannels out(2, total, -1.0f);
        int32_t pos = 0;
        for (int32_t size : blocks) {
            // A mono run has no second input buffer; the engine gets a null pointer there and has
            // to work from the first one alone.
            float* ins[2] = {in.At(0, pos), right ? in.At(1, pos) : nullptr};
            float* outs[2] = {out.At(0, pos), out.At(1, pos)};
            EXPECT_EQ(engine->Process(ins, outs, size), size);
            pos += size;
        }
        // The block sizes must add up to the signal length, for example 200 blocks of 100 for
        // 20000 samples; otherwise part of the output would still be the fill value.
        EXPECT_EQ(pos, total);
        EXPECT_TRUE(out.GuardsIntact());
        return {out.Channel(0), out.Channel(1)};
    }
    // The engine writes its values into a separate new set, so hostSet keeps what the test put
    // into it.
    std::vector<float> Reported() {
        SetPtr probe = MakeSet(NewStereoExpanderParameters);
        engine->Report(probe->Interface());
        return {probe->GetValue(0), probe->GetValue(1)};
    }

    // Members are destroyed in reverse order. The engine goes first, while its host and the
    // default set it stores its values in on destruction still exist, so this guard has to stay
    // above the engine.
    DefaultSetGuard defaults{EffectId::StereoExpander};
    SetPtr hostSet = MakeSet(NewStereoExpanderParameters);
    TestHost host;
    std::unique_ptr<Engine> engine;
};

TEST(PseudoStereoOpcodes, TableAsPublished) {
    SetPtr set = MakeSet(NewStereoExpanderParameters);
    ASSERT_NE(set, nullptr);
    OpcodesInterface* s = set->Interface();
    EXPECT_STREQ(s->name, "StereoExpander");
    ASSERT_EQ(s->parameterCount, 2);
    struct Row {
        const char* shortId;
        const char* name;
        float minimum, maximum, initial;
        bool user;
    };
    // The blanks around Width belong to the published name, and the comparison is exact.
    const Row rows[2] = {{"den", "Density", 0.1f, 1.0f, 1.0f, false},
                         {"width", " Width  ", 0.0f, 1.0f, 0.25f, true}};
    for (int32_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_STREQ(s->shortId(s, i), rows[i].shortId);
        EXPECT_STREQ(s->paramName(s, i), rows[i].name);
        ParamInfo info{};
        s->info(s, i, &info);
        EXPECT_EQ(info.kind, VC_PARAM_NUMBER);
        EXPECT_EQ(info.minimum, rows[i].minimum);
        EXPECT_EQ(info.maximum, rows[i].maximum);
        EXPECT_EQ(info.step, 0.01f);
        EXPECT_STREQ(info.unit, "%");
        EXPECT_EQ(info.flags, 1);
#if INTPTR_MAX == INT32_MAX
        // Offsets inside the object depend on the pointer size, so the fixed positions 152 and 156
        // are checked on 32-bit builds only.
        EXPECT_EQ(info.valuePosition, 152 + 4 * i);
#endif
        float stored = 0.0f;
        // Reads the parameter as raw bytes at the published offset from the object, which proves
        // that valuePosition really leads to the stored value on every build.
        std::memcpy(&stored, reinterpret_cast<const char*>(s->object) + info.valuePosition, 4);
        EXPECT_EQ(stored, rows[i].initial);
        EXPECT_EQ(s->isUserParameter(s, i), rows[i].user ? 1 : 0);
        // This effect writes no value text, so the caller's buffer must come back with its old
        // content.
        char text[8] = "keep";
        s->valueText(s, i, text, sizeof text);
        EXPECT_STREQ(text, "keep");
    }
    // The index just past the last parameter answers null.
    EXPECT_EQ(s->paramName(s, 2), nullptr);
}

TEST_F(PseudoStereoTest, StereoAtHalfWidthPassesUnchanged) {
    // Half width is the neutral setting: the side is scaled by 2 x 0.5 = 1, so mid plus side gives
    // the left input back and mid minus side the right. The small tolerance covers float rounding.
    Build(0.5f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    EXPECT_EQ(engine->Format().channelCount, 2);
    const std::vector<float> l = Noise(1000, 1), r = Noise(1000, 2);
    const Stereo y = Run(l, &r, {1000});
    for (size_t n = 0; n < l.size(); ++n) {
        ASSERT_NEAR(y.left[n], l[n], 4e-7f) << n;
        ASSERT_NEAR(y.right[n], r[n], 4e-7f) << n;
    }
}

class StereoWidth : public PseudoStereoTest, public ::testing::WithParamInterface<float> {};

// Mid/side in double: out = mid +- 2 W side, with mid and side the half sum and difference.
TEST_P(StereoWidth, ScalesTheSideAgainstTheMid) {
    const float w = GetParam();
    Build(w);
    ASSERT_EQ(engine->Prepare(48000, 2), 0);
    const std::vector<float> l = Noise(500, 3), r = Noise(500, 4);
    const Stereo y = Run(l, &r, {500});
    // With equal channels the side is zero, so the width has nothing to scale. This run follows
    // the first one without a new prepare.
    const Stereo same = Run(l, &l, {500});
    for (size_t n = 0; n < l.size(); ++n) {
        // With l = 0.6 and r = 0.2 the mid is 0.4 and the side 0.2. Width 0 gives 0.4 on both
        // outputs, 0.25 gives 0.5 and 0.3, and 1 gives 0.8 and 0.
        const double mid = (static_cast<double>(l[n]) + r[n]) / 2.0;
        const double side = (static_cast<double>(l[n]) - r[n]) / 2.0;
        ASSERT_NEAR(y.left[n], mid + 2.0 * w * side, 1e-6) << n;
        ASSERT_NEAR(y.right[n], mid - 2.0 * w * side, 1e-6) << n;
        ASSERT_NEAR(same.left[n], l[n], 4e-7f) << "identical channels pass at any width";
        ASSERT_NEAR(same.right[n], l[n], 4e-7f);
    }
}

// The neutral width 0.5 has its own test; these values cover the collapse to mid, a narrowed image
// and a doubled side.
INSTANTIATE_TEST_SUITE_P(Widths, StereoWidth, ::testing::Values(0.0f, 0.25f, 1.0f));

// Each parameter pairs a sample rate with the delay in samples expected at that rate.
class MonoImpulse : public PseudoStereoTest,
                    public ::testing::WithParamInterface<std::pair<int32_t, size_t>> {};

TEST_P(MonoImpulse, OnlyTheDryImpulseUntilTheDelayThenOppositeBandPassedTails) {
    const int32_t rate = GetParam().first;
    const size_t delay = GetParam().second;
    Build(0.25f);
    ASSERT_EQ(engine->Prepare(rate, 1), 0);
    EXPECT_EQ(engine->Format().channelCount, 2);
    // Mono input still yields two output channels, and the format and the opcode must agree on it.
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_CHANNELS), 2);
    std::vector<float> x(3000, 0.0f);
    x[0] = 1.0f;
    const Stereo y = Run(x, nullptr, {3000});
    // The delay line holds only silence at sample 0, so both outputs are exactly 1 x kK.
    EXPECT_EQ(y.left[0], kK);
    EXPECT_EQ(y.right[0], kK);
    for (size_t n = 1; n < delay; ++n) {
        ASSERT_EQ(y.left[n], 0.0f) << n;
        ASSERT_EQ(y.right[n], 0.0f) << n;
    }
    // A second impulse starts where the delayed one leaves the delay line, so b[0] belongs to
    // output sample `delay`. The length is shortened by the same amount to end with the output.
    std::vector<float> impulse(3000 - delay, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> b = BandPassed(rate, impulse);
    // The zeros checked above exclude a shorter delay, and a value here excludes a longer one;
    // together they pin the delay to the sample.
    EXPECT_NE(y.left[delay], 0.0f);
    for (size_t n = delay; n < x.size(); ++n) {
        // The dry signal is zero by now, so the outputs are +f x kK and -f x kK, which are exact
        // opposites in float as well.
        ASSERT_EQ(y.left[n], -y.right[n]) << n;
        ASSERT_NEAR(y.left[n], 0.25f * b[n - delay] * kK, 1e-9f) << n;
    }
}

// The delays are written out instead of computed, so they also check the truncation of 308.7 to
// 308.
INSTANTIATE_TEST_SUITE_P(Rates, MonoImpulse,
                         ::testing::Values(std::make_pair(44100, size_t{308}),
                                           std::make_pair(48000, size_t{336})));

TEST_F(PseudoStereoTest, MonoMatchesTheReferenceAndAnyBlockSplit) {
    Build(0.25f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    const std::vector<float> x = Noise(20000, 7);
    const Stereo want = MonoReference(x, 44100, 0.25f);
    // One call of 20000 samples is worked through as 8192 + 8192 + 3616, so the delay and filter
    // state must carry over two chunk borders.
    const Stereo whole = Run(x, nullptr, {20000});   // beyond one 8192-sample chunk
    EXPECT_EQ(whole.left, want.left);
    EXPECT_EQ(whole.right, want.right);

    ASSERT_EQ(engine->Prepare(44100, 1), 0);   // a new prepare starts silent
    // Blocks of 100 are shorter than the 308-sample delay, so a delayed sample always comes from
    // an earlier call and the delay line has to survive between calls.
    const Stereo hundreds = Run(x, nullptr, std::vector<int32_t>(200, 100));
    EXPECT_EQ(hundreds.left, want.left);
    EXPECT_EQ(hundreds.right, want.right);
}

// One buffer layout for the split test: input channel count, separate or in-place output, and the
// width. The name becomes the test's suffix.
struct SplitCase {
    const char* name;
    int32_t channels;
    bool inPlace;
    float width;
};

// GoogleTest finds this function through the argument's namespace and uses it to print the case by
// name in its messages.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class PseudoStereoSplit : public PseudoStereoTest, public ::testing::WithParamInterface<SplitCase> {
protected:
    // Both outputs after a new prepare and `blocks` (the last size repeats). In
    // place the two buffers hold the input (mono: the left one) and take the output.
    Channels RunSplit(const Channels& signal, const std::vector<int32_t>& blocks) {
        const SplitCase& c = GetParam();
        // Every split begins with a prepare, which silences the delay and the filter; without it
        // the tail of the previous split would leak into this one.
        EXPECT_EQ(engine->Prepare(44100, c.channels), 0);
        const auto total = static_cast<int32_t>(signal[0].size());
        // The run works on its own copy of the signal, because an in-place run overwrites its
        // input and the next split needs the original samples.
        GuardedChannels in(signal);
        GuardedChannels out(2, total, -1.0f);
        size_t b = 0;
        for (int32_t done = 0; done < total;) {
            // The index stops at the last entry, so {7} means blocks of 7 throughout. The
            // remainder limits the final block: 2857 blocks of 7 make 19999 samples, and the last
            // call gets 1.
            const int32_t n = std::min(blocks[std::min(b++, blocks.size() - 1)], total - done);
            // Mono separate: one input buffer, and none to point at for the second.
            float* ins[2] = {in.At(0, done), signal.size() > 1 ? in.At(1, done) : nullptr};
            float* outs[2] = {out.At(0, done), out.At(1, done)};
            // A null output array asks the engine to write into the input buffers.
            EXPECT_EQ(engine->Process(ins, c.inPlace ? nullptr : outs, n), n);
            done += n;
        }
        EXPECT_TRUE(in.GuardsIntact());
        EXPECT_TRUE(out.GuardsIntact());
        return c.inPlace ? in.Content() : out.Content();
    }
};

// Mono runs the delay, the band-pass and the mix in chunks of at most 8192
// samples; every split, across those chunks too, gives what one sample per
// call gives, bit for bit. A NaN and an infinity enter the band-pass as 0.
TEST_P(PseudoStereoSplit, AnySplitGivesTheOneSampleCallsBitForBit) {
    Build(GetParam().width);
    Channels signal = {Noise(20000, 21), Noise(20000, 22)};
    // In a single 20000-sample call the NaN at 3000 falls into the first 8192-sample chunk and the
    // infinity at 11000 into the second, so both are met away from a chunk border.
    signal[0][3000] = std::numeric_limits<float>::quiet_NaN();
    signal[0][11000] = std::numeric_limits<float>::infinity();
    // Only separate mono goes without a second channel. Mono in place keeps it, because the right
    // output needs a buffer to land in.
    if (GetParam().channels == 1 && !GetParam().inPlace)
        signal.pop_back();
    const Channels expected = RunSplit(signal, {1});
    // In the mixed list, 8193 exceeds one chunk by a single sample, and the uneven sizes after it
    // shift the later block borders. Its last entry, 8191, is used twice, the second time cut to
    // the 3242 samples left.
    for (const std::vector<int32_t>& blocks :
         {std::vector<int32_t>{20000}, {7}, {16}, {17}, {333}, {8193, 1, 7, 16, 17, 333, 8191}}) {
        SCOPED_TRACE("first block " + std::to_string(blocks[0]) + " of " +
                     std::to_string(blocks.size()));
        const Channels actual = RunSplit(signal, blocks);
        // Bytes are compared because a NaN is not equal to itself under ==, and == would also
        // accept -0.0 in place of 0.0.
        for (size_t k = 0; k < 2; ++k)
            EXPECT_EQ(std::memcmp(actual[k].data(), expected[k].data(),
                                  expected[k].size() * sizeof(float)),
                      0)
                << "output " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PseudoStereoSplit,
                         ::testing::Values(SplitCase{"MonoSeparate", 1, false, 0.25f},
                                           SplitCase{"MonoInPlace", 1, true, 0.8f},
                                           SplitCase{"StereoSeparate", 2, false, 0.8f},
                                           SplitCase{"StereoInPlace", 2, true, 0.3f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PseudoStereoTest, MonoInPlaceMatchesSeparateBuffers) {
    Build(0.6f);
    ASSERT_EQ(engine->Prepare(48000, 1), 0);
    const std::vector<float> x = Noise(9000, 8);
    const Stereo want = MonoReference(x, 48000, 0.6f);
    // The left buffer holds the input and then takes the left output, so each dry sample must be
    // used for both outputs before it is overwritten. The 9000 samples also take the in-place path
    // across a chunk border.
    GuardedChannels io({x, std::vector<float>(9000, 0.0f)});
    ASSERT_EQ(engine->Process(io.Pointers(), nullptr, 9000), 9000);   // outputs = inputs
    EXPECT_EQ(io.Channel(0), want.left);
    EXPECT_EQ(io.Channel(1), want.right);
}

TEST_F(PseudoStereoTest, AddingIsRefusedAndTouchesNothing) {
    Build(0.25f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    GuardedChannels in(2, 64, 0.5f);
    GuardedChannels out(2, 64, 0.125f);
    // Through the interface any negative answer counts as refusal; the call on the element itself
    // then pins the exact status. The outputs must still hold 0.125 after both calls, so neither
    // adding nor replacing took place.
    EXPECT_LT(engine->ProcessAdding(in.Pointers(), out.Pointers(), 64), 0);
    AudioBlock block = hosted::MakeBlock(in.Pointers(), out.Pointers(), 64);
    EXPECT_EQ(KAudioElement::FromInterface(engine->Interface())->ProcessAdding(&block),
              static_cast<int32_t>(0xDFFCEFF5));
    EXPECT_EQ(out.Channel(0), std::vector<float>(64, 0.125f));
    EXPECT_EQ(out.Channel(1), std::vector<float>(64, 0.125f));
}

class PseudoStereoChannels : public PseudoStereoTest,
                             public ::testing::WithParamInterface<int32_t> {};

TEST_P(PseudoStereoChannels, AreRefusedAtPrepareAndCheck) {
    Build(0.25f);
    // An accepted stereo prepare comes first, so the values left after the refusal can be told
    // apart. The refused call uses another rate: the rate moves to 48000 while the input count
    // stays 2.
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    EXPECT_EQ(engine->Prepare(48000, GetParam()), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(engine->Dispatch(VC_OP_OUT_SAMPLE_RATE), 48000);   // stored before the refusal
    EXPECT_EQ(engine->Dispatch(VC_OP_IN_CHANNELS), 2);
    int32_t out = -1;
    // The format check refuses the same counts with a status constant of its own and leaves the
    // caller's output count alone.
    EXPECT_EQ(engine->CheckFormat(GetParam(), out), VC_STATUS_CHANNELS_REFUSED_PS);
    EXPECT_EQ(out, -1);
}

INSTANTIATE_TEST_SUITE_P(Counts, PseudoStereoChannels, ::testing::Values(3, 8, 0, -1));

TEST_F(PseudoStereoTest, AcceptedChannelCountsAnswerTwoOutputs) {
    Build(0.25f);
    for (int32_t in : {1, 2}) {
        int32_t out = -1;
        EXPECT_EQ(engine->CheckFormat(in, out), 0);
        EXPECT_EQ(out, 2);
    }
}

class SampleRateFloor : public PseudoStereoTest,
                        public ::testing::WithParamInterface<std::pair<int32_t, bool>> {};

// Below 2021 Hz the upper band edge (0.495 x rate) falls under the 1000 Hz lower one.
TEST_P(SampleRateFloor, RefusesRatesWhereTheBandEdgesCross) {
    const int32_t rate = GetParam().first;
    const bool accepted = GetParam().second;
    Build(1.0f);
    // 2020 x 0.495 = 999.9 lies below 1000 and is refused, while 2021 x 0.495 = 1000.395 just
    // clears it. The refusal uses the same status as a refused channel count.
    EXPECT_EQ(engine->Prepare(rate, 1), accepted ? 0 : VC_STATUS_CHANNELS_REFUSED);
    if (!accepted)
        return;
    // At 2021 Hz the band is only about 0.4 Hz wide. Four seconds of noise give an unstable
    // recursion time to grow past the bound, and a NaN fails the comparison too.
    const std::vector<float> x = Noise(rate * 4, 9);
    const Stereo y = Run(x, nullptr, {static_cast<int32_t>(x.size())});
    for (size_t n = 0; n < x.size(); ++n)
        ASSERT_LT(std::fabs(y.left[n]), 4.0f) << n;
}

INSTANTIATE_TEST_SUITE_P(Rates, SampleRateFloor,
                         ::testing::Values(std::make_pair(2020, false), std::make_pair(1000, false),
                                           std::make_pair(0, false), std::make_pair(-44100, false),
                                           std::make_pair(2021, true), std::make_pair(5000, true),
                                           std::make_pair(8000, true)));

TEST_F(PseudoStereoTest, EffectOffCopiesMonoToTheRightAndFreezesTheMonoPath) {
    Build(0.25f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    const std::vector<float> a = Noise(500, 10), off = Noise(300, 11), b = Noise(700, 12);
    const Stereo first = Run(a, nullptr, {500});
    engine->SetEffectOff(true);
    const Stereo during = Run(off, nullptr, {300});
    // While the effect is off, the mono input goes unchanged to the right output. The left buffer
    // is not written and still shows the fill value from Run.
    EXPECT_EQ(during.right, off);
    EXPECT_EQ(during.left, std::vector<float>(300, -1.0f));   // left as it was
    engine->SetEffectOff(false);
    const Stereo after = Run(b, nullptr, {700});

    // As if the switched-off block had never been there.
    std::vector<float> joined = a;
    // The first 308 samples of b are mixed with the delayed end of a, its samples 192 to 499. If
    // the 300 switched-off samples had entered the delay line, the result would differ from this
    // joined signal.
    joined.insert(joined.end(), b.begin(), b.end());
    const Stereo want = MonoReference(joined, 44100, 0.25f);
    EXPECT_EQ(first.left, std::vector<float>(want.left.begin(), want.left.begin() + 500));
    EXPECT_EQ(after.left, std::vector<float>(want.left.begin() + 500, want.left.end()));
    EXPECT_EQ(after.right, std::vector<float>(want.right.begin() + 500, want.right.end()));
}

TEST_F(PseudoStereoTest, StartAndStopKeepTheTailOnlyPrepareSilences) {
    Build(1.0f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    std::vector<float> impulse(100, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> silence(400, 0.0f);
    EXPECT_EQ(engine->Dispatch(VC_OP_START), 0);
    // The block is shorter than the 308-sample delay, so the impulse is still inside the delay
    // line when the engine stops.
    Run(impulse, nullptr, {100});
    EXPECT_EQ(engine->Dispatch(VC_OP_STOP), 0);
    EXPECT_EQ(engine->Dispatch(VC_OP_START), 0);
    const Stereo tail = Run(silence, nullptr, {400});
    EXPECT_NE(tail.left[208], 0.0f);   // the delayed impulse at 308
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    // Loads the delay line with an impulse again, so that the silence after the following prepare
    // proves that the prepare cleared it.
    Run(impulse, nullptr, {100});
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    EXPECT_EQ(Run(silence, nullptr, {400}).left, silence);
}

TEST_F(PseudoStereoTest, NonFiniteValuesAreIgnored) {
    Build(0.3f, 0.7f);
    ASSERT_EQ(engine->Prepare(44100, 2), 0);
    for (float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        hostSet->SetValue(0, bad);
        hostSet->SetValue(1, bad);
        engine->Apply(hostSet->Interface());
        // Each round must leave the values from Build in force: density 0.7 and width 0.3.
        EXPECT_EQ(Reported(), (std::vector<float>{0.7f, 0.3f}));
    }
    const std::vector<float> l = Noise(100, 13), r = Noise(100, 14);
    const Stereo y = Run(l, &r, {100});
    // A NaN width that got through would spread to the output samples, so the audio is checked in
    // addition to the reported values.
    for (size_t n = 0; n < l.size(); ++n)
        ASSERT_TRUE(std::isfinite(y.left[n]) && std::isfinite(y.right[n]));
}

TEST_F(PseudoStereoTest, DestructionStoresDensityAndWidthUnlessHostModeTwo) {
    KOpcodes* stored = defaults.Set();
    ASSERT_NE(stored, nullptr);
    Build(0.8f, 0.4f);
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    // The width moves from 0.8 to 0.9 after creation, so the stored value must be the current one
    // and not the one the engine was built with.
    ApplyWidth(0.9f);
    engine->Close();
    EXPECT_EQ(stored->GetValue(0), 0.4f);
    EXPECT_EQ(stored->GetValue(1), 0.9f);

    Build(0.1f, 0.2f);
    // The mode changes after the engine was built, so it has to count at destruction. The stored
    // values then remain those of the first engine.
    host.mode = VC_HOST_MODE_2;
    engine->Close();
    EXPECT_EQ(stored->GetValue(0), 0.4f);
    EXPECT_EQ(stored->GetValue(1), 0.9f);

    // Without a parameter set of its own, a new engine starts from the stored defaults.
    engine = std::make_unique<Engine>(NewStereoExpanderEngine, &host);
    EXPECT_EQ(Reported(), (std::vector<float>{0.4f, 0.9f}));
}

TEST_F(PseudoStereoTest, EngineHeaderAndUnpreparedProcessing) {
    Build(0.25f);
    EXPECT_STREQ(engine->Interface()->name, "StereoExpander");
    EXPECT_EQ(engine->Interface()->kindWord, 1);
    // Never prepared: nothing to run, nothing written.
    GuardedChannels in(2, 32, 0.5f);
    GuardedChannels out(2, 32, 0.125f);
    // An unprepared engine reports the full sample count like a normal run, so the return value
    // alone does not show that nothing was processed.
    EXPECT_EQ(engine->Process(in.Pointers(), out.Pointers(), 32), 32);
    EXPECT_EQ(out.Channel(0), std::vector<float>(32, 0.125f));
    // Released after a mono prepare: the mono path is gone, and nothing is written.
    ASSERT_EQ(engine->Prepare(44100, 1), 0);
    // Release must leave the engine callable: processing afterwards answers 32 again and does not
    // touch the freed mono path.
    EXPECT_EQ(engine->Dispatch(VC_OP_RELEASE), 0);
    EXPECT_EQ(engine->Process(in.Pointers(), out.Pointers(), 32), 32);
    EXPECT_EQ(out.Channel(1), std::vector<float>(32, 0.125f));
}

}   // namespace
