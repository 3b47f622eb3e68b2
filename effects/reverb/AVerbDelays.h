// AVerbDelays: where the Reverb's delays lie in the PrimeTable and what its
// early taps weigh, as pure functions of the parameter values.
//
// A fraction f (clamped to 0-0.95) picks the first entry q = count x f; a
// spread w (clamped to 0-0.98) sets the step between entries,
// (count - q) x w / 4 for the combs and / 5 for the taps. So the delays are
// sample counts that do not follow the rate, and none passes the table's end.
#pragma once

#include <cstdint>

constexpr int32_t kAVerbCombs = 4;
constexpr int32_t kAVerbTaps = 5;

// Comb delays from Size and Width. Comb k takes the k-th step in the order
// 0, 2, 1, 3: the left output hears the shortest and the third, the right
// the second and the longest.
void AVerbCombDelays(const int32_t* primes, int32_t primeCount, float sizeFraction, float spread,
                     int32_t (&delays)[kAVerbCombs]);

// Tap delays from ER Start and ER Width, tap 0 the shortest.
void AVerbTapDelays(const int32_t* primes, int32_t primeCount, float startFraction, float spread,
                    int32_t (&delays)[kAVerbTaps]);

// Tap k weighs (1 - directGain) x decay^k: ER Gain 0 dB silences the taps.
void AVerbTapGains(float directGain, float decay, float (&gains)[kAVerbTaps]);
