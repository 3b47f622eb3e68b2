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

#include "framework/KAudioElement.h"

#include <cstdint>

class Leveler : public KAudioElement {
public:
    Leveler(HostRequest hostCallback, void* hostData, OpcodesInterface* initialSet);
    ~Leveler() override;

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

    static constexpr int32_t kMaxChannels = 2;

private:
    template <bool Adding>
    int32_t Run(AudioBlock* block);
    // Takes the four values of the own set into effect; non-finite ones are skipped.
    void TakeOwnValues(bool readMarks);

    float gainLeft = 1.0f;
    float gainRight = 1.0f;
    float stereoLink = 0.0f;
    float mixToMono = 0.0f;
};
