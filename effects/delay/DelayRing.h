// DelayRing: kLines lines of lengthSamples that share one write position,
// and kTaps read positions, each its own delay behind the write position.
// A caller runs a block in chunks that end where a position reaches the end
// of its line, so the per-sample code needs no wrap test:
//
//   for (int32_t done = 0; done < n;) {
//       const int32_t chunk = ring.Chunk(n - done);
//       ... ring.Write(line)[i], ring.Read(line, tap)[i] for i < chunk ...
//       ring.Advance(chunk);
//       done += chunk;
//   }
//
// A delay of 0 and one of lengthSamples both read where the write goes:
// read before the write, that sample is a full line old.
#pragma once

#include "framework/FiniteSample.h"
#include "framework/SampleMemory.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

template <int32_t kLines, int32_t kTaps>
class DelayRing {
public:
    static_assert(kLines >= 1 && kTaps >= 1, "a ring has a line and a tap");

    // [not the audio thread] new silent lines; the write position goes to 0
    // and the taps keep their delays, limited to the new length. false when
    // the memory cannot be had: the ring then stays as it was.
    bool Prepare(int32_t lengthSamples) {
        const int32_t length = std::max(lengthSamples, 0);
        const uint64_t samples = uint64_t{kLines} * static_cast<uint64_t>(length);
        if (samples > std::numeric_limits<size_t>::max() / sizeof(float))
            return false;
        // Never an empty array: a ring of length 0 is prepared too.
        SampleBuffer next = AllocateSamples(std::max<size_t>(static_cast<size_t>(samples), 1));
        if (!next)
            return false;
        memory = std::move(next);
        lineLength = length;
        writePos = 0;
        for (int32_t tap = 0; tap < kTaps; ++tap)
            SetDelaySamples(tap, delaySamples[tap]);
        return true;
    }
    void Release() {
        memory.reset();
        lineLength = 0;
        writePos = 0;
        for (int32_t& position : readPos)
            position = 0;
    }
    bool Prepared() const { return memory != nullptr; }

    // Whether the `samples` written last in each of the first `lines` lines
    // are all numbers (StateWatch says how many to look at).
    bool Finite(int32_t lines, int32_t samples) const {
        for (int32_t line = 0; line < std::min(lines, kLines); ++line)
            if (!FiniteBehind(memory.get() + size_t(line) * size_t(lineLength), lineLength,
                              writePos, samples))
                return false;
        return true;
    }

    // Silences every line; positions and delays stay.
    void Reset() {
        if (memory)
            std::fill_n(memory.get(), size_t{kLines} * static_cast<size_t>(lineLength), 0.0f);
    }

    // Limited to [0, lengthSamples]; the tap moves to the new delay at once.
    void SetDelaySamples(int32_t tap, int32_t delay) {
        delaySamples[tap] = std::clamp(delay, 0, lineLength);
        const int32_t position = writePos - delaySamples[tap];
        readPos[tap] = position < 0 ? position + lineLength : position;
    }
    int32_t DelaySamples(int32_t tap) const { return delaySamples[tap]; }
    // Puts the write position at `position` (taken into the line) and every
    // tap its delay behind it: for a caller that has just written the whole
    // line anew, in order from `position`.
    void SetWritePosition(int32_t position) {
        writePos = lineLength > 0 ? std::clamp(position, 0, lineLength - 1) : 0;
        for (int32_t tap = 0; tap < kTaps; ++tap)
            SetDelaySamples(tap, delaySamples[tap]);
    }
    int32_t LengthSamples() const { return lineLength; }
    int32_t WritePosition() const { return writePos; }

    // At most `samples`, and no further than the write position and the
    // first `taps` taps can go before one of them wraps; 0 when either is 0.
    int32_t Chunk(int32_t samples, int32_t taps = kTaps) const {
        int32_t chunk = std::min(samples, lineLength - writePos);
        for (int32_t tap = 0; tap < taps; ++tap)
            chunk = std::min(chunk, lineLength - readPos[tap]);
        return std::max(chunk, 0);
    }
    float* Line(int32_t line) { return memory.get() + size_t(line) * size_t(lineLength); }
    float* Write(int32_t line) { return Line(line) + writePos; }
    const float* Read(int32_t line, int32_t tap) { return Line(line) + readPos[tap]; }
    int32_t ReadPosition(int32_t tap) const { return readPos[tap]; }
    // How far the write position runs ahead of a tap within the current chunk.
    int32_t WriteAhead(int32_t tap) const { return writePos - readPos[tap]; }

    // Moves every position on by `chunk`, which Chunk allowed.
    void Advance(int32_t chunk) {
        Step(writePos, chunk);
        for (int32_t& position : readPos)
            Step(position, chunk);
    }

private:
    void Step(int32_t& position, int32_t chunk) const {
        position += chunk;   // a tap Chunk did not look at may pass the end
        if (position >= lineLength)
            position -= lineLength;
    }

    SampleBuffer memory;
    int32_t lineLength = 0;
    int32_t writePos = 0;
    int32_t readPos[kTaps] = {};
    int32_t delaySamples[kTaps] = {};
};
