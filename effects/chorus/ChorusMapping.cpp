/*
 * Turns Chorus settings into numbers the core can use, by arithmetic alone, so equal arguments
 * give equal results.
 */
#include "effects/chorus/ChorusMapping.h"

#include "effects/chorus/ChorusCore.h"

#include <algorithm>

namespace {

constexpr float kMinDelayFraction = 0.0001f;
constexpr float kMaxDelayFraction = 0.99f;   // 4054 samples at most, made even
constexpr float kMaxFeedback = 0.99f;
constexpr float kMinBalance = 0.001f;   // neither path is ever fully off
constexpr float kMaxBalance = 0.99f;

}   // namespace

int32_t ChorusDelaySamples(int32_t sampleRate, float delayMs) {
    float fraction = static_cast<float>(sampleRate) * delayMs * 0.001f / 4096.0f;
    fraction = std::clamp(fraction, kMinDelayFraction, kMaxDelayFraction);
    // Clearing the lowest bit rounds down to even: 3 ms at 44100 Hz is 132.3, so 132; 60 ms at
    // 96000 Hz hits the 0.99 limit, 4055, so 4054.
    const int32_t d = static_cast<int32_t>(4096.0f * fraction) & ~1;
    return d < ChorusCore::kMinDelaySamples ? ChorusCore::kMinDelaySamples : d;
}

ChorusFeedbackGains ChorusFeedback(float amount, float balance) {
    const float b = amount > kMaxFeedback ? kMaxFeedback : amount;
    const float a = std::clamp(balance, kMinBalance, kMaxBalance);
    // Amount and balance both 0.75 give 0.046875 modulated and 0.5625 fixed.
    return {(1.0f - a) * b * 0.25f, b * a};
}
