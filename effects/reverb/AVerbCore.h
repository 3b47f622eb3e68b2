// AVerbCore: the Reverb's signal path. The early-reflection line with its
// five taps and the comb bank share one write position; a block runs in
// chunks that end where any position reaches the end of its line, each chunk
// through averb_loops (every width gives the one-sample loop's bits):
//
//   x = in[n] (0 if no number); s = x x directGain + the taps x their gains
//   erLine[w] = x; comb k: c_k = line_k[read]; line_k[w] = c_k x feedback + s
//   zL = outL + s x erOutGain + c0 x outGain + c1 x outGain   (zR: c2, c3)
//   outL = zL, or adding outL + zL
//
// The engine maps the parameters onto the delays and gains (AVerbDelays.h)
// and renders its tail through Render into the buffers Prepare took.
#pragma once

#include "effects/delay/DelayRing.h"
#include "effects/reverb/AVerbLoops.h"
#include "effects/reverb/CombBank.h"
#include "framework/SampleMemory.h"

#include <cstdint>

class AVerbCore {
public:
    // The comb lines lie this far apart in their block: the loops' quicker form.
    static constexpr int32_t kLineLength = averb_loops::kCombStride;
    static constexpr int32_t kCombs = averb_loops::kCombs;
    static constexpr int32_t kTaps = averb_loops::kTaps;
    static constexpr int32_t kTailChunk = 4096;
    static constexpr int32_t kTailChannels = 2;   // the most output channels

    // [not the audio thread] new silent lines at write position 0, and
    // kTailChannels x kTailChunk samples for a tail, so that a stop allocates
    // nothing; delays and gains stay as set. false when the memory cannot be
    // had: nothing changes.
    bool Prepare();
    void Release();
    bool Prepared() const { return erLine.Prepared() && combs.Prepared() && tailMemory != nullptr; }
    // Every line silent, as at a start; positions and delays stay. Start
    // clears only what was written since the lines were last zeroed.
    void Start();
    void Clear();
    // Whether the `samples` written last in every comb line are numbers (the
    // early line takes finite input only).
    bool CombsFinite(int32_t samples) {
        CatchUp();
        return combs.Finite(samples);
    }

    const CombBank& Combs() const { return combs; }
    // Delays at least averb_loops::kMinDelaySamples (the PrimeTable's
    // shortest is 13).
    void SetCombDelaySamples(int32_t comb, int32_t delay);
    void SetCombFeedback(float amount) {
        combs.SetFeedback(amount);
        gains.feedback = amount;
    }
    void SetCombOutGain(float gain) {
        combs.SetOutGain(gain);
        gains.out = gain;
    }
    void SetTapDelaySamples(int32_t tap, int32_t delay);
    int32_t TapDelaySamples(int32_t tap) const { return tapDelay[tap]; }
    void SetTapGain(int32_t tap, float gain) { gains.tap[tap] = gain; }
    float TapGain(int32_t tap) const { return gains.tap[tap]; }
    void SetDirectGain(float gain) { gains.direct = gain; }
    float DirectGain() const { return gains.direct; }
    void SetErOutGain(float gain) { gains.erOut = gain; }
    float ErOutGain() const { return gains.erOut; }

    // [audio thread, or the stop's tail] `count` samples from the first input
    // channel into outL (and outR; null: mono, combs 2 and 3 run unheard),
    // stored or added to what they hold. The lines must be prepared.
    void Render(const float* in, float* outL, float* outR, int32_t count, bool adding);
    // kTailChannels buffers of kTailChunk samples, one after the other.
    float* TailMemory() { return tailMemory.get(); }

private:
    // The rings' positions move on by the samples the pointers ran ahead.
    void CatchUp();
    // The pointers and the stretch from the rings' positions.
    void Bind();

    DelayRing<1, kTaps> erLine;   // written where the combs are: one write position
    CombBank combs;
    SampleBuffer tailMemory;
    // Samples written before the write position since the lines were last
    // zeroed (at most a line): the rest of every line is still zero, so Start
    // clears only these and holds the lock a block's worth after a short run.
    int32_t writtenSamples = 0;
    int32_t tapDelay[kTaps] = {};   // kept as set for a later Prepare
    // Kept between blocks, so that a block binds nothing: the gains as the
    // loops take them, and the lines' pointers for a stretch of `straight`
    // samples in which no position wraps. `behind` samples were run since
    // the rings' positions last moved; `straight` 0: bind before the next run.
    averb_loops::Gains gains{{}, 1.0f, 1.0f, 0.0f, 1.0f};
    averb_loops::Chunk run{};
    averb_loops::Layout layout = averb_loops::Layout::kApart;
    int32_t straight = 0;
    int32_t behind = 0;
};
