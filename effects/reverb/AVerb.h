// Reverb: early reflections and four feedback combs, every delay a prime
// number of samples taken from the module's PrimeTable.
//
//   in 0 --+--> erLine --> 5 taps x erTapGain --+
//          +------------------- x directGain ---+--> s --+--> x erOutGain ----------+
//                                                        +--> comb 0, comb 1 -------> + dry L -> out L
//                                                        +--> comb 2, comb 3 -------> + dry R -> out R
//   comb k: line[w] = line[read] x Time + s; heard as line[read] x Out Level
//
// Only the first input channel feeds the reverberation; each output keeps
// what it holds (the dry signal of an in-place block) and gets the wet part
// added. Delays are sample counts, the same at any rate. Values far outside
// their ranges (Time, ER Gain, ER Decay) can take the combs past the float
// range; combs that hold no number are cleared as Start clears them
// (StateWatch).
//
// Parameters: Size and ER Start 0-250 ms (positions in the prime table, used up
// to 237.5 ms), Width and ER Width 0-0.98 (how far apart the comb and tap
// delays lie), Time 0-1 (comb feedback), ER Gain -40-0 dB (direct against
// reflections), ER Decay 0-1, ER Outp and Out Level -40-0 dB.
// Tail: in host mode 2 Stop renders the combs for as many passes of the longer of
// Size and ER Start as bring them 70 dB down, and longer where the comb delays in
// samples need it to bring an impulse 60 dB down; at most one minute.
#pragma once

#include "effects/reverb/AVerbCore.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "framework/KEffectEngine.h"
#include "framework/StateWatch.h"

#include <cstdint>

class AVerb : public KEffectEngine<AVerbOpcodes> {
public:
    static constexpr int32_t kLineLength = AVerbCore::kLineLength;
    static constexpr int32_t kCombs = AVerbCore::kCombs;
    static constexpr int32_t kTaps = AVerbCore::kTaps;

    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t Stop(intptr_t a, intptr_t b) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    // Read-only views for tests and diagnostics.
    int32_t CombDelay(int32_t comb) const { return core.Combs().DelaySamples(comb); }
    int32_t TapDelay(int32_t tap) const { return core.TapDelaySamples(tap); }
    float TapGain(int32_t tap) const { return core.TapGain(tap); }
    // The tail Stop would render now, in samples.
    int64_t TailSamples() const;
    bool HasLines() const { return core.Prepared(); }

protected:
    AVerb(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    void AfterApply() override;
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    void UpdateCombDelays();
    void UpdateTaps();
    void UpdateTapGains();

    float sizeFraction = 0.0f;
    float combSpread = 0.0f;
    const int32_t* primes = nullptr;
    int32_t primeCount = 0;
    float erStartFraction = 0.0f;
    float erSpread = 0.0f;
    float erDecay = 0.0f;
    AVerbCore core;   // the lines, delays and gains
    StateWatch
        watch;   // for comb lines that hold no number (the early line takes finite input only)
};
