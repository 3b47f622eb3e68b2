#include "effects/chorus/ChorusCore.h"

#include "effects/lfo/LfoPass.h"
#include "effects/lfo/SineLfoPair.h"
#include "framework/FiniteSample.h"
#include "framework/ProcessorFeatures.h"
#include "framework/SampleVectors.h"

#include <algorithm>
#include <limits>

namespace {

// Bounds the sweep so that the tap offset always converts to an int, whatever
// Width a host sets; Width 1 needs at most 2026 samples.
constexpr float kMaxSweep = 16777216.0f;

}   // namespace

double ChorusCore::Sweep() const {
    const float sweep = static_cast<float>(halfDelay - 1) * width;
    return std::clamp(sweep, -kMaxSweep, kMaxSweep);
}

// Chunks end where the write position or the tap reaches the end of the line.
void ChorusCore::Render(const float* inL, const float* inR, float* outL, float* outR,
                        int32_t count) {
    const bool stereo = outR != nullptr;
    for (int32_t done = 0; done < count;) {
        const int32_t chunk = lines.Chunk(count - done);
        if (stereo && outL == inL && outR == inR && outL != outR)
            StereoChunk<true>(inL + done, inR + done, outL + done, outR + done, chunk);
        else if (stereo)
            StereoChunk<false>(inL + done, inR + done, outL + done, outR + done, chunk);
        else
            MonoChunk(inL + done, outL + done, chunk, outL == inL);
        lines.Advance(chunk);
        done += chunk;
    }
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
__attribute__((always_inline)) inline void StereoBody(ChorusChunk& k, const float* inL,
                                                      const float* inR, float* outL, float* outR,
                                                      int32_t count) {
    static_assert((ChorusCore::kLineLength & (ChorusCore::kLineLength - 1)) == 0,
                  "taps wrap with a mask");
    constexpr int32_t kRight = ChorusCore::kLineLength;   // the right line, from the left
    constexpr int32_t kMask = ChorusCore::kLineLength - 1;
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
    constexpr int32_t kMask = ChorusCore::kLineLength - 1;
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
void StereoLoop(ChorusChunk& k, const float* inL, const float* inR, float* outL, float* outR,
                int32_t count) {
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

}   // namespace

ChorusChunk ChorusCore::Pass() {
    return {lines.Line(0),
            lines.Write(0),
            lines.Read(0, 0),
            Sweep(),
            lines.ReadPosition(0) + halfDelay,
            1.0f - mix,
            mix,
            1.0f - spread,
            tapGainA,
            tapGainB,
            tapGainC,
            modFeedback,
            fixedFeedback,
            lfo[kLfoA],
            lfo[kLfoB],
            lfo[kLfoC]};
}

template <bool kInPlace>
void ChorusCore::StereoChunk(const float* inL, const float* inR, float* outL, float* outR,
                             int32_t count) {
    ChorusChunk pass = Pass();
    StereoLoop<kInPlace>(pass, inL, inR, outL, outR, count);
    lfo[kLfoA] = pass.a;
    lfo[kLfoB] = pass.b;
    lfo[kLfoC] = pass.c;
}

void ChorusCore::MonoChunk(const float* in, float* out, int32_t count, bool inPlace) {
    ChorusChunk pass = Pass();
    if (inPlace)
        MonoLoop<true>(pass, in, out, count);
    else
        MonoLoop<false>(pass, in, out, count);
    lfo[kLfoA] = pass.a;
}
