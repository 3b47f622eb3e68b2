// PseudoStereo ("StereoExpander"): always two outputs.
//
// Stereo input: mid/side width.
//   S = (L + R) k, D = (L - R) k W 2, outL = (S + D) k, outR = (S - D) k
//   W = 0.5 leaves the image as it is, 0 folds it to mono, 1 widens it.
// Mono input: pseudo-stereo from a coloured copy.
//   x --> [7 ms delay] --> [1000-3000 Hz band-pass] --> b
//   outL = (x + W b) k, outR = (x - W b) k
// k = 1/sqrt(2) as a float.
//
// Parameters: Width 0..1 (user), Density 0.1..1 (held and stored, not used
// by the sound). The tail of the mono path is the delay and the band-pass;
// neither is cleared by Start, only by a new Prepare.
//
// Process takes no engine lock: it reads Width atomically once per block (a
// change from another thread lands at the next block), and
// relies on Prepare and Release not running during a block.
#pragma once

#include "effects/delay/DelayClass.h"
#include "effects/stereoexpander/IirButterworthSynthese.h"
#include "effects/stereoexpander/PseudoStereoOpcodes.h"
#include "framework/KEffectEngine.h"

#include <atomic>
#include <cstdint>
#include <memory>

class PseudoStereo : public KEffectEngine<PseudoStereoOpcodes> {
public:
    // Always answers the adding-unsupported status.
    int32_t ProcessAdding(AudioBlock* block) override;
    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    static constexpr int32_t kChunkSamples =
        8192;   // work buffer; any block length goes through it
    static constexpr double kDelaySeconds = 0.007;
    // Below this rate the band-pass edges cross (0.495 x rate < 1000 Hz) and the
    // design has poles outside the unit circle.
    static constexpr int32_t kMinSampleRate = 2021;

protected:
    PseudoStereo(HostRequest hostCallback, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    void ProcessStereo(const float* x0, const float* x1, float* y0, float* y1, int32_t count);
    void ProcessMono(const float* x0, float* y0, float* y1, int32_t count);

    float density = 1.0f;
    std::atomic<float> width{0.25f};
    static_assert(std::atomic<float>::is_always_lock_free, "Process must not wait for Width");
    std::unique_ptr<DelayClass> delayLine;
    std::unique_ptr<IirButterworthSynthese> bandPass;
    std::unique_ptr<float[]> workBuffer;
};
