// Decibels <-> linear gain for every effect: gain = 10^(0.05 dB), reported back
// as 20 log10(gain). The one place these conversions live.
#pragma once

#include <cmath>

namespace decibels {

// 0.05 is a float constant; its product with a float is exact in double, the
// power is taken in double and the gain stored as a float. A float power, a
// float product or a double 0.05 each give another float for most settings.
inline float ToGain(float gainDb) {
    constexpr float kDbToExponent = 0.05f;
    return static_cast<float>(std::pow(10.0, static_cast<double>(kDbToExponent) * gainDb));
}

// From the stored float gain, so a reported value is what the engine applies.
inline float FromGain(float gain) {
    return static_cast<float>(20.0 * std::log10(static_cast<double>(gain)));
}

}   // namespace decibels
