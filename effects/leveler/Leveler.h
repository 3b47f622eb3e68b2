// Leveler: static volume for mono and stereo audio.
//
//   x0 --[gainLeft]--+------------------> y0
//                    |  (Mix to mono: y0 = gainLeft x0 + gainRight x1)
//   x1 --[gainRight]-+------------------> y1
//
// Parameters: Volume Left and Volume Right in dB (-48 to +12, 10^(0.05 dB)),
// Stereo Link (on: the right gain follows the left), Mix to mono (on: one
// output channel; changing it asks the host to negotiate the format again).
// No detection, no smoothing, no tail: a gain changes only between blocks.
#pragma once

#include "effects/leveler/LevelerOpcodes.h"
#include "framework/KEffectEngine.h"

#include <cstdint>

class Leveler : public KEffectEngine<LevelerOpcodes> {
public:
    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    static constexpr int32_t kMaxChannels = 2;

protected:
    Leveler(HostRequest hostCallback, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    // The right gain follows the left while linked.
    void ValuesTaken() override;
    void AfterApply() override { ValuesTaken(); }
    bool Held(int32_t index) const override;
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    template <bool Adding>
    void Run(const AudioBlock& block, int32_t count);

    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    float stereoLink = 0.0f;
    float mixToMono = 0.0f;
};
