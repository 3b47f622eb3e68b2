// APannerOpcodes: the five AutoPanner parameters, stored in index order, with
// the waveform's name as the display text of Waveform.
#pragma once

#include "framework/KParameterSet.h"

#include <cstdint>

namespace apanner_param {
constexpr int32_t kFrequency = 0;   // Hz
constexpr int32_t kWidth = 1;       // fraction
constexpr int32_t kWaveform = 2;    // selector, see WaveformOf
constexpr int32_t kOutLeft = 3;     // dB
constexpr int32_t kOutRight = 4;    // dB
constexpr int32_t kCount = 5;
}   // namespace apanner_param

enum class APannerWaveform { Sine, Pulse, Triangle };

// Below 0.33 the sine, below 0.66 the pulse, else the triangle; compared in
// double against the value widened from float.
APannerWaveform WaveformOf(float value);

class APannerOpcodes : public KParameterSet<APannerOpcodes, apanner_param::kCount> {
public:
    APannerOpcodes();
    // Index 2: "  SINE  ", " PULSE  " or "TRIANGLE", cut to the buffer's size.
    void GetValueText(int32_t index, char* buffer, int32_t size) override;
};
