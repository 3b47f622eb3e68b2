// AVerbTail: how many samples the Reverb renders as its tail at a stop, from
// the settings that run. The length first described: passes through a comb
// until it has fallen by 70 dB (its feedback taken as at most 0.99), times the
// longer of Size and ER Start in seconds. Kept wherever it already reaches
// the floor, so those renders stay as they were; where the comb delays in
// samples (which do not follow the rate) need longer to bring an impulse 60 dB
// down, that longer length. At most one minute, which lossless combs get.
#pragma once

#include "effects/reverb/AVerbDelays.h"

#include <cstdint>

struct AVerbTailSettings {
    int32_t sampleRate = 0;
    int32_t outChannels = 0;        // 1: combs 2 and 3 are not heard
    float sizeFraction = 0.0f;      // Size in ms x 0.004, as applied
    float erStartFraction = 0.0f;   // ER Start in ms x 0.004, as applied
    float feedback = 0.0f;          // every comb's
    float combOutGain = 0.0f;
    int32_t combDelay[kAVerbCombs] = {};
    float directGain = 0.0f;
    float erOutGain = 0.0f;
    float tapGain[kAVerbTaps] = {};
    int32_t tapDelay[kAVerbTaps] = {};
};

// 0 without a rate.
int64_t AVerbTailSamples(const AVerbTailSettings& s);
