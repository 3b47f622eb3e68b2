#include "effects/reverb/AVerbTail.h"

#include "framework/TailDecay.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxTailFeedback = 0.99;   // a lossless comb still gets an end
constexpr long double kTailFall = -3.5L;    // 10^-3.5: the tail ends 70 dB down
constexpr long double kMaxTailSeconds = 60.0L;

// The length first described for the tail: passes through a comb until it has
// fallen by 70 dB, times the longer of Size and ER Start in seconds. Kept
// wherever it already reaches the floor, so those renders stay as they were;
// the combs' delays are samples that do not follow the rate, which it misses.
long double DescribedTailSamples(const AVerbTailSettings& s) {
    long double t = s.feedback;
    if (static_cast<double>(t) > kMaxTailFeedback)
        t = kMaxTailFeedback;
    if (!(t > 0.0L))
        return 0.0L;
    const long double ratio = std::log(std::pow(10.0L, kTailFall)) / std::log(t);
    const long double seconds =
        static_cast<long double>(std::max(s.sizeFraction, s.erStartFraction)) * 0.25L;
    const long double tail = seconds * static_cast<long double>(s.sampleRate) * ratio;
    return tail > 0.0L ? tail : 0.0L;
}

// How long the heard output needs to fall below the floor after an impulse of 1,
// from the delays in samples that run. The impulse reaches the combs as pulses
// s_j at t_j (the direct gain at 0, each tap at its delay); comb k repeats each
// one after D_k, (m + 1) D_k, ... as s_j T^m, so from the last tap's time t on
// its output at t + n is at most K_k T^(n / D_k - 1) with
// K_k = sum_j |s_j| T^((t - t_j) / D_k): a bound whatever pulses meet. A
// channel hears two combs; the early reflections end with the last tap.
double NeededTailSamples(const AVerbTailSettings& s, double cap) {
    const double floor = tail_decay::kFloor;
    const double feedback = std::fabs(static_cast<double>(s.feedback));
    double pulseTime[kAVerbTaps + 1] = {0.0};
    double pulse[kAVerbTaps + 1] = {std::fabs(static_cast<double>(s.directGain))};
    double lastTime = 0.0;
    for (int32_t tap = 0; tap < kAVerbTaps; ++tap) {
        pulseTime[tap + 1] = s.tapDelay[tap];
        pulse[tap + 1] = std::fabs(static_cast<double>(s.tapGain[tap]));
        lastTime = std::max(lastTime, pulseTime[tap + 1]);
    }
    double pulses = 0.0;
    for (double p : pulse)
        pulses += p;
    const double erGain = std::fabs(static_cast<double>(s.erOutGain));
    if (std::isnan(feedback) || std::isnan(pulses) || std::isnan(erGain))
        return cap;
    double length = 0.0;
    // Reflections heard directly: pulses at the same time add.
    for (int32_t j = 0; j <= kAVerbTaps; ++j) {
        double together = 0.0;
        for (int32_t i = 0; i <= kAVerbTaps; ++i)
            if (pulseTime[i] == pulseTime[j])
                together += pulse[i];
        if (erGain * together > floor)
            length = std::max(length, pulseTime[j]);
    }
    if (pulses == 0.0)
        return length;
    if (feedback >= 1.0)
        return cap;   // lossless combs never decay
    const int32_t heardCombs = s.outChannels > 1 ? kAVerbCombs : 2;
    for (int32_t first = 0; first < heardCombs; first += 2) {
        double amplitude[2] = {};
        double rate[2] = {};
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t comb = first + k;
            const double delay = s.combDelay[comb];
            const double gain = std::fabs(static_cast<double>(s.combOutGain));
            if (std::isnan(gain))
                return cap;
            if (feedback == 0.0) {
                // Each comb repeats the pulses once; a channel's two combs may meet.
                if (gain * 2.0 * pulses > floor)
                    for (int32_t j = 0; j <= kAVerbTaps; ++j)
                        if (pulse[j] > 0.0)
                            length = std::max(length, pulseTime[j] + delay);
                continue;
            }
            double weight = 0.0;
            for (int32_t j = 0; j <= kAVerbTaps; ++j)
                weight += pulse[j] * std::pow(feedback, (lastTime - pulseTime[j]) / delay);
            amplitude[k] = gain * weight / feedback;
            rate[k] = -std::log(feedback) / delay;
        }
        if (feedback > 0.0)
            length = std::max(length, lastTime + tail_decay::SamplesUntilBelow(amplitude, rate, 2,
                                                                               floor, cap));
    }
    return std::min(length, cap);
}

}   // namespace

// Samples Stop renders: the described length, or longer where the combs need
// it to bring an impulse 60 dB down; at most a minute, which lossless combs get.
// Without a rate there is nothing to render.
int64_t AVerbTailSamples(const AVerbTailSettings& s) {
    if (s.sampleRate < 1)
        return 0;
    const long double cap = kMaxTailSeconds * static_cast<long double>(s.sampleRate);
    const long double tail =
        std::max(DescribedTailSamples(s),
                 static_cast<long double>(NeededTailSamples(s, static_cast<double>(cap))));
    return static_cast<int64_t>(std::min(tail, cap));
}
