// SineLfoPair: two SineLfo side by side, one SSE2 lane each: per lane the
// product and difference of SineLfo::Step, so the values are the ones each
// gives alone, with two registers for the pair's state instead of four.
// SineLfoLane: one SineLfo in the low lane, the same way. Its state moves
// between registers as whole vectors: a scalar double copy of the VEX
// encoding is a blend that costs the recurrence's chain a cycle per step.
// Without SSE2 both hold their oscillators as they are. A block builds them
// from its oscillators, steps them per sample and stores them back.
#pragma once

#include "effects/lfo/SineLfo.h"
#include "framework/SampleVectors.h"

#include <cstdint>

class SineLfoPair {
public:
#if defined(CORVANDEL_SAMPLE_VECTORS)
    SineLfoPair(const SineLfo& a, const SineLfo& b)
        : y1(_mm_set_pd(b.y1, a.y1)), y2(_mm_set_pd(b.y2, a.y2)),
          coefficient(_mm_set_pd(b.coefficient, a.coefficient)) {}

    // static_cast<int32_t>(Step() x scale) of each oscillator.
    void Step(double scale, int32_t& offsetA, int32_t& offsetB) {
        const __m128d y = _mm_sub_pd(_mm_mul_pd(coefficient, y1), y2);
        y2 = y1;
        y1 = y;
        const __m128i offsets = _mm_cvttpd_epi32(_mm_mul_pd(y, _mm_set1_pd(scale)));
        offsetA = _mm_cvtsi128_si32(offsets);
        offsetB = _mm_cvtsi128_si32(_mm_shuffle_epi32(offsets, 1));
    }

    // The state back into the oscillators; their phase offsets stay.
    void Store(SineLfo& a, SineLfo& b) const {
        _mm_storel_pd(&a.y1, y1);
        _mm_storeh_pd(&b.y1, y1);
        _mm_storel_pd(&a.y2, y2);
        _mm_storeh_pd(&b.y2, y2);
    }

private:
    __m128d y1;
    __m128d y2;
    __m128d coefficient;
#else
    SineLfoPair(const SineLfo& a, const SineLfo& b) : first(a), second(b) {}

    void Step(double scale, int32_t& offsetA, int32_t& offsetB) {
        offsetA = static_cast<int32_t>(first.Step() * scale);
        offsetB = static_cast<int32_t>(second.Step() * scale);
    }

    void Store(SineLfo& a, SineLfo& b) const {
        a = first;
        b = second;
    }

private:
    SineLfo first;
    SineLfo second;
#endif
};

class SineLfoLane {
public:
#if defined(CORVANDEL_SAMPLE_VECTORS)
    explicit SineLfoLane(const SineLfo& a)
        : y1(_mm_set_sd(a.y1)), y2(_mm_set_sd(a.y2)), coefficient(_mm_set_sd(a.coefficient)) {}

    // static_cast<int32_t>(Step() x scale) of the oscillator.
    int32_t Step(double scale) {
        const __m128d y = _mm_sub_sd(_mm_mul_sd(coefficient, y1), y2);
        y2 = y1;
        y1 = y;
        return _mm_cvttsd_si32(_mm_mul_sd(y, _mm_set_sd(scale)));
    }

    // The state back into the oscillator; its phase offset stays.
    void Store(SineLfo& a) const {
        _mm_store_sd(&a.y1, y1);
        _mm_store_sd(&a.y2, y2);
    }

private:
    __m128d y1;
    __m128d y2;
    __m128d coefficient;
#else
    explicit SineLfoLane(const SineLfo& a) : lfo(a) {}

    int32_t Step(double scale) { return static_cast<int32_t>(lfo.Step() * scale); }

    void Store(SineLfo& a) const { a = lfo; }

private:
    SineLfo lfo;
#endif
};
