/*
 * Multiplies blocks of samples by gains, or mixes two blocks, through loops of one, four or eight
 * lanes. Scale and Mix take the current width's function table from the shared dispatch object and
 * index it by whether the result is added to the output. The wide loops share one shape: single
 * samples up to an aligned output address, whole vectors, then single samples for the rest.
 */
#include "framework/GainLoops.h"

#include "framework/LaneDispatch.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gain_loops {
namespace {

// kAdding is a compile-time constant in each instance, so the test inside the loop need not cost a
// branch per sample.
template <bool kAdding>
void ScaleOne(float* y, const float* x, int32_t n, float g) {
    for (int32_t i = 0; i < n; ++i) {
        if (kAdding)
            y[i] += g * x[i];
        else
            y[i] = g * x[i];
    }
}

template <bool kAdding>
void MixOne(float* y, const float* x0, const float* x1, int32_t n, float g0, float g1) {
    for (int32_t i = 0; i < n; ++i) {
        if (kAdding)
            y[i] += g0 * x0[i] + g1 * x1[i];
        else
            y[i] = g0 * x0[i] + g1 * x1[i];
    }
}

// Samples before `y` reaches a multiple of `bytes`: they run one at a time,
// so that the wide stores after them never straddle two cache lines (hosts
// hand over buffers aligned to 8 or 16 bytes, and a straddling store costs
// about two). An output that is not float-aligned gets no head.
inline int32_t Head(const float* y, int32_t n, uintptr_t bytes) {
    const uintptr_t offset = reinterpret_cast<uintptr_t>(y) & (bytes - 1);
    if (offset == 0 || offset % sizeof(float) != 0)
        return 0;
    // With y 8 bytes past a 32-byte boundary this gives (32 - 8) / 4 = 6 samples. A block shorter
    // than that runs wholly in the one-sample loop.
    const auto head = static_cast<int32_t>((bytes - offset) / sizeof(float));
    return head < n ? head : n;
}

#if defined(__SSE2__)
template <bool kAdding>
void ScaleFour(float* y, const float* x, int32_t n, float g) {
    const __m128 gains = _mm_set1_ps(g);
    int32_t i = Head(y, n, 16);
    ScaleOne<kAdding>(y, x, i, g);
    for (; i + 8 <= n; i += 8) {
        const __m128 a = _mm_mul_ps(gains, _mm_loadu_ps(x + i));
        const __m128 b = _mm_mul_ps(gains, _mm_loadu_ps(x + i + 4));
        // The unaligned forms are needed: the head aligns y alone, x may sit at another offset,
        // and a y that is not float-aligned gets no head.
        _mm_storeu_ps(y + i, kAdding ? _mm_add_ps(_mm_loadu_ps(y + i), a) : a);
        _mm_storeu_ps(y + i + 4, kAdding ? _mm_add_ps(_mm_loadu_ps(y + i + 4), b) : b);
    }
    ScaleOne<kAdding>(y + i, x + i, n - i, g);
}

template <bool kAdding>
void MixFour(float* y, const float* x0, const float* x1, int32_t n, float g0, float g1) {
    const __m128 a = _mm_set1_ps(g0);
    const __m128 b = _mm_set1_ps(g1);
    int32_t i = Head(y, n, 16);
    MixOne<kAdding>(y, x0, x1, i, g0, g1);
    for (; i + 4 <= n; i += 4) {
        // The two products are summed before y is added, the same grouping as in MixOne. Adding
        // them to y one after the other would round differently and break the equality between
        // widths.
        const __m128 v =
            _mm_add_ps(_mm_mul_ps(a, _mm_loadu_ps(x0 + i)), _mm_mul_ps(b, _mm_loadu_ps(x1 + i)));
        _mm_storeu_ps(y + i, kAdding ? _mm_add_ps(_mm_loadu_ps(y + i), v) : v);
    }
    MixOne<kAdding>(y + i, x0 + i, x1 + i, n - i, g0, g1);
}
#endif

#if defined(CORVANDEL_AVX_LOOPS)
// Unaligned 256-bit loads and stores.
__attribute__((target("avx"))) inline __m256 Load(const float* p) { return _mm256_loadu_ps(p); }
__attribute__((target("avx"))) inline void Store(float* p, __m256 v) { _mm256_storeu_ps(p, v); }

// The target attribute lets this function use AVX while the rest of the file keeps the build's
// baseline, so it may run only on a processor that has AVX.
template <bool kAdding>
__attribute__((target("avx"))) void ScaleEight(float* y, const float* x, int32_t n, float g) {
    const __m256 gains = _mm256_set1_ps(g);
    int32_t i = Head(y, n, 32);
    ScaleOne<kAdding>(y, x, i, g);
    // With n = 100 and a head of 6, five turns bring i to 86 and the last 14 samples go to
    // ScaleOne.
    for (; i + 16 <= n; i += 16) {
        const __m256 a = _mm256_mul_ps(gains, Load(x + i));
        const __m256 b = _mm256_mul_ps(gains, Load(x + i + 8));
        Store(y + i, kAdding ? _mm256_add_ps(Load(y + i), a) : a);
        Store(y + i + 8, kAdding ? _mm256_add_ps(Load(y + i + 8), b) : b);
    }
    ScaleOne<kAdding>(y + i, x + i, n - i, g);
}

template <bool kAdding>
__attribute__((target("avx"))) void MixEight(float* y, const float* x0, const float* x1, int32_t n,
                                             float g0, float g1) {
    const __m256 a = _mm256_set1_ps(g0);
    const __m256 b = _mm256_set1_ps(g1);
    int32_t i = Head(y, n, 32);
    MixOne<kAdding>(y, x0, x1, i, g0, g1);
    for (; i + 8 <= n; i += 8) {
        const __m256 v =
            _mm256_add_ps(_mm256_mul_ps(a, Load(x0 + i)), _mm256_mul_ps(b, Load(x1 + i)));
        Store(y + i, kAdding ? _mm256_add_ps(Load(y + i), v) : v);
    }
    MixOne<kAdding>(y + i, x0 + i, x1 + i, n - i, g0, g1);
}
#endif

// One width's loops. In both arrays, entry 0 overwrites the output and entry 1 adds to it; Scale
// and Mix rely on that order.
struct Width {
    void (*scale[2])(float*, const float*, int32_t, float);
    void (*mix[2])(float*, const float*, const float*, int32_t, float, float);
};

constexpr Width kOne{{&ScaleOne<false>, &ScaleOne<true>}, {&MixOne<false>, &MixOne<true>}};
#if defined(__SSE2__)
constexpr Width kFour{{&ScaleFour<false>, &ScaleFour<true>}, {&MixFour<false>, &MixFour<true>}};
constexpr const Width* kFourOrNull = &kFour;
#else
// Null stands for a width this build does not contain.
constexpr const Width* kFourOrNull = nullptr;
#endif
#if defined(CORVANDEL_AVX_LOOPS)
constexpr Width kEight{{&ScaleEight<false>, &ScaleEight<true>},
                       {&MixEight<false>, &MixEight<true>}};
constexpr const Width* kEightOrNull = &kEight;
#else
constexpr const Width* kEightOrNull = nullptr;
#endif

// One object serves every caller of Scale and Mix, so a width picked through SetLanesForTesting
// applies to all of them.
LaneDispatch<Width> loops(&kOne, kFourOrNull, kEightOrNull);

}   // namespace

// With n at zero or below no pointer is read, so the buffers may then be null.
void Scale(float* y, const float* x, int32_t n, float g, bool adding) {
    if (n > 0)
        loops.Current().scale[adding ? 1 : 0](y, x, n, g);
}

void Mix(float* y, const float* x0, const float* x1, int32_t n, float g0, float g1, bool adding) {
    if (n > 0)
        loops.Current().mix[adding ? 1 : 0](y, x0, x1, n, g0, g1);
}

int32_t SetLanesForTesting(int32_t lanes) { return loops.SelectForTesting(lanes); }

}   // namespace gain_loops
