// EchoLoop: the Echo's signal core, a block of samples through its two lines.
// Line k feeds channel k; tap 1 is Delay 1, tap 2 Delay 2 (linked, both lines
// read tap 1). The lines share their write position. The repeats are added to
// what the outputs hold; each input sample is read before the output sample
// of the same index is written, so in-place blocks are safe. A non-finite
// input sample enters the lines as 0.
//
// Per sample i, with d1 = line 1 at tap 1 and d2 = line 2 at its tap:
//   mono      line1 = d1 f1 + x0;  y0 += d1 g1   (line 1 and tap 1 alone)
//   linked    line1 = d1 f1 + x0;  line2 = d2 f2 + x1;  y0 += d1 g1;  y1 += d2 g2
//   unlinked  y1 += d2 g2;  y0 += d1 g1;
//             line1 = Held((d1 f1 + x0) + (d2 toLeft) f1)
//             line2 = Held((d2 f2 + x1) + (d1 toRight) f2)
// in 32-bit floats in that grouping (Held: HeldInLine). Any split of a block
// into calls gives the same samples, bit for bit.
#pragma once

#include "effects/delay/DelayRing.h"

#include <algorithm>
#include <cstdint>

namespace echo_loop {

constexpr int32_t kLines = 2;
constexpr int32_t kTap1 = 0;
constexpr int32_t kTap2 = 1;
using Lines = DelayRing<kLines, 2>;

struct Gains {
    float feedback1 = 0.5f;
    float feedback2 = 0.0f;
    float gain1 = 0.0f;          // of the channel 0 repeats
    float gain2 = 0.0f;          // of the channel 1 repeats
    float crossToLeft = 0.5f;    // share of the channel 1 repeats fed into line 1
    float crossToRight = 0.5f;   // share of the channel 0 repeats fed into line 2
};

// A delay in samples for a line of lineLength: in 32-bit floats, truncated,
// limited to 0..lineLength (1000 ms may round one sample past the line).
inline int32_t DelaySamples(int32_t lineLength, float delayMs) {
    const float samples = static_cast<float>(lineLength) * delayMs * 0.001f;
    const int64_t whole = static_cast<int64_t>(samples);
    return static_cast<int32_t>(std::clamp<int64_t>(whole, 0, lineLength));
}

// The buffers must be valid for n samples and the lines prepared.
void Mono(Lines& lines, int32_t n, const float* in0, float* out0, const Gains& g);
void Stereo(Lines& lines, bool linked, int32_t n, const float* in0, const float* in1, float* out0,
            float* out1, const Gains& g);

}   // namespace echo_loop
