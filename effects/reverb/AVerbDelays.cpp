/*
 * Turns the reverb's settings into comb delays, tap delays and tap gains. Both delay functions
 * walk evenly spaced steps through the caller's table and differ in the share of the remaining
 * range per step and in which slot takes each step. Nothing is kept between calls.
 */
#include "effects/reverb/AVerbDelays.h"

#include "effects/reverb/AVerbLoops.h"

#include <algorithm>
#include <cassert>

namespace {

constexpr float kMaxFraction = 0.95f;
constexpr float kMaxSpread = 0.98f;   // keeps the longest delay inside the table
constexpr int32_t kCombStepOrder[kAVerbCombs] = {0, 2, 1, 3};

// The entries from `fraction` on, `delays` of them `share` of the rest apart.
template <int32_t kCount>
void Steps(const int32_t* primes, int32_t primeCount, float fraction, float spread,
           long double share, const int32_t (&order)[kCount], int32_t (&delays)[kCount]) {
    const float f = std::clamp(fraction, 0.0f, kMaxFraction);
    const float w = std::clamp(spread, 0.0f, kMaxSpread);
    float q = static_cast<float>(primeCount) * f;
    const auto step = static_cast<float>((static_cast<long double>(primeCount) - q) * w * share);
    // With 1000 entries, fraction 0.2, spread 0.5 and share 0.25, q starts at 200 and grows by
    // 100: entries 200, 300, 400, 500 go to combs 0, 2, 1, 3.
    for (int32_t k : order) {
        const auto entry = static_cast<int32_t>(q);
        assert(entry >= 0 && entry < primeCount);
        assert(primes[entry] >=
               averb_loops::kMinDelaySamples);   // the loops read several samples at once
        delays[k] = primes[entry];
        q += step;
    }
}

}   // namespace

void AVerbCombDelays(const int32_t* primes, int32_t primeCount, float sizeFraction, float spread,
                     int32_t (&delays)[kAVerbCombs]) {
    Steps(primes, primeCount, sizeFraction, spread, 0.25L, kCombStepOrder, delays);
}

void AVerbTapDelays(const int32_t* primes, int32_t primeCount, float startFraction, float spread,
                    int32_t (&delays)[kAVerbTaps]) {
    constexpr int32_t kInOrder[kAVerbTaps] = {0, 1, 2, 3, 4};
    Steps(primes, primeCount, startFraction, spread, 0.2L, kInOrder, delays);
}

void AVerbTapGains(float directGain, float decay, float (&gains)[kAVerbTaps]) {
    gains[0] = 1.0f - directGain;
    // Direct gain 0.1 and decay 0.5 give 0.9, 0.45, 0.225 and so on.
    for (int32_t tap = 1; tap < kAVerbTaps; ++tap)
        gains[tap] = gains[tap - 1] * decay;
}
