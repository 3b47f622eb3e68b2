// Input samples on their way into state that outlives the block (feedback
// lines, filter histories): a NaN or an infinity stays there for ever and
// poisons every later output, so it enters as 0. Finite samples pass as they
// are, bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

inline float FiniteOrZero(float sample) { return std::isfinite(sample) ? sample : 0.0f; }

// A feedback loop whose gain can exceed 1 within its parameter ranges (the
// Echo's cross feed) grows towards infinity, and an infinite sample becomes NaN
// in the next sum: the line would be lost for good. Its samples are held
// within +-kLineLimit, a quarter of the float range, so that the sum of a few
// of them still is a number; a NaN is held as 0. Every sample below the limit
// passes bit for bit. Written with the comparisons of SSE's max and min, so
// that four-sample loops give the same result.
constexpr float kLineLimit = 8.5e37f;

inline float HeldInLine(float sample) {
    const float number = sample == sample ? sample : 0.0f;
    const float above = number > -kLineLimit ? number : -kLineLimit;
    return above < kLineLimit ? above : kLineLimit;
}

// Whether every sample of a run is a finite number.
bool AllFinite(const float* samples, size_t count);
// The same for the `count` samples written last before `writePos` in a ring of
// `lineLength` (the whole line when count reaches it).
bool FiniteBehind(const float* line, int32_t lineLength, int32_t writePos, int32_t count);
