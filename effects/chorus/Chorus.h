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

#include "effects/chorus/ChorusCore.h"
#include "effects/chorus/ChorusOpcodes.h"
#include "effects/lfo/SineLfo.h"
#include "framework/KEffectEngine.h"
#include "framework/StateWatch.h"

#include <cstdint>

class Chorus : public KEffectEngine<ChorusOpcodes> {
public:
    static constexpr int32_t kLineLength = ChorusCore::kLineLength;
    static constexpr int32_t kMinDelaySamples = ChorusCore::kMinDelaySamples;

    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    // Read-only views for tests and diagnostics.
    int32_t DelaySamples() const { return core.DelaySamples(); }
    int32_t HalfDelay() const { return core.HalfDelay(); }
    bool HasLines() const { return core.Prepared(); }
    const SineLfo& LfoA() const { return core.Lfo(ChorusCore::kLfoA); }
    const SineLfo& LfoB() const { return core.Lfo(ChorusCore::kLfoB); }
    const SineLfo& LfoC() const { return core.Lfo(ChorusCore::kLfoC); }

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

    // The lines, the oscillators and the gains; Mix, Width and Stereo Spread
    // are held there as applied.
    ChorusCore core;
    float delayMs = 0.0f;
    float feedback = 0.0f;
    float feedbackBalance = 0.0f;
    float frequency = 0.0f;
    float glimmer1 = 0.0f;
    float glimmer2 = 0.0f;
    StateWatch watch;   // for lines that hold no number
};
