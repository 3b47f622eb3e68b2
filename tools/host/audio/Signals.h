// Signals: the inputs the host synthesises itself. All of them are
// deterministic (a fixed-seed generator, double-precision oscillators), so
// the native and the win32 builds produce the same samples.
#pragma once

#include "tools/host/audio/AudioData.h"

#include <string>

enum class SignalKind { Impulse, Noise, Sweep, Tone, Pluck };

struct SignalSpec {
    SignalKind kind = SignalKind::Impulse;
    double toneHz = 0.0;   // for Tone
};

// "impulse", "noise", "sweep", "tone:HZ", "pluck"; throws UsageError otherwise.
SignalSpec ParseSignal(const std::string& text);

// Throws UsageError for a tone at or above the Nyquist frequency.
AudioData Synthesise(const SignalSpec& signal, int32_t sampleRate, int32_t channels,
                     double seconds);

// The demo's program: plucked notes, a run of clicks and a sweep, about four
// seconds. The stereo version pans notes and clicks left and right; the mono
// version is their mix.
AudioData DemoProgram(int32_t sampleRate, int32_t channels);
