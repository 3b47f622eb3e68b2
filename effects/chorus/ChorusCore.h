// ChorusCore: the Chorus's signal path over its two 4096-sample lines, with
// the three oscillators and what the parameters come to (ChorusMapping.h).
// The engine maps its parameters onto it and runs its lifecycle; the core
// renders a block of any length, in chunks that end where the write position
// or the unmodulated tap reaches the end of the line.
//
// Per sample, stereo (mono: line L, lfoA and the first output alone):
//   tA, tB, tC = line L, R, L at (centre + trunc(lfo x sweep)) & 4095, x tap gain
//   L2 = tA + tC + (1 - spread)(tB + tC), R2 likewise
//   out = (1 - mix) out + mix x wet; the dry signal is what the output holds
//   line[w] = x + (L2 + R2) x modFeedback + line[oldest] x fixedFeedback
// An input that is no number enters the line as 0.
#pragma once

#include "effects/delay/DelayRing.h"
#include "effects/lfo/SineLfo.h"

#include <cstdint>

struct ChorusChunk;

class ChorusCore {
public:
    static constexpr int32_t kLineLength = 4096;
    static constexpr int32_t kMinDelaySamples = 12;
    static constexpr int32_t kLfoA = 0;   // left tap; the only one in mono
    static constexpr int32_t kLfoB = 1;   // right tap
    static constexpr int32_t kLfoC = 2;   // the tap both sides hear

    // [not the audio thread] new lines, write position 0, the delay kept.
    // false when the memory cannot be had: the core stays as it was.
    bool Prepare() { return lines.Prepare(kLineLength); }
    void Release() { lines.Release(); }
    bool Prepared() const { return lines.Prepared(); }
    // Silences both lines; positions and oscillators stay.
    void Reset() { lines.Reset(); }
    // Whether the `samples` written last in each of the first `lineCount` lines are numbers.
    bool Finite(int32_t lineCount, int32_t samples) const {
        return lines.Finite(lineCount, samples);
    }

    // An even count from 12 to 4054 (ChorusDelaySamples); the taps swing around half of it.
    void SetDelaySamples(int32_t delay) {
        lines.SetDelaySamples(0, delay);
        halfDelay = delay / 2;
    }
    int32_t DelaySamples() const { return lines.DelaySamples(0); }
    int32_t HalfDelay() const { return halfDelay; }
    void SetFeedbackGains(float modulated, float fixed) {
        modFeedback = modulated;
        fixedFeedback = fixed;
    }
    // The three taps alike.
    void SetTapGain(float gain) {
        tapGainA = gain;
        tapGainB = gain;
        tapGainC = gain;
    }
    float TapGain() const { return tapGainA; }
    void SetMix(float amount) { mix = amount; }
    float Mix() const { return mix; }
    void SetSpread(float amount) { spread = amount; }
    float Spread() const { return spread; }
    void SetWidth(float amount) { width = amount; }
    float Width() const { return width; }
    SineLfo& Lfo(int32_t k) { return lfo[k]; }
    const SineLfo& Lfo(int32_t k) const { return lfo[k]; }

    // [audio thread] `count` samples through prepared lines. inR and outR
    // null: mono. An output may be its input; the outputs hold the dry signal.
    void Render(const float* inL, const float* inR, float* outL, float* outR, int32_t count);

private:
    double Sweep() const;
    ChorusChunk Pass();   // the loop's view of the core for a chunk
    template <bool kInPlace>
    void StereoChunk(const float* inL, const float* inR, float* outL, float* outR, int32_t count);
    void MonoChunk(const float* in, float* out, int32_t count, bool inPlace);

    // Left and right line, the right one a line after the left; the tap is
    // the oldest sample, fed back unmodulated.
    DelayRing<2, 1> lines;
    SineLfo lfo[3];
    float spread = 0.0f;
    float mix = 0.0f;
    float width = 0.0f;
    float tapGainA = 1.0f;
    float tapGainB = 1.0f;
    float tapGainC = 1.0f;
    float modFeedback = 0.0f;
    float fixedFeedback = 0.0f;
    int32_t halfDelay = kMinDelaySamples / 2;
};
