// LevelerEx ("Leveler Multi"): one volume for every channel of any format.
//
//   x[k] --[gain]--> y[k]   for k = 0 .. inChannels - 1
//
// Parameter: Volume in dB (-48 to +12, 10^(0.05 dB)). At exactly 0 dB an
// in-place process leaves the buffers as they are. No link, no mix-down, no tail; the channel
// count is passed through.
#pragma once

#include "effects/leveler/LevelerExOpcodes.h"
#include "framework/KEffectEngine.h"

#include <cstdint>

class LevelerEx : public KEffectEngine<LevelerExOpcodes> {
public:
    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

protected:
    LevelerEx(HostRequest hostCallback, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    template <bool Adding>
    void Run(const AudioBlock& block, int32_t count);

    float gain = 1.0f;
};
