// Input samples on their way into state that outlives the block (feedback
// lines, filter histories): a NaN or an infinity stays there for ever and
// poisons every later output, so it enters as 0. Finite samples pass as they
// are, bit for bit.
#pragma once

#include <cmath>

inline float FiniteOrZero(float sample) { return std::isfinite(sample) ? sample : 0.0f; }
