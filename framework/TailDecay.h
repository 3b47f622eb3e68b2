// How long a feedback loop's response needs to fall below a floor, from the
// gains and the delays in samples that actually run. Echo and Reverb use it for
// the tail they render on stop; both keep their older, described length
// wherever that already reaches the floor.
//
// Times count samples from a unit impulse entering the loop; a response is a
// set of pulses (or a bound of them), and the length asked for is the time
// after which no pulse of the response exceeds the floor.
#pragma once

namespace tail_decay {

// -60 dB against the impulse that started the response (in place the impulse
// itself is heard, so the response's peak is at least this impulse).
constexpr double kFloor = 1e-3;

// Pulses amplitude * gain^m at first + m * period, m = 0, 1, ...: the time of
// the last one above the floor, 0 when none is. A gain of 1 or more never
// decays and anything NaN is not known to: both answer capSamples (unless the
// amplitude is 0). A gain of 0 leaves the single first pulse.
double LastPulseAbove(double amplitude, double gain, double firstSamples, double periodSamples,
                      double floor, double capSamples);

// Two such pulse trains of one loop (same gain and period), the second entering
// offsetSamples after the first: where they meet their pulses add.
double LastPulseOfTwoAbove(double amplitude, double secondAmplitude, double offsetSamples,
                           double gain, double firstSamples, double periodSamples, double floor,
                           double capSamples);

// The smallest n at which sum_k amplitudes[k] * exp(-rates[k] * n) has fallen
// to the floor (every rate above 0), at most capSamples; 0 when it starts there.
double SamplesUntilBelow(const double* amplitudes, const double* rates, int count, double floor,
                         double capSamples);

}   // namespace tail_decay
