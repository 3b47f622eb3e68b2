#include "effects/chorus/Chorus.h"

#include "effects/chorus/ChorusOpcodes.h"
#include "effects/lfo/LfoPass.h"
#include "effects/lfo/SineLfoPair.h"
#include "framework/Decibels.h"
#include "framework/FiniteSample.h"
#include "framework/ParameterAccess.h"
#include "framework/ProcessorFeatures.h"
#include "framework/SampleVectors.h"
#include "effects/EffectRegistry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using namespace chorus_param;

constexpr int32_t kMaxChannels = 2;
constexpr float kMinDelayFraction = 0.0001f;
constexpr float kMaxDelayFraction = 0.99f;   // 4054 samples at most, made even
constexpr float kMaxFeedback = 0.99f;
constexpr float kMinBalance = 0.001f;        // neither path is ever fully off
constexpr float kMaxBalance = 0.99f;
constexpr float kTwoPi = 6.2831855f;         // single precision, as the phases use it
// Bounds the sweep so that the tap offset always converts to an int, whatever
// Width a host sets; Width 1 needs at most 2026 samples.
constexpr float kMaxSweep = 16777216.0f;

// Orders of the design: report, and the store into the default set.
constexpr int32_t kReportOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 7, 9};
constexpr int32_t kStoreOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 9, 7};
// Apply order for a whole set; Feedback and Fb Balance are taken together.
constexpr int32_t kApplyOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 9, 7};
constexpr ApplyStep kApplySteps[] = {
    {kDelay, -1, 0},    {kFeedback, kBalance, kTakenTogether},
    {kMix, -1, 0},      {kFrequency, -1, 0},
    {kGlimmer1, -1, 0}, {kGlimmer2, -1, 0},
    {kWidth, -1, 0},    {kOutputLevel, -1, 0},
    {kSpread, -1, 0},
};

constexpr EffectFrame kFrame = {"Chorus",
                                3,
                                DefaultSetFor<EffectId::Chorus>,
                                OrderOf(kApplyOrder),
                                OrderOf(kStoreOrder),
                                OrderOf(kReportOrder),
                                kFlushesDenormals | kLocksBlocks | kSettlesAfterApply,
                                PlanOf(kApplySteps)};

bool ChannelCountAccepted(int32_t channels) { return channels >= 1 && channels <= kMaxChannels; }

}  // namespace

Chorus::Chorus(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, hostRequest, hostData, initialSet) {}

// ---- parameters ------------------------------------------------------------

double Chorus::Omega() const {
    // Before a prepare there is no rate: the oscillators stand still until then.
    return SineLfo::Omega(static_cast<double>(frequency) * static_cast<double>(kTwoPi), outSampleRate);
}

void Chorus::SetDelay(float ms) {
    delayMs = ms;
    float fraction = static_cast<float>(outSampleRate) * ms * 0.001f / 4096.0f;
    fraction = std::clamp(fraction, kMinDelayFraction, kMaxDelayFraction);
    int32_t d = static_cast<int32_t>(4096.0f * fraction) & ~1;
    if (d < kMinDelaySamples)
        d = kMinDelaySamples;
    lines.SetDelaySamples(0, d);
    halfDelay = d / 2;
}

void Chorus::SetFeedback(float amount, float balance) {
    feedback = amount;
    feedbackBalance = balance;
    const float b = amount > kMaxFeedback ? kMaxFeedback : amount;
    const float a = std::clamp(balance, kMinBalance, kMaxBalance);
    modFeedback = (1.0f - a) * b * 0.25f;
    fixedFeedback = b * a;
}

// A new frequency restarts all three oscillators in step.
void Chorus::SetFrequency(float hz) {
    frequency = hz;
    const double omega = Omega();
    for (SineLfo* lfo : {&lfoA, &lfoB, &lfoC})
        lfo->SetOmega(omega);
    lfoA.Restart(0.0, omega);
    lfoB.Restart(kTwoPi * glimmer1, omega);
    lfoC.Restart(kTwoPi * glimmer2, omega);
}

// A new Glimmer restarts only its own oscillator; lfoA runs on.
void Chorus::SetGlimmer1(float cycles) {
    glimmer1 = cycles;
    lfoB.Restart(kTwoPi * cycles, Omega());
}

void Chorus::SetGlimmer2(float cycles) {
    glimmer2 = cycles;
    lfoC.Restart(kTwoPi * cycles, Omega());
}

void Chorus::SetOutputLevel(float levelDb) {
    const float gain = decibels::ToGain(levelDb);
    tapGainA = gain;
    tapGainB = gain;
    tapGainC = gain;
}

void Chorus::TakeValue(int32_t index, float value) {
    switch (index) {
    case kDelay: SetDelay(value); break;
    case kFeedback: SetFeedback(value, feedbackBalance); break;
    case kBalance: SetFeedback(feedback, value); break;
    case kMix: mix = value; break;
    case kFrequency: SetFrequency(value); break;
    case kGlimmer1: SetGlimmer1(value); break;
    case kGlimmer2: SetGlimmer2(value); break;
    case kWidth: width = value; break;
    case kOutputLevel: SetOutputLevel(value); break;
    case kSpread: spread = value; break;
    default: break;
    }
}

float Chorus::ValueInEffect(int32_t index) const {
    switch (index) {
    case kDelay: return delayMs;
    case kFeedback: return feedback;
    case kBalance: return feedbackBalance;
    case kMix: return mix;
    case kFrequency: return frequency;
    case kGlimmer1: return glimmer1;
    case kGlimmer2: return glimmer2;
    case kWidth: return width;
    case kSpread: return spread;
    case kOutputLevel: return decibels::FromGain(tapGainA);
    default: return 0.0f;
    }
}

// [host or editor thread] values out of their ranges make the blocks watch the lines.
void Chorus::AfterApply() { watch.SetWatchful(!OwnValuesInRange()); }

// ---- format and life cycle -------------------------------------------------

int32_t Chorus::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    // A rate below 1 has no LFO step (2 pi f / rate) to give.
    if (!ChannelCountAccepted(*channels) || *sampleRate < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    DelayRing<2, 1> nextLines;
    if (!nextLines.Prepare(kLineLength))
        return kStatusNoSampleMemory;
    outSampleRate = *sampleRate;
    inChannels = *channels;
    outChannels = *channels;
    lines = std::move(nextLines);
    // The positions and the rate are new: recompute what depends on them from the
    // settings in effect, then take the own set's values.
    SetDelay(delayMs);
    SetFrequency(frequency);
    SetGlimmer1(glimmer1);
    SetGlimmer2(glimmer2);
    ApplyParameters(Own().Interface());
    return 0;
}

int32_t Chorus::Release() {
    lines.Release();
    return 0;
}

int32_t Chorus::Start(void*, intptr_t) {
    lines.Reset();
    return 0;
}

int32_t Chorus::CheckFormat(int32_t channels, int32_t* outChannelCount, int32_t*, int32_t*,
                            int32_t*) {
    if (!ChannelCountAccepted(channels))
        return VC_STATUS_CHANNELS_REFUSED;
    if (outChannelCount)
        *outChannelCount = channels;
    return 0;
}

// ---- processing ------------------------------------------------------------

double Chorus::Sweep() const {
    const float sweep = static_cast<float>(halfDelay - 1) * width;
    return std::clamp(sweep, -kMaxSweep, kMaxSweep);
}

// [audio thread] the whole block under the engine lock.
void Chorus::RenderBlock(const AudioBlock& block, int32_t count, bool) {
    float** outs = OutputChannels(block);
    float** ins = block.inputs;
    if (!lines.Prepared() || ins == nullptr || outs == nullptr)
        return;
    const bool stereo = outChannels == 2;
    if (ins[0] == nullptr || outs[0] == nullptr || (stereo && (ins[1] == nullptr || outs[1] == nullptr)))
        return;
    // Chunks end where the write position or the tap reaches the end of the line.
    for (int32_t done = 0; done < count;) {
        const int32_t chunk = lines.Chunk(count - done);
        if (stereo && outs[0] == ins[0] && outs[1] == ins[1] && outs[0] != outs[1])
            StereoChunk<true>(ins[0] + done, ins[1] + done, outs[0] + done, outs[1] + done, chunk);
        else if (stereo)
            StereoChunk<false>(ins[0] + done, ins[1] + done, outs[0] + done, outs[1] + done, chunk);
        else
            MonoChunk(ins[0] + done, outs[0] + done, chunk, outs[0] == ins[0]);
        lines.Advance(chunk);
        done += chunk;
    }
    // A line that holds an infinity or a NaN would keep it for ever: the
    // oldest sample feeds back at every pass.
    const int32_t lineCount = stereo ? 2 : 1;
    if (const int32_t behind = watch.Due(count, kLineLength, lineCount))
        if (!lines.Finite(lineCount, behind))
            lines.Reset();
}

// What a chunk's loop reads, and the oscillators it carries on.
struct ChorusChunk {
    float* line;           // the left line; the right one follows it
    float* write;          // the left line's write position
    const float* oldest;   // the left line's tap
    double sweep;
    int32_t centre;
    float dry, wet, cross, gainA, gainB, gainC, modulated, fixed;
    SineLfo a, b, c;
};

namespace {

#if defined(CORVANDEL_SAMPLE_VECTORS)
// FiniteOrZero on the vector side: the compiler's form of it moves each
// sample through a general register and a cmov, and the stereo loop of the
// i686 build has none to spare. Float compares, not FiniteOrZeroFour's
// integer ones, which cost this loop a few percent more under i686.
inline float EnteringLine(float sample) {
    const __m128 x = _mm_set_ss(sample);
    const __m128 magnitude = _mm_andnot_ps(_mm_set_ss(-0.0f), x);
    const __m128 finite = _mm_cmple_ss(magnitude, _mm_set_ss(std::numeric_limits<float>::max()));
    return _mm_cvtss_f32(_mm_and_ps(finite, x));
}
#else
inline float EnteringLine(float sample) { return FiniteOrZero(sample); }
#endif

// Every tap lies 1 to 2 halfDelay - 1 samples behind the write position.
//
// The right line follows the left one at a fixed distance and the mask is a
// constant, and in place the inputs are read through the output pointers: on
// i686, with 7 general registers, every pointer the loop does not need counts.
// The oscillators fill each pass's tap positions first (LfoPass.h).
template <bool kInPlace>
__attribute__((always_inline)) inline void StereoBody(ChorusChunk& k, const float* inL, const float* inR,
                                                      float* outL, float* outR, int32_t count) {
    static_assert((Chorus::kLineLength & (Chorus::kLineLength - 1)) == 0, "taps wrap with a mask");
    constexpr int32_t kRight = Chorus::kLineLength;   // the right line, from the left
    constexpr int32_t kMask = Chorus::kLineLength - 1;
    float* const left = k.line;
    float* const writeL = k.write;
    const float* const oldestL = k.oldest;
    const double sweep = k.sweep;
    int32_t centre = k.centre;
    // Oscillators and settings in locals for the chunk: the line writes could
    // otherwise alias them, and the compiler would reload them every sample.
    SineLfoPair ab(k.a, k.b);
    SineLfoLane c(k.c);
    const float dry = k.dry;
    const float cross = k.cross;
    const float gainA = k.gainA;
    const float gainB = k.gainB;
    const float gainC = k.gainC;
    const float wet = k.wet;
    const float modulated = k.modulated;
    const float fixed = k.fixed;
    // Where each tap reads in the left line, the right line's tap included.
    int32_t taps[3][kLfoPassSamples];
    for (int32_t start = 0; start < count; start += kLfoPassSamples) {
        const int32_t n = std::min(kLfoPassSamples, count - start);
        // In one loop, so that the pair's chain and lfoC's run side by side;
        // the positions cost that loop nothing, its pace is the chains'.
        for (int32_t j = 0; j < n; ++j) {
            int32_t offsetA = 0;
            int32_t offsetB = 0;
            ab.Step(sweep, offsetA, offsetB);
            const int32_t offsetC = c.Step(sweep);
            taps[0][j] = (centre + offsetA) & kMask;
            taps[1][j] = ((centre + offsetB) & kMask) + kRight;
            taps[2][j] = (centre + offsetC) & kMask;
            ++centre;
        }
        for (int32_t j = 0; j < n; ++j) {
            const int32_t i = start + j;
            const float rawL = kInPlace ? outL[i] : inL[i];
            const float rawR = kInPlace ? outR[i] : inR[i];
            const float xL = EnteringLine(rawL);
            const float xR = EnteringLine(rawR);
            const float dL = oldestL[i];
            const float dR = oldestL[i + kRight];
            const float tA = left[taps[0][j]] * gainA;
            const float tB = left[taps[1][j]] * gainB;
            const float tC = left[taps[2][j]] * gainC;
            const float l1 = tA + tC;
            const float r1 = tB + tC;
            const float l2 = l1 + cross * r1;
            const float r2 = r1 + cross * l1;
            outL[i] = dry * (kInPlace ? rawL : outL[i]) + wet * l2;
            outR[i] = dry * (kInPlace ? rawR : outR[i]) + wet * r2;
            const float s = (l2 + r2) * modulated;
            writeL[i] = xL + s + dL * fixed;
            writeL[i + kRight] = xR + s + dR * fixed;
        }
    }
    ab.Store(k.a, k.b);
    c.Store(k.c);
}

template <bool kInPlace>
__attribute__((always_inline)) inline void MonoBody(ChorusChunk& k, const float* in, float* out,
                                                    int32_t count) {
    constexpr int32_t kMask = Chorus::kLineLength - 1;
    float* const line = k.line;
    float* const write = k.write;
    const float* const oldest = k.oldest;
    const double sweep = k.sweep;
    int32_t centre = k.centre;
    SineLfoLane a(k.a);   // in locals for the chunk, as in StereoBody
    const float dry = k.dry;
    const float gainA = k.gainA;
    const float wet = k.wet;
    const float modulated = k.modulated;
    const float fixed = k.fixed;
    for (int32_t i = 0; i < count; ++i) {
        const float raw = out[i];   // the input too, in place
        const float x = EnteringLine(kInPlace ? raw : in[i]);
        const float d = oldest[i];
        const float t = line[(centre + a.Step(sweep)) & kMask] * gainA;
        ++centre;
        out[i] = dry * raw + wet * t;
        write[i] = x + t * modulated + d * fixed;
    }
    a.Store(k.a);
}

// VEX twins of the two loops in the i686 build (ProcessorFeatures.h); their
// scalar float code is SSE as well.
#if defined(CORVANDEL_VEX_TWINS)
template <bool kInPlace>
CORVANDEL_VEX_TWIN void StereoVex(ChorusChunk& k, const float* inL, const float* inR, float* outL,
                                  float* outR, int32_t count) {
    StereoBody<kInPlace>(k, inL, inR, outL, outR, count);
}
template <bool kInPlace>
CORVANDEL_VEX_TWIN void MonoVex(ChorusChunk& k, const float* in, float* out, int32_t count) {
    MonoBody<kInPlace>(k, in, out, count);
}
#endif

template <bool kInPlace>
void StereoLoop(ChorusChunk& k, const float* inL, const float* inR, float* outL, float* outR, int32_t count) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return StereoVex<kInPlace>(k, inL, inR, outL, outR, count);
#endif
    StereoBody<kInPlace>(k, inL, inR, outL, outR, count);
}

template <bool kInPlace>
void MonoLoop(ChorusChunk& k, const float* in, float* out, int32_t count) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return MonoVex<kInPlace>(k, in, out, count);
#endif
    MonoBody<kInPlace>(k, in, out, count);
}

}  // namespace

ChorusChunk Chorus::Pass() {
    return {lines.Line(0), lines.Write(0), lines.Read(0, 0), Sweep(), lines.ReadPosition(0) + halfDelay,
            1.0f - mix, mix, 1.0f - spread, tapGainA, tapGainB, tapGainC, modFeedback, fixedFeedback,
            lfoA, lfoB, lfoC};
}

template <bool kInPlace>
void Chorus::StereoChunk(const float* inL, const float* inR, float* outL, float* outR, int32_t count) {
    ChorusChunk pass = Pass();
    StereoLoop<kInPlace>(pass, inL, inR, outL, outR, count);
    lfoA = pass.a;
    lfoB = pass.b;
    lfoC = pass.c;
}

void Chorus::MonoChunk(const float* in, float* out, int32_t count, bool inPlace) {
    ChorusChunk pass = Pass();
    if (inPlace)
        MonoLoop<true>(pass, in, out, count);
    else
        MonoLoop<false>(pass, in, out, count);
    lfoA = pass.a;
}
