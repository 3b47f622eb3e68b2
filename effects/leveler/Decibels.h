// Decibel <-> linear gain for both levelers: gain = 10^(0.05 dB), dB = 20 log10(gain).
#pragma once

#include <cmath>

// 0.05 is a float constant; the float product is exact in double, and the
// power is taken in double before the gain is stored as a float.
inline float DbToGain(float gainDb) {
    constexpr float kDbToExponent = 0.05f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(kDbToExponent) * gainDb));
}

// From the stored float gain, so a reported value is what the engine applies.
inline float GainToDb(float gain) {
    return static_cast<float>(20.0 * std::log10(static_cast<double>(gain)));
}
