// LevelerEx ("Leveler Multi"): one volume for every channel of any format.
//
//   x[k] --[gain]--> y[k]   for k = 0 .. inChannels - 1
//
// Parameter: Volume in dB (-48 to +12, 10^(0.05 dB)). At exactly 0 dB an
// in-place process leaves the buffers as they are. No link, no mix-down, no tail; the channel
// count is passed through.
#pragma once

#include "framework/KAudioElement.h"

#include <cstdint>

class LevelerEx : public KAudioElement {
public:
    LevelerEx(HostRequest hostCallback, void* hostData, OpcodesInterface* initialSet);
    ~LevelerEx() override;

    int32_t Process(AudioBlock* block, int32_t reserved) override;
    int32_t ProcessAdding(AudioBlock* block) override;
    void ApplyParameters(OpcodesInterface* set) override;
    void ReportParameters(OpcodesInterface* set) override;
    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t Stop(intptr_t a, intptr_t b) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;
    void* GetExtension() override;
    float GetFloatInfo() override;

private:
    template <bool Adding>
    int32_t Run(AudioBlock* block);

    float gain = 1.0f;
};
