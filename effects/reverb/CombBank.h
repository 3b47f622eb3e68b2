// CombBank: the Reverb's four feedback combs. Comb k has a line of its own
// and one delay D_k; all four are written at one shared position:
//
//   c_k = line_k[n - D_k]   heard as c_k x outGain
//   line_k[n] = c_k x feedback + s[n]
//
// The bank holds the lines, delays and gains and hands a chunk's pointers to
// averb_loops, which runs the combs in the same pass as the early
// reflections: a pass of their own would store and reload s every sample.
#pragma once

#include "effects/delay/DelayRing.h"
#include "effects/reverb/AVerbLoops.h"

#include <cstdint>

class CombBank {
public:
    static constexpr int32_t kCombs = averb_loops::kCombs;

    // [not the audio thread] silent lines of lengthSamples; the delays set
    // so far follow. false when the memory cannot be had: nothing changes.
    bool Prepare(int32_t lengthSamples);
    void Release() { lines.Release(); }
    bool Prepared() const { return lines.Prepared(); }
    // Zeroes the `samples` written last in every line; the rest is still zero.
    void ZeroWritten(int32_t samples);
    void Reset() { lines.Reset(); }
    // Whether the `samples` written last in every line are all numbers.
    bool Finite(int32_t samples) const { return lines.Finite(kCombs, samples); }

    // Taken into the line; kept as set for a later Prepare.
    void SetDelaySamples(int32_t comb, int32_t delay);
    int32_t DelaySamples(int32_t comb) const { return delaySamples[comb]; }
    void SetFeedback(float amount) { feedback = amount; }   // every comb alike
    float Feedback() const { return feedback; }
    void SetOutGain(float gain) { outGain = gain; }
    float OutGain() const { return outGain; }

    // As DelayRing: at most `samples`, before a line position wraps.
    int32_t Chunk(int32_t samples) const { return lines.Chunk(samples); }
    void Advance(int32_t chunk) { lines.Advance(chunk); }
    // This chunk's read and write pointers, and the gains, for the loops;
    // inline, as they run on every block.
    void Bind(averb_loops::Chunk& run) {
        for (int32_t comb = 0; comb < kCombs; ++comb) {
            run.combRead[comb] = lines.Read(comb, comb);
            run.combWrite[comb] = lines.Write(comb);
        }
    }
    void BindGains(averb_loops::Gains& loopGains) const {
        loopGains.feedback = feedback;
        loopGains.out = outGain;
    }

private:
    DelayRing<kCombs, kCombs> lines;   // comb k reads tap k of line k
    int32_t delaySamples[kCombs] = {};
    float feedback = 0.0f;
    float outGain = 1.0f;
};
