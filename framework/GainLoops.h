// GainLoops: the loops of the gain-only engines, a block at a time in the
// widest form the processor has (eight lanes with AVX, four with SSE2, one).
// Each lane does the one-sample loop's operations: a product, and for the
// mix its sum, with no fused multiply-add, so every width gives the same
// bits. Each output buffer must be one of its inputs or lie apart from them.
#pragma once

#include <cstdint>

namespace gain_loops {

// y[i] = g * x[i]; adding: y[i] = y[i] + g * x[i].
void Scale(float* y, const float* x, int32_t n, float g, bool adding);
// y[i] = g0 * x0[i] + g1 * x1[i]; adding: y[i] = y[i] + (g0 * x0[i] + g1 * x1[i]).
void Mix(float* y, const float* x0, const float* x1, int32_t n, float g0, float g1, bool adding);

// Tests pick the width: 1, 4 or 8 lanes (answered when this build and
// processor have it, else 0 and nothing changes); 0 goes back to the widest.
int32_t SetLanesForTesting(int32_t lanes);

}   // namespace gain_loops
