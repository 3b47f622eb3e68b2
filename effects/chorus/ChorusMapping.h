// ChorusMapping: what the Chorus's parameter values come to in its core, as
// pure functions: the delay in samples and the gains of the two feedback paths.
#pragma once

#include <cstdint>

struct ChorusFeedbackGains {
    float modulated = 0.0f;   // the summed wet signal into both lines
    float fixed = 0.0f;       // each line's oldest sample into itself
};

// Delay of `delayMs` at `sampleRate` as a fraction of the 4096-sample line,
// limited to 0.0001-0.99, in whole samples made even: 12 at least, 4054 at
// most, whatever the rate.
int32_t ChorusDelaySamples(int32_t sampleRate, float delayMs);

// Feedback acts as at most 0.99, Fb Balance as 0.001-0.99, so neither path is
// ever fully off while Feedback is above 0.
ChorusFeedbackGains ChorusFeedback(float amount, float balance);
