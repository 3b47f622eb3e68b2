// Chorus: thickens mono or stereo audio with copies of itself read from a
// 4096-sample line per channel at positions that three sine LFOs sweep.
//
//   in L --+--> line L --> tap A (lfoA) --+--> L1 = A + C --+ spread +--> mix --> out L
//          |           \-> tap C (lfoC) --+                  | cross  |
//   in R --+--> line R --> tap B (lfoB) -----> R1 = B + C --+        +--> mix --> out R
//   back into both lines: (L2 + R2) x modFeedback, and each line's own
//   unmodulated oldest sample x fixedFeedback (Fb Balance shares them out).
//
// Mono uses line L and lfoA alone. Taps are whole samples; the LFOs run by a
// two-term recurrence, so no sine is evaluated per sample.
//
// Parameters: Delay 0.1-60 ms (at least 12 samples, at most 4054), Frequency
// 0.01-25 Hz, Width, Feedback (acts as at most 0.99), Fb Balance (0.001-0.99),
// Glimmer and Glimmer 2 (phase of lfoB and lfoC, fraction of a cycle), Stereo
// Spread, Mix (fractions 0-1), Output Lev -48-0 dB (gain of the wet taps).
// Values far outside their ranges (a negative Feedback, Stereo Spread, a
// positive Output Lev) can take the lines past the float range; lines that
// hold no number are cleared as Start clears them (StateWatch).
// No tail: Stop does nothing.
#pragma once

#include "effects/chorus/ChorusOpcodes.h"
#include "effects/delay/DelayRing.h"
#include "effects/lfo/SineLfo.h"
#include "framework/KEffectEngine.h"
#include "framework/StateWatch.h"

#include <cstdint>

struct ChorusChunk;

class Chorus : public KEffectEngine<ChorusOpcodes> {
public:
    static constexpr int32_t kLineLength = 4096;
    static constexpr int32_t kMinDelaySamples = 12;

    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    // Read-only views for tests and diagnostics.
    int32_t DelaySamples() const { return lines.DelaySamples(0); }
    int32_t HalfDelay() const { return halfDelay; }
    bool HasLines() const { return lines.Prepared(); }
    const SineLfo& LfoA() const { return lfoA; }
    const SineLfo& LfoB() const { return lfoB; }
    const SineLfo& LfoC() const { return lfoC; }

protected:
    Chorus(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    void AfterApply() override;
    // The dry signal is what the outputs hold: adding or not, the block mixes in place.
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    double Omega() const;
    void SetDelay(float ms);
    void SetFeedback(float amount, float balance);
    void SetFrequency(float hz);
    void SetGlimmer1(float cycles);
    void SetGlimmer2(float cycles);
    void SetOutputLevel(float levelDb);
    double Sweep() const;
    ChorusChunk Pass();   // the loop's view of the engine for a chunk
    template <bool kInPlace>
    void StereoChunk(const float* inL, const float* inR, float* outL, float* outR, int32_t count);
    void MonoChunk(const float* in, float* out, int32_t count, bool inPlace);

    // Left and right line, the right one a line after the left; the tap is
    // the oldest sample, fed back unmodulated.
    DelayRing<2, 1> lines;
    SineLfo lfoA;
    SineLfo lfoB;
    SineLfo lfoC;
    float spread = 0.0f;
    float mix = 0.0f;
    float delayMs = 0.0f;
    float feedback = 0.0f;
    float feedbackBalance = 0.0f;
    float width = 0.0f;
    float frequency = 0.0f;
    float glimmer1 = 0.0f;
    float glimmer2 = 0.0f;
    float tapGainA = 1.0f;
    float tapGainB = 1.0f;
    float tapGainC = 1.0f;
    float modFeedback = 0.0f;
    float fixedFeedback = 0.0f;
    int32_t halfDelay = kMinDelaySamples / 2;
    StateWatch watch;   // for lines that hold no number
};
