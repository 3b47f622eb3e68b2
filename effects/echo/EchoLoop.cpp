#include "effects/echo/EchoLoop.h"

#include "framework/FiniteSample.h"
#include "framework/ProcessorFeatures.h"
#include "framework/SampleVectors.h"

namespace echo_loop {

// Each loop runs in chunks that end where a position reaches the end of its
// line, so the per-sample code needs no wrap test.
//
// Where it can, a chunk runs four samples at a time, each lane doing the
// one-sample loop's operations. That needs the write position to be either
// at or behind the read position, or at least four samples ahead of it (a
// repeat of 1 to 3 samples would read a sample written in the same group),
// and host buffers that are the same or apart.

#if defined(CORVANDEL_SAMPLE_VECTORS)
namespace {

bool GroupsFit(int32_t writeAhead) { return writeAhead <= 0 || writeAhead >= 4; }

__attribute__((always_inline)) inline bool Apart(const float* x0, const float* x1, const float* y0,
                                                 const float* y1, int32_t n) {
    return SameOrApart(y0, x0, n) && SameOrApart(y0, x1, n) && SameOrApart(y1, x0, n) &&
           SameOrApart(y1, x1, n) && SameOrApart(y0, y1, n);
}

// The stereo loop four samples at a time, each lane doing Stereo's
// sample body; answers the samples done. In place the inputs just read are
// the outputs' old values (the lines are the engine's own memory, never a
// host buffer), so they are not read twice: with the 8 vector registers of
// i686 every load counts.
template <bool kLinked, bool kInPlace>
__attribute__((always_inline)) inline int32_t
StereoFourBody(int32_t chunk, const float* x0, const float* x1, float* y0, float* y1, float* w1,
               float* w2, const float* r1, const float* r2, const Gains& k) {
    const __m128 f1 = _mm_set1_ps(k.feedback1);
    const __m128 f2 = _mm_set1_ps(k.feedback2);
    const __m128 g1 = _mm_set1_ps(k.gain1);
    const __m128 g2 = _mm_set1_ps(k.gain2);
    int32_t i = 0;
    for (; i + 4 <= chunk; i += 4) {
        const __m128 d1 = _mm_loadu_ps(r1 + i);
        const __m128 d2 = _mm_loadu_ps(r2 + i);
        const __m128 raw0 = _mm_loadu_ps(kInPlace ? y0 + i : x0 + i);
        const __m128 raw1 = _mm_loadu_ps(kInPlace ? y1 + i : x1 + i);
        if constexpr (kLinked) {
            _mm_storeu_ps(w1 + i, _mm_add_ps(_mm_mul_ps(d1, f1), FiniteOrZeroFour(raw0)));
            _mm_storeu_ps(w2 + i, _mm_add_ps(_mm_mul_ps(d2, f2), FiniteOrZeroFour(raw1)));
            _mm_storeu_ps(y0 + i,
                          _mm_add_ps(kInPlace ? raw0 : _mm_loadu_ps(y0 + i), _mm_mul_ps(d1, g1)));
            _mm_storeu_ps(y1 + i,
                          _mm_add_ps(kInPlace ? raw1 : _mm_loadu_ps(y1 + i), _mm_mul_ps(d2, g2)));
        } else {
            const __m128 s0 = FiniteOrZeroFour(raw0);
            const __m128 s1 = FiniteOrZeroFour(raw1);
            _mm_storeu_ps(y1 + i,
                          _mm_add_ps(kInPlace ? raw1 : _mm_loadu_ps(y1 + i), _mm_mul_ps(d2, g2)));
            _mm_storeu_ps(y0 + i,
                          _mm_add_ps(kInPlace ? raw0 : _mm_loadu_ps(y0 + i), _mm_mul_ps(d1, g1)));
            const __m128 toLeft = _mm_set1_ps(k.crossToLeft);
            const __m128 toRight = _mm_set1_ps(k.crossToRight);
            const __m128 v1 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d1, f1), s0),
                                         _mm_mul_ps(_mm_mul_ps(d2, toLeft), f1));
            const __m128 v2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d2, f2), s1),
                                         _mm_mul_ps(_mm_mul_ps(d1, toRight), f2));
            _mm_storeu_ps(w1 + i, HeldInLineFour(v1, kLineLimit));
            _mm_storeu_ps(w2 + i, HeldInLineFour(v2, kLineLimit));
        }
    }
    return i;
}

__attribute__((always_inline)) inline int32_t MonoFourBody(int32_t chunk, const float* x0,
                                                           float* y0, float* w1, const float* r1,
                                                           float feedback, float gain) {
    const __m128 f1 = _mm_set1_ps(feedback);
    const __m128 g1 = _mm_set1_ps(gain);
    int32_t i = 0;
    for (; i + 4 <= chunk; i += 4) {
        const __m128 d = _mm_loadu_ps(r1 + i);
        _mm_storeu_ps(w1 + i,
                      _mm_add_ps(_mm_mul_ps(d, f1), FiniteOrZeroFour(_mm_loadu_ps(x0 + i))));
        _mm_storeu_ps(y0 + i, _mm_add_ps(_mm_loadu_ps(y0 + i), _mm_mul_ps(d, g1)));
    }
    return i;
}

// VEX twins of the two loops in the i686 build (ProcessorFeatures.h).
#if defined(CORVANDEL_VEX_TWINS)
template <bool kLinked, bool kInPlace>
CORVANDEL_VEX_TWIN int32_t StereoFourVex(int32_t chunk, const float* x0, const float* x1, float* y0,
                                         float* y1, float* w1, float* w2, const float* r1,
                                         const float* r2, const Gains& k) {
    return StereoFourBody<kLinked, kInPlace>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
}
CORVANDEL_VEX_TWIN int32_t MonoFourVex(int32_t chunk, const float* x0, float* y0, float* w1,
                                       const float* r1, float feedback, float gain) {
    return MonoFourBody(chunk, x0, y0, w1, r1, feedback, gain);
}
#endif

template <bool kLinked, bool kInPlace>
int32_t StereoFour(int32_t chunk, const float* x0, const float* x1, float* y0, float* y1, float* w1,
                   float* w2, const float* r1, const float* r2, const Gains& k) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return StereoFourVex<kLinked, kInPlace>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
#endif
    return StereoFourBody<kLinked, kInPlace>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
}

int32_t MonoFour(int32_t chunk, const float* x0, float* y0, float* w1, const float* r1,
                 float feedback, float gain) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return MonoFourVex(chunk, x0, y0, w1, r1, feedback, gain);
#endif
    return MonoFourBody(chunk, x0, y0, w1, r1, feedback, gain);
}

}   // namespace
#endif

void Mono(Lines& lines, int32_t n, const float* in0, float* out0, const Gains& g) {
    const float feedback1 = g.feedback1;
    const float gain1 = g.gain1;
    for (int32_t done = 0; done < n;) {
        const int32_t chunk = lines.Chunk(n - done, 1);
        const float* x0 = in0 + done;
        float* y0 = out0 + done;
        float* w1 = lines.Write(0);
        const float* r1 = lines.Read(0, kTap1);
        int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
        if (GroupsFit(lines.WriteAhead(kTap1)) && SameOrApart(y0, x0, chunk))
            i = MonoFour(chunk, x0, y0, w1, r1, feedback1, gain1);
#endif
        for (; i < chunk; ++i) {
            const float d = r1[i];
            w1[i] = d * feedback1 + FiniteOrZero(x0[i]);
            y0[i] = y0[i] + d * gain1;
        }
        lines.Advance(chunk);
        done += chunk;
    }
}

namespace {

// Linked and unlinked share this loop; the sample arithmetic stays two
// bodies. Written as one cross-feed matrix, the linked lines would take
// (d2 x 0) x feedback1 as well: that turns a line sample of -0 into +0. And
// only the unlinked lines are held within +-kLineLimit, since only their loop
// gain reaches 2 in range; holding the linked ones would clip a feedback
// above 1 that a host sets. Unlinked, channel 1's output is written first, so
// one buffer handed for both outputs keeps the value it always had.
template <bool kLinked>
void StereoLoop(Lines& lines, int32_t n, const float* in0, const float* in1, float* out0,
                float* out1, const Gains& g) {
    const float feedback1 = g.feedback1, feedback2 = g.feedback2;
    const float gain1 = g.gain1, gain2 = g.gain2;
    const float crossToLeft = g.crossToLeft, crossToRight = g.crossToRight;
    constexpr int32_t kTapOfLine2 = kLinked ? kTap1 : kTap2;   // linked, both repeat after Delay 1
    for (int32_t done = 0; done < n;) {
        const int32_t chunk = lines.Chunk(n - done);
        const float* x0 = in0 + done;
        const float* x1 = in1 + done;
        float* y0 = out0 + done;
        float* y1 = out1 + done;
        float* w1 = lines.Write(0);
        float* w2 = lines.Write(1);
        const float* r1 = lines.Read(0, kTap1);
        const float* r2 = lines.Read(1, kTapOfLine2);
        int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
        if (GroupsFit(lines.WriteAhead(kTap1)) && GroupsFit(lines.WriteAhead(kTapOfLine2)) &&
            Apart(x0, x1, y0, y1, chunk)) {
            if (y0 == x0 && y1 == x1 && y0 != y1)
                i = StereoFour<kLinked, true>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, g);
            else
                i = StereoFour<kLinked, false>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, g);
        }
#endif
        for (; i < chunk; ++i) {
            const float d1 = r1[i];
            const float d2 = r2[i];
            // Inputs first: with in-place blocks the output writes below replace them.
            const float s0 = FiniteOrZero(x0[i]);
            const float s1 = FiniteOrZero(x1[i]);
            if constexpr (kLinked) {
                w1[i] = d1 * feedback1 + s0;
                w2[i] = d2 * feedback2 + s1;
                y0[i] += d1 * gain1;
                y1[i] += d2 * gain2;
            } else {
                y1[i] += d2 * gain2;
                y0[i] += d1 * gain1;
                // The cross feed adds to the own feedback: a loop gain up to 2 in range.
                w1[i] = HeldInLine((d1 * feedback1 + s0) + (d2 * crossToLeft) * feedback1);
                w2[i] = HeldInLine((d2 * feedback2 + s1) + (d1 * crossToRight) * feedback2);
            }
        }
        lines.Advance(chunk);
        done += chunk;
    }
}

}   // namespace

void Stereo(Lines& lines, bool linked, int32_t n, const float* in0, const float* in1, float* out0,
            float* out1, const Gains& g) {
    if (linked)
        StereoLoop<true>(lines, n, in0, in1, out0, out1, g);
    else
        StereoLoop<false>(lines, n, in0, in1, out0, out1, g);
}

}   // namespace echo_loop
