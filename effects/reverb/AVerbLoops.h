// AVerbLoops: the Reverb's per-sample loop over one chunk of plain pointers
// (no position wraps inside), in the widest form the processor has: four
// samples side by side with SSE2, eight with AVX, else one. Each lane does
// the one-sample loop's operations in its order, with no fused multiply-add,
// so every width gives the same bits.
//
// A lane group reads the taps and combs for several consecutive samples at
// once: every delay must be at least 8 samples (the Reverb's shortest is 13).
// The outputs must each be the other's equal or lie at least 8 samples from
// it, and the input be an output's equal or lie 40 samples from it (the
// input is read ahead); closer ones run one sample at a time.
#pragma once

#include <cstdint>

namespace averb_loops {

constexpr int32_t kTaps = 5;
constexpr int32_t kCombs = 4;
constexpr int32_t kMinDelaySamples = 8;
// The Reverb's comb lines, in one block: line k starts kCombStride samples
// after line k - 1. Chunks laid out so take a loop with fewer pointers.
constexpr int32_t kCombStride = 8192;

// The combs share one feedback and one output gain: in the eight-lane loop
// of the i686 build every gain is a broadcast that the eight vector registers
// cannot all hold.
struct Gains {
    float tap[kTaps];
    float direct;
    float erOut;
    float feedback;
    float out;
};

struct Chunk {
    const float* in;
    float* outL;
    float* outR;   // null: mono, combs 2 and 3 run unheard
    float* erWrite;
    const float* tap[kTaps];
    const float* combRead[kCombs];
    float* combWrite[kCombs];
    int32_t count;
};

// Per sample i:
//   x = FiniteOrZero(in[i]);  e_k = tap[k][i] x tapGain_k;  erWrite[i] = x
//   s = x x direct + (e0 + e2 + e1 + e3 + e4)
//   c_k = combRead[k][i];  combWrite[k][i] = c_k x feedback + s
//   zL = outL[i] + s x erOut + c0 x out + c1 x out   (outR: combs 2 and 3)
//   outL[i] = zL, adding: outL[i] + zL
void Render(const Chunk& chunk, const Gains& gains, bool adding);

// What the lines' pointers decide about the loop (the comb lines' layout,
// how close the first tap reads behind the write). It holds for as long as
// every line pointer moves on by the same amount, so a caller that keeps
// them between blocks works it out once; the Render above does so per chunk.
enum class Layout : int32_t { kApart, kOneBlock, kOneBlockShortTap };
Layout LayoutOf(const Chunk& lines);
void Render(const Chunk& chunk, const Gains& gains, bool adding, Layout layout);

// Tests pick the width: 1, 4 or 8 lanes (answered when this build and
// processor have it, else 0 and nothing changes); 0 goes back to the widest.
int32_t SetLanesForTesting(int32_t lanes);

}   // namespace averb_loops
