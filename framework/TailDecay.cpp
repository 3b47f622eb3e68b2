#include "framework/TailDecay.h"

#include <algorithm>
#include <cmath>

namespace tail_decay {

double LastPulseAbove(double amplitude, double gain, double firstSamples, double periodSamples,
                      double floor, double capSamples) {
    amplitude = std::fabs(amplitude);
    gain = std::fabs(gain);
    if (std::isnan(amplitude) || std::isnan(gain) || std::isnan(firstSamples) ||
        std::isnan(periodSamples))
        return capSamples;
    if (amplitude == 0.0)
        return 0.0;
    if (gain >= 1.0 || std::isinf(amplitude))
        return capSamples;   // a loop that never decays, however quiet it is heard
    if (!(amplitude > floor))
        return 0.0;
    // The largest m with amplitude * gain^m > floor; a gain of 0 leaves the first pulse.
    double m = 0.0;
    if (gain > 0.0) {
        m = std::floor(std::log(floor / amplitude) / std::log(gain));
        if (!(firstSamples + m * periodSamples < capSamples))
            return capSamples;
        // Rounding in the logarithms must not keep a pulse at the floor or lose one above it.
        while (m > 0.0 && !(amplitude * std::pow(gain, m) > floor))
            m -= 1.0;
        while (amplitude * std::pow(gain, m + 1.0) > floor)
            m += 1.0;
    }
    return std::min(firstSamples + m * periodSamples, capSamples);
}

double LastPulseOfTwoAbove(double amplitude, double secondAmplitude, double offsetSamples,
                           double gain, double firstSamples, double periodSamples, double floor,
                           double capSamples) {
    const double alone =
        std::max(LastPulseAbove(amplitude, gain, firstSamples, periodSamples, floor, capSamples),
                 LastPulseAbove(secondAmplitude, gain, firstSamples + offsetSamples, periodSamples,
                                floor, capSamples));
    gain = std::fabs(gain);
    const double steps = offsetSamples / periodSamples;
    if (!(gain > 0.0) || !(gain < 1.0) || steps != std::floor(steps))
        return alone;   // the trains never meet, or one of them ends the answer already
    // From the second train's start on they are one train with the summed amplitude.
    const double met = std::fabs(amplitude) * std::pow(gain, steps) + std::fabs(secondAmplitude);
    return std::max(alone, LastPulseAbove(met, gain, firstSamples + offsetSamples, periodSamples,
                                          floor, capSamples));
}

double SamplesUntilBelow(const double* amplitudes, const double* rates, int count, double floor,
                         double capSamples) {
    double total = 0.0;
    double high = 0.0;
    for (int k = 0; k < count; ++k) {
        const double amplitude = std::fabs(amplitudes[k]);
        if (std::isnan(amplitude) || !(rates[k] > 0.0))
            return capSamples;
        total += amplitude;
        // At this n term k alone is at floor / count: the sum is below the floor.
        if (amplitude * count > floor)
            high = std::max(high, std::log(amplitude * count / floor) / rates[k]);
    }
    if (!(total > floor))
        return 0.0;
    if (!(high < capSamples))
        return capSamples;
    auto level = [&](double n) {
        double sum = 0.0;
        for (int k = 0; k < count; ++k)
            sum += std::fabs(amplitudes[k]) * std::exp(-rates[k] * n);
        return sum;
    };
    // The sum falls with n: halve the interval until it is below one sample.
    double low = 0.0;
    while (high - low > 0.5) {
        const double mid = 0.5 * (low + high);
        if (level(mid) > floor)
            low = mid;
        else
            high = mid;
    }
    return std::ceil(high);
}

}   // namespace tail_decay
