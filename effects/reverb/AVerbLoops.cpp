#include "effects/reverb/AVerbLoops.h"

#include "framework/FiniteSample.h"
#include "framework/LaneDispatch.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace averb_loops {
namespace {

// The definition, from sample `from` to the chunk's end.
template <bool kAdding, bool kStereo>
void RenderOne(const Chunk& c, const Gains& g, int32_t from) {
    for (int32_t i = from; i < c.count; ++i) {
        // A non-finite sample would stay in the lines for ever: it enters as 0.
        const float x = FiniteOrZero(c.in[i]);
        const float e0 = c.tap[0][i] * g.tap[0];
        const float e1 = c.tap[1][i] * g.tap[1];
        const float e2 = c.tap[2][i] * g.tap[2];
        const float e3 = c.tap[3][i] * g.tap[3];
        const float e4 = c.tap[4][i] * g.tap[4];
        c.erWrite[i] = x;
        const float s = x * g.direct + (e0 + e2 + e1 + e3 + e4);
        float comb[kCombs];
        for (int32_t k = 0; k < kCombs; ++k) {
            comb[k] = c.combRead[k][i];
            c.combWrite[k][i] = comb[k] * g.feedback + s;
        }
        const float y = s * g.erOut;
        const float zL = c.outL[i] + y + comb[0] * g.out + comb[1] * g.out;
        c.outL[i] = kAdding ? c.outL[i] + zL : zL;
        if (kStereo) {
            const float zR = c.outR[i] + y + comb[2] * g.out + comb[3] * g.out;
            c.outR[i] = kAdding ? c.outR[i] + zR : zR;
        }
    }
}

// Lane j of each vector holds sample i + j (GCC's vector types: every
// operator acts lane by lane, a scalar operand stands in each lane). An
// output is loaded after the stores before it, so buffers that are one
// another's equal read what the one-sample loop reads. Vectors pass by
// reference only: the eight-lane form is built into AVX functions alone.
template <int32_t kLanes>
struct Lanes {
    typedef float Samples __attribute__((vector_size(kLanes * sizeof(float))));
    typedef int32_t Bits __attribute__((vector_size(kLanes * sizeof(float))));
};

template <class V>
inline __attribute__((always_inline)) void Load(V& v, const float* p) {
    std::memcpy(&v, p, sizeof v);
}
template <class V>
inline __attribute__((always_inline)) void Store(float* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// A gain in every lane, as one broadcast load: built from a scalar held in
// a register, every gain took two shuffles on every chunk.
template <class V>
inline __attribute__((always_inline)) void Splat(V& v, const float& gain) {
    for (size_t k = 0; k < sizeof v / sizeof gain; ++k)
        v[k] = gain;
}

// The early line is written this far ahead of the taps where the first tap
// reads within kShortTap samples behind the write.
constexpr ptrdiff_t kAhead = 32;
constexpr ptrdiff_t kShortTap = 40;

// FiniteOrZero lane by lane: x - x is 0 for every finite x and NaN for
// infinities and NaN, which alone is not its own equal; no constant, which
// would need a register.
template <class V, class Bits>
inline __attribute__((always_inline)) void FiniteOrZeroLanes(V& x) {
    const V zeroOrNaN = x - x;
    const Bits finite = zeroOrNaN == zeroOrNaN;
    Bits bits;
    std::memcpy(&bits, &x, sizeof bits);
    bits &= finite;
    std::memcpy(&x, &bits, sizeof x);
}

// A lane group of the input, as it enters, into the early line.
template <class V, class Bits>
inline __attribute__((always_inline)) void WriteEarly(float* er, const float* in) {
    V x;
    Load(x, in);
    FiniteOrZeroLanes<V, Bits>(x);
    Store(er, x);
}

// How far ahead of the taps the early line is written: kAhead, but less
// for a tap that reads ahead of the write (a delay of nearly a line), so
// that it still reads the old samples; -1 where even a lane group is too
// far, which only the one-sample loop gets right.
template <int32_t kLanes>
ptrdiff_t EarlyAhead(const Chunk& c) {
    ptrdiff_t ahead = kAhead;
    for (const float* tap : c.tap) {
        const auto distance = static_cast<intptr_t>(reinterpret_cast<uintptr_t>(tap) -
                                                    reinterpret_cast<uintptr_t>(c.erWrite)) /
                              static_cast<intptr_t>(sizeof(float));
        if (distance > 0 && distance < ahead + kLanes)
            ahead = distance - distance % kLanes - kLanes;
    }
    return ahead;
}

// Answers where the one-sample loop takes over. The pointers start at the
// end of the lane groups and one index counts up to 0, so the loop holds no
// end in a register; in kOneBlock, every comb line lies kCombStride past the
// one before and the four writes go through one pointer. In kWriteAhead the
// early line is written kAhead samples before the taps read it: a tap a few
// lane groups behind the write would otherwise load what stores still in
// flight wrote, straddling two of them, which no store forwards, and every
// group would wait for the one before to retire (twice the time a group takes).
template <int32_t kLanes, bool kAdding, bool kStereo, bool kOneBlock, bool kWriteAhead>
inline __attribute__((always_inline)) int32_t RenderLanes(const Chunk& c, const Gains& g) {
    using V = typename Lanes<kLanes>::Samples;
    using Bits = typename Lanes<kLanes>::Bits;
    const int32_t groups = c.count - c.count % kLanes;
    const ptrdiff_t ahead = kWriteAhead ? EarlyAhead<kLanes>(c) : 0;
    if (ahead < 0)
        return 0;
    // Locals, so that the stores below are not taken to move the pointers or gains.
    const float* const in = c.in + groups;
    float* const outL = c.outL + groups;
    float* const outR = kStereo ? c.outR + groups : nullptr;
    float* const er = c.erWrite + groups;
    const float *const t0 = c.tap[0] + groups, *const t1 = c.tap[1] + groups,
                       *const t2 = c.tap[2] + groups, *const t3 = c.tap[3] + groups,
                       *const t4 = c.tap[4] + groups;
    const float *const r0 = c.combRead[0] + groups, *const r1 = c.combRead[1] + groups,
                       *const r2 = c.combRead[2] + groups, *const r3 = c.combRead[3] + groups;
    float* const w0 = c.combWrite[0] + groups;
    float* const w1 = kOneBlock ? w0 + kCombStride : c.combWrite[1] + groups;
    float* const w2 = kOneBlock ? w0 + 2 * kCombStride : c.combWrite[2] + groups;
    float* const w3 = kOneBlock ? w0 + 3 * kCombStride : c.combWrite[3] + groups;
    V g0, g1, g2, g3, g4, feedback, out, direct, erOut;
    Splat(g0, g.tap[0]);
    Splat(g1, g.tap[1]);
    Splat(g2, g.tap[2]);
    Splat(g3, g.tap[3]);
    Splat(g4, g.tap[4]);
    Splat(feedback, g.feedback);
    Splat(out, g.out);
    Splat(direct, g.direct);
    Splat(erOut, g.erOut);
    if (kWriteAhead)
        for (ptrdiff_t i = -ptrdiff_t{groups}; i < ahead - groups && i < 0; i += kLanes)
            WriteEarly<V, Bits>(er + i, in + i);
    for (ptrdiff_t i = -ptrdiff_t{groups}; i < 0; i += kLanes) {
        V x, a0, a1, a2, a3, a4;
        if (kWriteAhead) {
            if (i + ahead < 0)
                WriteEarly<V, Bits>(er + i + ahead, in + i + ahead);
            Load(x, er + i);
        } else {
            Load(x, in + i);
            FiniteOrZeroLanes<V, Bits>(x);
        }
        // e0 + e2 + e1 + e3 + e4, each product taken as the sum needs it, so
        // that fewer vectors are live at once.
        Load(a0, t0 + i);
        Load(a2, t2 + i);
        V taps = a0 * g0 + a2 * g2;
        Load(a1, t1 + i);
        taps = taps + a1 * g1;
        Load(a3, t3 + i);
        taps = taps + a3 * g3;
        Load(a4, t4 + i);
        taps = taps + a4 * g4;
        if (!kWriteAhead)
            Store(er + i, x);
        const V s = x * direct + taps;
        const V y = s * erOut;
        // One side at a time, so that fewer vectors are live at once.
        V c0, c1, dryL;
        Load(c0, r0 + i);
        Store(w0 + i, c0 * feedback + s);
        Load(c1, r1 + i);
        Store(w1 + i, c1 * feedback + s);
        Load(dryL, outL + i);
        const V zL = dryL + y + c0 * out + c1 * out;
        Store(outL + i, kAdding ? dryL + zL : zL);
        V c2, c3;
        Load(c2, r2 + i);
        Store(w2 + i, c2 * feedback + s);
        Load(c3, r3 + i);
        Store(w3 + i, c3 * feedback + s);
        if (kStereo) {
            V dryR;
            Load(dryR, outR + i);
            const V zR = dryR + y + c2 * out + c3 * out;
            Store(outR + i, kAdding ? dryR + zR : zR);
        }
    }
    return groups;
}

// Whether the comb lines lie kCombStride apart, as the Reverb's bank has them.
bool OneBlock(const Chunk& c) {
    const auto first = reinterpret_cast<uintptr_t>(c.combWrite[0]);
    for (int32_t k = 1; k < kCombs; ++k)
        if (reinterpret_cast<uintptr_t>(c.combWrite[k]) - first !=
            static_cast<uintptr_t>(k) * kCombStride * sizeof(float))
            return false;
    return true;
}

// Whether the first tap, the Reverb's shortest, reads so close behind the
// write that the early line is best written ahead (above kShortTap the other
// form is a few per cent quicker; either form gives the same samples).
bool ShortTap(const Chunk& c) {
    const auto behind =
        reinterpret_cast<uintptr_t>(c.erWrite) - reinterpret_cast<uintptr_t>(c.tap[0]);
    return behind - 1 < static_cast<uintptr_t>(kShortTap * sizeof(float)) - 1;
}

template <bool kAdding, bool kStereo>
void RenderFour(const Chunk& c, const Gains& g, Layout layout) {
    const int32_t done =
        layout == Layout::kApart      ? RenderLanes<4, kAdding, kStereo, false, false>(c, g)
        : layout == Layout::kOneBlock ? RenderLanes<4, kAdding, kStereo, true, false>(c, g)
                                      : RenderLanes<4, kAdding, kStereo, true, true>(c, g);
    if (done < c.count)
        RenderOne<kAdding, kStereo>(c, g, done);
}

#if defined(CORVANDEL_AVX_LOOPS)
template <bool kAdding, bool kStereo>
__attribute__((target("avx"))) void RenderEight(const Chunk& c, const Gains& g, Layout layout) {
    const int32_t done =
        layout == Layout::kApart      ? RenderLanes<8, kAdding, kStereo, false, false>(c, g)
        : layout == Layout::kOneBlock ? RenderLanes<8, kAdding, kStereo, true, false>(c, g)
                                      : RenderLanes<8, kAdding, kStereo, true, true>(c, g);
    // The compiler does not clear the wide registers before a tail call:
    // without this, every SSE instruction after it (the rest of the chunk,
    // the host's own code) would wait on their upper halves.
    _mm256_zeroupper();
    if (done < c.count)
        RenderOne<kAdding, kStereo>(c, g, done);
}
#endif

using RenderFn = void (*)(const Chunk&, const Gains&, Layout);

template <bool kAdding, bool kStereo>
void RenderOneAll(const Chunk& c, const Gains& g, Layout) {
    RenderOne<kAdding, kStereo>(c, g, 0);
}

struct Width {
    RenderFn render[2][2];   // [adding][stereo]
};

constexpr Width kOne{{{&RenderOneAll<false, false>, &RenderOneAll<false, true>},
                      {&RenderOneAll<true, false>, &RenderOneAll<true, true>}}};
constexpr Width kFour{{{&RenderFour<false, false>, &RenderFour<false, true>},
                       {&RenderFour<true, false>, &RenderFour<true, true>}}};
#if defined(CORVANDEL_AVX_LOOPS)
constexpr Width kEight{{{&RenderEight<false, false>, &RenderEight<false, true>},
                        {&RenderEight<true, false>, &RenderEight<true, true>}}};
constexpr const Width* kEightOrNull = &kEight;
#else
constexpr const Width* kEightOrNull = nullptr;
#endif

LaneDispatch<Width> loops(&kOne, &kFour, kEightOrNull);

// Equal, or at least `samples` apart.
bool Apart(const void* a, const void* b, int32_t samples) {
    if (a == nullptr || b == nullptr || a == b)
        return true;
    const auto distance =
        static_cast<intptr_t>(reinterpret_cast<uintptr_t>(a) - reinterpret_cast<uintptr_t>(b));
    return std::llabs(distance) >= static_cast<intptr_t>(samples * sizeof(float));
}

}   // namespace

Layout LayoutOf(const Chunk& lines) {
    return !OneBlock(lines)  ? Layout::kApart
           : ShortTap(lines) ? Layout::kOneBlockShortTap
                             : Layout::kOneBlock;
}

void Render(const Chunk& chunk, const Gains& gains, bool adding) {
    Render(chunk, gains, adding, LayoutOf(chunk));
}

void Render(const Chunk& chunk, const Gains& gains, bool adding, Layout layout) {
    if (chunk.count <= 0)
        return;
    const Width* chosen = &loops.Current();
    // No lane group reads what the same group writes, and the input is read
    // kAhead samples before the outputs are written.
    constexpr int32_t kInToOut = kMinDelaySamples + kAhead;
    if (!Apart(chunk.in, chunk.outL, kInToOut) || !Apart(chunk.in, chunk.outR, kInToOut) ||
        !Apart(chunk.outL, chunk.outR, kMinDelaySamples))
        chosen = &kOne;
    chosen->render[adding ? 1 : 0][chunk.outR != nullptr ? 1 : 0](chunk, gains, layout);
}

int32_t SetLanesForTesting(int32_t lanes) { return loops.SelectForTesting(lanes); }

}   // namespace averb_loops
