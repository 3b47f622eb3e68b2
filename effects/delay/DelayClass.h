// DelayClass: delays every channel of a block by a whole number of samples.
// No interpolation, feedback or gain: a channel's output is its input
// delayLength samples earlier, across block boundaries.
//
// Each channel keeps its history in a ring of delayLength samples whose read
// tap is a full line behind the write position: the sample read is the one
// the write then replaces. Chunks up to the ring's end move as block copies,
// in place as one swap; a separate block at least a line long goes out as
// straight copies of the history and the input, without the ring's chunks.
#pragma once

#include "effects/delay/DelayRing.h"

#include <cstdint>
#include <memory>

class DelayClass {
public:
    // Starts at 1024 samples of silence; the owner then sets its own length.
    explicit DelayClass(int32_t channels = 1);
    DelayClass(const DelayClass&) = delete;
    DelayClass& operator=(const DelayClass&) = delete;

    // 1 when every channel buffer exists; Process and Clear need it.
    virtual int32_t IsReady();
    // Reallocates every channel; the history restarts silent, also for an
    // unchanged length. A negative length is taken as 0.
    virtual void SetLength(int32_t length);
    // [audio thread] count samples of each channel; an output may be its input.
    virtual void Process(float* const* inputs, float* const* outputs, int32_t count);
    virtual ~DelayClass();
    // Silences the history; the length stays.
    virtual void Clear();

    int32_t DelayLength() const { return delayLength; }

private:
    void Allocate();
    using Ring = DelayRing<1, 1>;
    void ProcessChannel(Ring& ring, const float* x, float* y, int32_t count) const;

    int32_t channelCount = 1;
    int32_t delayLength = 1024;
    std::unique_ptr<Ring[]> rings;
};
