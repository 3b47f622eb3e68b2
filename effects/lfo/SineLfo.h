// SineLfo: a sine of amplitude 1 by the two-term recurrence
//   y[n] = 2 cos(omega) y[n-1] - y[n-2]
// so that no sine is evaluated per sample. A restart sets the phase; a new
// omega without one bends the running wave to the new rate.
#pragma once

#include <cmath>
#include <cstdint>

struct SineLfo {
    double phaseOffset = 0.0;   // radians at which it restarts
    double y1 = 0.0;
    double y2 = 0.0;
    double coefficient = 2.0;   // 2 cos(omega)

    // Radians per sample; 0 without a rate, so that the wave stands still.
    static double Omega(double radiansPerSecond, int32_t sampleRate) {
        return sampleRate < 1 ? 0.0 : radiansPerSecond / sampleRate;
    }
    void SetOmega(double omega) { coefficient = 2.0 * std::cos(omega); }
    // y1, y2 = sin(phase + omega), sin(phase): the next Step gives sin(phase + 2 omega).
    // A phase that overflowed (a Glimmer beyond about 5e37 cycles, times 2 pi in
    // single precision) has no place on the cycle, and its sines would keep the
    // oscillator at NaN: it starts at 0, as Glimmer 0 does.
    void Restart(double phase, double omega) {
        if (!std::isfinite(phase))
            phase = 0.0;
        phaseOffset = phase;
        y1 = std::sin(phase + omega);
        y2 = std::sin(phase);
    }
    double Step() {
        const double y = coefficient * y1 - y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};
