// BenchLoop: the timing loop behind fxhost bench and the LADSPA peer host, so
// both feed the same noise through the same buffers with the same clock.
//
// The audio passes through a ring of 8192 frames per channel (or one block,
// when longer): a pass fills the ring untimed (as a host's decoder would),
// then the clock runs only while the ring is handed over block by block
// (what a clock reading itself costs is taken off each span). The
// ring stays in cache, as a host's block buffers do; only the effect's own
// work is measured.
//
// Each ring's channels start on a cache line, each at its own place in a
// 4 KB window, the next from a fixed-seed sequence: where a buffer lies
// against an effect's delay lines (the same offset within a page, for one)
// moves a figure by several percent, and the heaps of two builds place a
// buffer differently. So each repetition meets another placement, the same
// sequence on every build, and no single accident of the heap decides.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace bench {

// Uniform white noise at -6 dBFS peak from a fixed-seed xorshift generator:
// the same samples on every build and in every program that uses it.
class Noise {
public:
    explicit Noise(uint32_t seed = 0x9E3779B9u) : state(seed != 0 ? seed : 1u) {}
    float Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f) * 0.5f;
    }

private:
    uint32_t state;
};

// What a pass puts in the ring: white noise, or a burst of noise followed by
// silence (the denormal run).
struct Program {
    int64_t burstFrames = -1;   // < 0: noise throughout
};

inline int32_t RingFrames(int32_t block) {
    const int32_t target = 8192;
    return block >= target ? block : (target / block) * block;
}

// Buffers of one run: `channels` rings, the first `inputChannels` of them
// carrying the program, the rest (outputs beyond the inputs) silent.
class Ring {
public:
    Ring(int32_t channels, int32_t inputChannels, int32_t block)
        : frames(RingFrames(block)), inputs(inputChannels),
          data(static_cast<size_t>(channels),
               std::vector<float>(static_cast<size_t>(frames) + kPlacementSlack)),
          noise(static_cast<size_t>(inputChannels)) {
        for (int32_t c = 0; c < inputChannels; ++c)
            noise[static_cast<size_t>(c)] = Noise(0x9E3779B9u + 7919u * static_cast<uint32_t>(c));
        for (auto& channel : data) {
            const auto address = reinterpret_cast<uintptr_t>(channel.data());
            const size_t aligned = ((address + 63) & ~uintptr_t{63}) - address;
            bases.push_back(channel.data() + aligned / sizeof(float) + 16 * NextPlacement());
        }
        pointers = bases;
    }

    int32_t Frames() const { return frames; }
    int32_t Channels() const { return static_cast<int32_t>(data.size()); }
    float* Channel(int32_t c) { return bases[static_cast<size_t>(c)]; }

    // Fills `count` frames starting at program frame `at`.
    void Fill(const Program& program, int64_t at, int32_t count) {
        for (int32_t c = 0; c < Channels(); ++c) {
            float* x = Channel(c);
            if (c >= inputs) {
                std::fill(x, x + count, 0.0f);
                continue;
            }
            Noise& n = noise[static_cast<size_t>(c)];
            for (int32_t i = 0; i < count; ++i)
                x[i] = program.burstFrames < 0 || at + i < program.burstFrames ? n.Next() : 0.0f;
        }
    }

    // Pointers to every channel at `offset`, for one block.
    float* const* At(int32_t offset) {
        for (size_t c = 0; c < data.size(); ++c)
            pointers[c] = bases[c] + offset;
        return pointers.data();
    }

private:
    static constexpr size_t kPlacementSlack =
        1024 + 16;   // a 4 KB window and a cache line, in samples
    // 0..63: where in the window the next channel starts, in cache lines.
    static size_t NextPlacement() {
        static uint32_t state = 0x2545F491u;
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state >> 26;
    }
    int32_t frames;
    int32_t inputs;
    std::vector<std::vector<float>> data;
    std::vector<Noise> noise;
    std::vector<float*> pointers;
    std::vector<float*> bases;
};

using Clock = std::chrono::steady_clock;

// What reading the clock itself adds to a timed span (the median of many
// back-to-back readings), taken off every span: on some systems a reading
// costs as much as a cheap effect's pass of 16 blocks, and differently so
// on each build.
inline Clock::duration ClockCost() {
    static const Clock::duration cost = [] {
        std::vector<Clock::duration> spans(201);
        for (Clock::duration& span : spans) {
            const Clock::time_point a = Clock::now();
            span = Clock::now() - a;
        }
        std::sort(spans.begin(), spans.end());
        return spans[spans.size() / 2];
    }();
    return cost;
}

// One timed span, less the clock's own cost (never below zero).
inline Clock::duration Span(Clock::time_point start, Clock::time_point end) {
    const Clock::duration span = end - start - ClockCost();
    return span > Clock::duration::zero() ? span : Clock::duration::zero();
}

// Seconds spent in `run(channels, count)` for `totalFrames` frames of the
// program, in blocks of `block` frames. `run` works in place.
template <class Run>
double TimeProgram(Ring& ring, const Program& program, int64_t totalFrames, int32_t block,
                   Run run) {
    Clock::duration spent{};
    for (int64_t done = 0; done < totalFrames;) {
        const int32_t pass =
            static_cast<int32_t>(std::min<int64_t>(ring.Frames(), totalFrames - done));
        ring.Fill(program, done, pass);
        const Clock::time_point start = Clock::now();
        for (int32_t offset = 0; offset < pass; offset += block)
            run(ring.At(offset), std::min(block, pass - offset));
        spent += Span(start, Clock::now());
        done += pass;
    }
    return std::chrono::duration<double>(spent).count();
}

inline double Median(std::vector<double> values) {
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

struct Figure {
    double nsPerFrame = 0.0;
    double realTime = 0.0;   // audio seconds per second of processing
};

inline Figure FigureOf(double seconds, int64_t frames, int32_t sampleRate) {
    Figure f;
    if (frames > 0)
        f.nsPerFrame = seconds * 1e9 / static_cast<double>(frames);
    if (seconds > 0.0)
        f.realTime = static_cast<double>(frames) / sampleRate / seconds;
    return f;
}

// The limits every run is compared with, timed the same way over the same
// ring: a block copy from a second ring, and an in-place gain one sample at
// a time (vectorisation off, so it stands for a plain scalar loop).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
inline void
ScalarGain(float* x, int32_t count, float gain) {
#if defined(__clang__)
#pragma clang loop vectorize(disable) interleave(disable)
#endif
    for (int32_t i = 0; i < count; ++i)
        x[i] *= gain;
}

inline double TimeMemcpy(int32_t channels, int64_t totalFrames, int32_t block) {
    Ring source(channels, channels, block);
    Ring target(channels, 0, block);
    source.Fill(Program{}, 0, source.Frames());
    Clock::duration spent{};
    for (int64_t done = 0; done < totalFrames;) {
        const int32_t pass =
            static_cast<int32_t>(std::min<int64_t>(source.Frames(), totalFrames - done));
        target.Fill(Program{}, 0, pass);   // same cache state as an effect's pass
        const Clock::time_point start = Clock::now();
        for (int32_t offset = 0; offset < pass; offset += block) {
            const int32_t n = std::min(block, pass - offset);
            for (int32_t c = 0; c < channels; ++c)
                std::memcpy(target.Channel(c) + offset, source.Channel(c) + offset,
                            sizeof(float) * static_cast<size_t>(n));
        }
        spent += Span(start, Clock::now());
        done += pass;
    }
    return std::chrono::duration<double>(spent).count();
}

inline double TimeScalarGain(int32_t channels, int64_t totalFrames, int32_t block) {
    Ring ring(channels, channels, block);
    volatile float gainWord = 0.5f;   // not a constant the compiler could fold
    const float gain = gainWord;
    return TimeProgram(ring, Program{}, totalFrames, block, [&](float* const* x, int32_t n) {
        for (int32_t c = 0; c < channels; ++c)
            ScalarGain(x[c], n, gain);
    });
}

}   // namespace bench
