/*
 * Builds test signals in memory, the same samples for the same arguments. ParseSignal turns a word
 * into a SignalSpec, and Synthesise fills a silent AudioData from it. DemoProgram lays plucks,
 * clicks and a sweep along a fixed four-second timeline. Pluck and Sweep make mono double buffers
 * that peak at no more than 1, and Add mixes them into a float channel at an offset and gain, so
 * level and panning are decided by the callers.
 */
#include "tools/host/audio/Signals.h"

#include "tools/host/engine/HostKit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLevel = 0.5;   // -6 dBFS: room for effects that add

// splitmix64: tiny, and the same sequence everywhere.
class Random {
public:
    // Any seed will do, 0 included, because the state moves on by adding an odd constant.
    explicit Random(uint64_t seed) : state(seed) {}
    // Uniform in [-1, 1).
    double Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits times 2^-52 cover [0, 2), and subtracting 1 centres them.
        return static_cast<double>(z >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

private:
    uint64_t state;
};

// One plucked string (Karplus-Strong): a noise burst circulating in a line
// one period long through a two-point average.
std::vector<double> Pluck(int32_t sampleRate, double frequencyHz, double seconds, uint64_t seed) {
    // The pitch is rounded to a whole number of samples: 220 Hz at 48000 Hz gives 218.18, so a
    // line of 218.
    const size_t period = static_cast<size_t>(std::lround(sampleRate / frequencyHz));
    const size_t length = static_cast<size_t>(seconds * sampleRate);
    // At least two cells, so that line[next] is never the cell being replaced.
    std::vector<double> line(period < 2 ? 2 : period);
    Random random(seed);
    for (double& v : line)
        v = random.Next();
    std::vector<double> out(length);
    size_t pos = 0;
    // Starts just above 0 so that the division below is defined even if each sample is 0.
    double peak = 1e-12;
    for (size_t i = 0; i < length; ++i) {
        const size_t next = pos + 1 == line.size() ? 0 : pos + 1;
        const double v = line[pos];
        out[i] = v;
        // The new value comes out one full period later, as the average of this sample and the one
        // after it. Averaging weakens high frequencies most, so the tone dulls as it fades.
        line[pos] = 0.498 * (v + line[next]);   // just under 0.5: the string decays
        pos = next;
        peak = std::fmax(peak, std::fabs(v));
    }
    for (double& v : out)
        v /= peak;
    return out;
}

// Mixes onto what is already there. A source that runs past the end of the channel is cut off,
// which lets notes start near the end without a length check by the caller.
void Add(std::vector<float>& channel, const std::vector<double>& source, size_t at, double gain) {
    for (size_t i = 0; i < source.size() && at + i < channel.size(); ++i)
        channel[at + i] += static_cast<float>(gain * source[i]);
}

std::vector<double> Sweep(int32_t sampleRate, double seconds, double fromHz, double toHz) {
    const size_t length = static_cast<size_t>(seconds * sampleRate);
    std::vector<double> out(length);
    // The two frequencies must be positive and differ, as the phase below divides by this
    // logarithm.
    const double ratio = std::log(toHz / fromHz);
    for (size_t i = 0; i < length; ++i) {
        const double t = static_cast<double>(i) / sampleRate;
        // The integral of a frequency that grows exponentially from fromHz to toHz. From 20 to
        // 20000 Hz it passes about 632 Hz at half time, so each octave lasts equally long.
        const double phase =
            2.0 * kPi * fromHz * seconds / ratio * (std::exp(t / seconds * ratio) - 1.0);
        out[i] = std::sin(phase);
    }
    // 10 ms raised-cosine ends: a sweep cut off at full level would add a click.
    const size_t fade = std::min(length / 2, static_cast<size_t>(sampleRate / 100));
    // At 48000 Hz each fade is 480 samples; the limit of half the length keeps the two from
    // overlapping in a short sweep. The gain starts at 0, so the first and last samples become 0.
    for (size_t i = 0; i < fade; ++i) {
        const double g = 0.5 - 0.5 * std::cos(kPi * static_cast<double>(i) / fade);
        out[i] *= g;
        out[length - 1 - i] *= g;
    }
    return out;
}

// Synthesise cycles through all of these, while DemoProgram takes the first four in order, so a
// change here alters both.
constexpr double kNotesHz[] = {220.0, 261.6256, 329.6276, 440.0, 391.9954, 329.6276};

}   // namespace

SignalSpec ParseSignal(const std::string& text) {
    SignalSpec signal;
    if (text == "impulse")
        signal.kind = SignalKind::Impulse;
    else if (text == "noise")
        signal.kind = SignalKind::Noise;
    else if (text == "sweep")
        signal.kind = SignalKind::Sweep;
    else if (text == "pluck")
        signal.kind = SignalKind::Pluck;
    else if (text.compare(0, 5, "tone:") == 0) {
        const char* begin = text.c_str() + 5;
        char* end = nullptr;
        const double hz = std::strtod(begin, &end);
        // Refuses "tone:" with no number, trailing text as in "tone:440x", and infinities or NaN.
        // The upper limit depends on the sample rate, so Synthesise checks it.
        if (end == begin || *end != '\0' || !std::isfinite(hz) || hz <= 0.0)
            throw UsageError("signal '" + text +
                             "': the tone needs a frequency above 0, as tone:440");
        signal.kind = SignalKind::Tone;
        signal.toneHz = hz;
    } else {
        throw UsageError("unknown signal '" + text + "' (impulse, noise, sweep, tone:HZ, pluck)");
    }
    return signal;
}

AudioData Synthesise(const SignalSpec& signal, int32_t sampleRate, int32_t channels,
                     double seconds) {
    const int64_t frames = static_cast<int64_t>(std::llround(seconds * sampleRate));
    AudioData audio = AudioData::Silence(sampleRate, channels, frames);
    // Must come before the switch: the impulse writes channel[0], which does not exist in an empty
    // channel.
    if (frames == 0)
        return audio;
    switch (signal.kind) {
    case SignalKind::Impulse:
        for (auto& channel : audio.channels)
            channel[0] = 1.0f;
        break;
    case SignalKind::Noise:
        for (int32_t c = 0; c < channels; ++c) {
            // Seeding by channel index also means that a channel's noise does not depend on how
            // many channels there are.
            Random random(0x5EEDull + static_cast<uint64_t>(c));   // decorrelated channels
            for (float& v : audio.channels[static_cast<size_t>(c)])
                v = static_cast<float>(kLevel * random.Next());
        }
        break;
    case SignalKind::Sweep: {
        // Stays below half the sample rate: 44100 Hz gives 19845, while 48000 Hz reaches the 20000
        // limit.
        const double top = std::fmin(20000.0, 0.45 * sampleRate);
        const std::vector<double> sweep = Sweep(sampleRate, seconds, 20.0, top);
        for (auto& channel : audio.channels)
            Add(channel, sweep, 0, kLevel);
        break;
    }
    case SignalKind::Tone: {
        if (signal.toneHz >= 0.5 * sampleRate)
            throw UsageError("tone of " + std::to_string(signal.toneHz) +
                             " Hz is not below half the " + std::to_string(sampleRate) +
                             " Hz sample rate");
        for (auto& channel : audio.channels)
            for (int64_t i = 0; i < frames; ++i)
                channel[static_cast<size_t>(i)] =
                    static_cast<float>(kLevel * std::sin(2.0 * kPi * signal.toneHz *
                                                         static_cast<double>(i) / sampleRate));
        break;
    }
    case SignalKind::Pluck: {
        // A note every half second, alternating sides when there are two or more channels.
        const size_t step = static_cast<size_t>(sampleRate / 2);
        size_t note = 0;
        for (size_t at = 0; at < static_cast<size_t>(frames); at += step, ++note) {
            const double hz = kNotesHz[note % (sizeof kNotesHz / sizeof kNotesHz[0])];
            // Each note lasts 1.5 s against a step of half a second, so up to three overlap. The
            // seed changes with the note, so a repeated pitch starts from a different burst.
            const std::vector<double> pluck = Pluck(sampleRate, hz, 1.5, 0xA11CEull + note);
            for (int32_t c = 0; c < channels; ++c) {
                // Even notes are near on even channels and odd notes on odd ones; the far side
                // gets 0.5 * 0.35 = 0.175.
                const bool near = channels == 1 || (c % 2) == static_cast<int32_t>(note % 2);
                Add(audio.channels[static_cast<size_t>(c)], pluck, at,
                    kLevel * (near ? 1.0 : 0.35));
            }
        }
        break;
    }
    }
    return audio;
}

AudioData DemoProgram(int32_t sampleRate, int32_t channels) {
    const double seconds = 4.0;
    AudioData audio =
        AudioData::Silence(sampleRate, channels, static_cast<int64_t>(seconds * sampleRate));
    auto pan = [&](int32_t c, int32_t side) {   // side 0 left, 1 right
        if (channels == 1)
            return 1.0;
        return (c % 2) == side ? 0.9 : 0.25;
    };
    // 0 to 2 s: four plucked notes, every half second.
    for (size_t n = 0; n < 4; ++n) {
        // The fourth note starts at 1.5 s and rings until 2.7 s, beneath the clicks and the start
        // of the sweep.
        const std::vector<double> pluck = Pluck(sampleRate, kNotesHz[n], 1.2, 0xA11CEull + n);
        for (int32_t c = 0; c < channels; ++c)
            Add(audio.channels[static_cast<size_t>(c)], pluck,
                n * static_cast<size_t>(sampleRate) / 2,
                kLevel * pan(c, static_cast<int32_t>(n % 2)));
    }
    // 2.0 to 2.5 s: five clicks, a tenth of a second apart.
    for (size_t k = 0; k < 5; ++k) {
        // Multiplies before dividing to keep whole samples exact: at 48000 Hz the clicks start at
        // 96000, 100800 and so on to 115200.
        const size_t at =
            static_cast<size_t>(sampleRate) * 2 + k * static_cast<size_t>(sampleRate) / 10;
        // A click is four samples of alternating sign, 0.72, -0.36, 0.72, -0.36 on the near side.
        // They are written without the bounds test that Add has; the last click starts at 2.4 s,
        // well before the 4 s end at usual audio rates.
        for (int32_t c = 0; c < channels; ++c)
            for (size_t i = 0; i < 4; ++i)
                audio.channels[static_cast<size_t>(c)][at + i] += static_cast<float>(
                    0.8 * pan(c, static_cast<int32_t>(k % 2)) * (i % 2 ? -0.5 : 1.0));
    }
    // 2.5 to 4 s: a sweep in the middle.
    const std::vector<double> sweep =
        Sweep(sampleRate, 1.5, 40.0, std::fmin(16000.0, 0.45 * sampleRate));
    // Equal in all channels, without pan. At 48000 Hz it starts at 120000 and its 72000 samples
    // end exactly with the buffer.
    for (int32_t c = 0; c < channels; ++c)
        Add(audio.channels[static_cast<size_t>(c)], sweep, static_cast<size_t>(sampleRate) * 5 / 2,
            0.3);
    return audio;
}
