// EchoTail: how many samples of repeats the Echo renders when it stops in host
// mode 2. At least the repeats of the longer delay until the larger feedback
// has fallen by 70 dB, and longer where the loop that runs (the cross feed, a
// delay of a full line) needs it to bring an impulse 60 dB down; at most one
// minute, which a loop that does not decay gets.
#pragma once

#include <cstdint>

namespace echo_tail {

// What the length depends on, as the engine holds it.
struct Settings {
    float feedback1, feedback2, delay1Ms, delay2Ms, balance;
    float gain1, gain2;   // linear gains of the repeats
    int32_t channels;
    bool linked;
    int32_t sampleRate;   // also the samples per line
};

// Samples a stop renders for these settings (before any early end by the host).
int64_t LengthSamples(const Settings& settings);

}   // namespace echo_tail
