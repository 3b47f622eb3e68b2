// Decibels <-> linear gain: gain = 10^(0.05 dB), reported back as 20 log10(gain).
#pragma once

#include <cmath>

namespace decibels {

// 0.05 is a float constant; the power is taken in double and stored as a float.
inline float ToGain(float gainDb) {
    constexpr float kDbToExponent = 0.05f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(kDbToExponent) * gainDb));
}

// From the stored float gain, so a reported value is what the engine applies.
inline float FromGain(float gain) {
    return static_cast<float>(20.0 * std::log10(static_cast<double>(gain)));
}

}  // namespace decibels
