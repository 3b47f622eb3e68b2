#include "effects/echo/EchoTail.h"

#include "effects/echo/EchoLoop.h"
#include "framework/TailDecay.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace echo_tail {

namespace {

constexpr double kMaxTailFeedback = 0.99;
constexpr double kTailFallDb = 70.0;   // the tail ends 70 dB below the repeats
constexpr double kMaxTailSeconds = 60.0;

// The length first described for the tail: repeats of the longer delay until the
// larger feedback has fallen by 70 dB. Kept wherever it already reaches the floor,
// so those renders stay as they were; it misses the cross feed.
double DescribedTailSamples(const Settings& s) {
    double fMax = std::max(s.feedback1, s.feedback2);
    if (!(fMax > 0.0))
        return 0.0;   // no repeats counted (also for a NaN or negative feedback)
    fMax = std::min(fMax, kMaxTailFeedback);
    const double repeats = std::log(std::pow(10.0, -kTailFallDb / 20.0)) / std::log(fMax);
    const double dMax = std::max(s.delay1Ms, s.delay2Ms);
    const double length = repeats * (static_cast<double>(s.sampleRate) * dMax) * 0.001;
    return length > 0.0 ? length : 0.0;
}

// The delay a line repeats after: 0 samples reads where it writes, a full line back.
int32_t LoopDelay(int32_t lineLength, float delayMs) {
    const int32_t samples = echo_loop::DelaySamples(lineLength, delayMs);
    return samples > 0 ? samples : lineLength;
}

// Both unlinked lines recirculate. Line 1 takes a = |f1| of itself after D1 and
// b = |balance f1| of line 2 after D2; line 2 takes d = |f2| of itself after D2
// and c = |(1 - balance) f2| of line 1 after D1. With magnitudes every path adds,
// so this bounds the real loop.
//
// The first passes are counted exactly: after i passes through D1 and j through
// D2 an impulse of 1 into both lines has left L1[i][j] and L2[i][j] at time
// i D1 + j D2, and passes that end at the same time add (D1 and D2 with a small
// common multiple). Beyond that horizon an envelope takes over: at a decay of
// lambda per sample the gains a pass needs are
// M = [[a e^(lambda D1), b e^(lambda D2)], [c e^(lambda D1), d e^(lambda D2)]],
// and any v = (1, w) > 0 with M v <= v keeps line 1 below K e^(-lambda t) and
// line 2 below K w e^(-lambda t) once the last delay's worth of pulses before
// the horizon are. The fastest lambda makes M's spectral radius 1; slower ones
// admit more w, and the shortest answer of a few of them is taken.
double CoupledSamples(double a, double b, double c, double d, int32_t loop1Samples,
                      int32_t loop2Samples, double gain1, double gain2, double cap) {
    auto radius = [&](double lambda) {
        const double m11 = a * std::exp(lambda * loop1Samples),
                     m12 = b * std::exp(lambda * loop2Samples);
        const double m21 = c * std::exp(lambda * loop1Samples),
                     m22 = d * std::exp(lambda * loop2Samples);
        return 0.5 * (m11 + m22 + std::sqrt((m11 - m22) * (m11 - m22) + 4.0 * m12 * m21));
    };
    if (!(radius(0.0) < 1.0))
        return cap;   // the loop does not decay (or is NaN)
    double fastest = 0.0;
    double above = 1.0 / std::max(loop1Samples, loop2Samples);
    while (radius(above) < 1.0)
        above *= 2.0;
    for (int step = 0; step < 200 && above - fastest > 1e-15 * above; ++step) {
        const double mid = 0.5 * (fastest + above);
        if (radius(mid) < 1.0)
            fastest = mid;
        else
            above = mid;
    }

    constexpr int32_t kPasses = 32;
    double line1[kPasses][kPasses];
    double line2[kPasses][kPasses];
    for (int32_t i = 0; i < kPasses; ++i)
        for (int32_t j = 0; j < kPasses; ++j) {
            const double start = i == 0 && j == 0 ? 1.0 : 0.0;
            const double fromLine1 = i > 0 ? line1[i - 1][j] : 0.0;
            const double fromLine2 = j > 0 ? line2[i][j - 1] : 0.0;
            line1[i][j] = start + a * fromLine1 + b * fromLine2;
            line2[i][j] = start + c * fromLine1 + d * fromLine2;
        }
    // Every time before the horizon lies inside the table; passes ending together
    // step by (D2 / g, -D1 / g): each such row is added into its first entry.
    const int64_t horizon = int64_t{kPasses} * std::min(loop1Samples, loop2Samples);
    const int64_t common = std::gcd(loop1Samples, loop2Samples);
    const int64_t stepI = loop2Samples / common, stepJ = loop1Samples / common;
    auto time = [&](int32_t i, int32_t j) {
        return int64_t{i} * loop1Samples + int64_t{j} * loop2Samples;
    };
    for (int32_t i = 0; i < kPasses && i < stepI; ++i)
        for (int32_t j = 0; j < kPasses; ++j)
            for (int64_t ii = i + stepI, jj = j - stepJ; ii < kPasses && jj >= 0;
                 ii += stepI, jj -= stepJ) {
                line1[i][j] += line1[ii][jj];
                line2[i][j] += line2[ii][jj];
                line1[ii][jj] = line2[ii][jj] = 0.0;
            }
    // The repeats heard before the horizon, exactly.
    const double floor = tail_decay::kFloor;
    double known = 0.0;
    for (int32_t i = 0; i < kPasses; ++i)
        for (int32_t j = 0; j < kPasses; ++j)
            if (time(i, j) < horizon) {
                if (gain1 * line1[i][j] > floor)
                    known = std::max(known, static_cast<double>(time(i, j) + loop1Samples));
                if (gain2 * line2[i][j] > floor)
                    known = std::max(known, static_cast<double>(time(i, j) + loop2Samples));
            }

    constexpr int kRates = 64;
    double best = cap;
    for (int k = 0; k < kRates; ++k) {
        const double lambda = fastest * (1.0 - static_cast<double>(k) / kRates);
        const double m11 = a * std::exp(lambda * loop1Samples),
                     m12 = b * std::exp(lambda * loop2Samples);
        const double m21 = c * std::exp(lambda * loop1Samples),
                     m22 = d * std::exp(lambda * loop2Samples);
        if (!(m11 <= 1.0) || !(m22 < 1.0))
            continue;
        const double wLow = m21 / (1.0 - m22);
        const double wHigh = m12 > 0.0 ? (1.0 - m11) / m12
                                       : std::numeric_limits<double>::infinity();
        // At the fastest rate the two meet; rounding may part them a little.
        if (!(wLow <= wHigh * (1.0 + 1e-9)) || !(wHigh > 0.0))
            continue;
        // The pulses of the last delay before the horizon against e^(-lambda t).
        double first = 0.0, second = 0.0;
        for (int32_t i = 0; i < kPasses; ++i)
            for (int32_t j = 0; j < kPasses; ++j) {
                const int64_t t = time(i, j);
                if (t >= horizon)
                    continue;
                if (t >= horizon - loop1Samples && line1[i][j] > 0.0)
                    first = std::max(first, std::exp(std::log(line1[i][j]) + lambda * t));
                if (t >= horizon - loop2Samples && line2[i][j] > 0.0)
                    second = std::max(second, std::exp(std::log(line2[i][j]) + lambda * t));
            }
        const double wMin = std::min(wLow, wHigh);
        const double balanced = first > 0.0 ? second / first : 1.0;
        for (double w :
             {wMin, std::clamp(balanced, wMin, wHigh), std::min(wHigh, std::max(wMin, 1.0))}) {
            if (!(w > 0.0) || !std::isfinite(w))
                continue;
            const double scale = std::max(first, second / w);
            double length = known;
            const double heard[2][2] = {{gain1 * scale, static_cast<double>(loop1Samples)},
                                        {gain2 * scale * w, static_cast<double>(loop2Samples)}};
            for (const auto& line : heard)
                if (line[0] > floor) {
                    const double below = std::log(line[0] / floor) / lambda;
                    if (below > static_cast<double>(horizon))
                        length = std::max(length, below + line[1]);
                }
            best = std::min(best, length);
        }
    }
    return best;
}

// How long the repeats need to fall below the floor after an impulse of 1 into
// every line, for the loop that runs: mono line 1 alone; linked both lines on
// Delay 1 without cross feed; unlinked the cross-fed pair.
double NeededTailSamples(const Settings& s, double cap) {
    const int32_t line = s.sampleRate;
    const double a = std::fabs(s.feedback1);
    const double d = std::fabs(s.feedback2);
    const double gain1 = std::fabs(s.gain1);
    const double gain2 = std::fabs(s.gain2);
    const int32_t loop1Samples = LoopDelay(line, s.delay1Ms);
    const int32_t loop2Samples = LoopDelay(line, s.delay2Ms);
    const double floor = tail_decay::kFloor;
    if (std::isnan(a) || std::isnan(d) || std::isnan(s.balance) || std::isnan(gain1) ||
        std::isnan(gain2))
        return cap;
    // Line i heard: its pulses gain_i f_i^m, m = 0, 1, ..., one delay after the impulse and then every delay.
    auto alone = [&](double gain, double feedback, double delay) {
        return tail_decay::LastPulseAbove(gain, feedback, delay, delay, floor, cap);
    };
    if (s.channels < 2)
        return alone(gain1, a, loop1Samples);
    if (s.linked)
        return std::max(alone(gain1, a, loop1Samples), alone(gain2, d, loop1Samples));
    const double b = std::fabs(static_cast<double>(s.balance) * s.feedback1);
    const double c = std::fabs(static_cast<double>(1.0f - s.balance) * s.feedback2);
    // A line without feedback holds its input once; the other line then runs
    // alone and hears it one pass later as a second train of pulses.
    if (a == 0.0)
        return std::max(alone(gain1, 0.0, loop1Samples),
                        tail_decay::LastPulseOfTwoAbove(gain2, gain2 * c, loop1Samples, d,
                                                        loop2Samples, loop2Samples, floor, cap));
    if (d == 0.0)
        return std::max(alone(gain2, 0.0, loop2Samples),
                        tail_decay::LastPulseOfTwoAbove(gain1, gain1 * b, loop2Samples, a,
                                                        loop1Samples, loop1Samples, floor, cap));
    return CoupledSamples(a, b, c, d, loop1Samples, loop2Samples, gain1, gain2, cap);
}

}   // namespace

int64_t LengthSamples(const Settings& settings) {
    if (settings.sampleRate < 1)
        return 0;
    const double cap = kMaxTailSeconds * settings.sampleRate;
    const double length =
        std::max(DescribedTailSamples(settings), NeededTailSamples(settings, cap));
    return static_cast<int64_t>(std::min(length, cap));
}

}   // namespace echo_tail
