// Loops that run four samples at a time (SSE2, on both builds) doing in each
// lane exactly the float operations of the one-sample loop, in the same
// order: the output is the same bit for bit. They may only run where the
// samples of a block do not depend on each other and where every output
// buffer is either one of the inputs or lies apart from all of them; a host
// that hands over overlapping buffers gets the one-sample loop.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define CORVANDEL_SAMPLE_VECTORS 1
#endif

// True when `a` and `b`, `n` samples each, are the same buffer or do not overlap.
inline bool SameOrApart(const float* a, const float* b, int32_t n) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(n > 0 ? n : 0) * sizeof(float);
    return x == y || x + bytes <= y || y + bytes <= x;
}

// True when `a` and `b`, `n` samples each, do not overlap at all.
inline bool Disjoint(const float* a, const float* b, int32_t n) {
    return a != b && SameOrApart(a, b, n);
}

#if defined(CORVANDEL_SAMPLE_VECTORS)
// FiniteOrZero for four samples: NaN and infinities become +0, every other
// sample passes bit for bit.
inline __m128 FiniteOrZeroFour(__m128 x) {
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i bits = _mm_castps_si128(x);
    const __m128i nonFinite = _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
    return _mm_andnot_ps(_mm_castsi128_ps(nonFinite), x);
}

// HeldInLine (FiniteSample.h) for four samples, lane for lane the same.
inline __m128 HeldInLineFour(__m128 x, float limit) {
    const __m128 number = _mm_and_ps(_mm_cmpord_ps(x, x), x);
    return _mm_min_ps(_mm_max_ps(number, _mm_set1_ps(-limit)), _mm_set1_ps(limit));
}
#endif
