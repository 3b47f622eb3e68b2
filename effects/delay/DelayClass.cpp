#include "effects/delay/DelayClass.h"

#include <algorithm>
#include <cstring>
#include <new>

DelayClass::DelayClass(int32_t channels) : channelCount(std::max(channels, 0)) { Allocate(); }

DelayClass::~DelayClass() = default;

void DelayClass::Allocate() {
    rings.reset(new (std::nothrow) Ring[channelCount]);
    if (!rings)
        return;
    for (int32_t c = 0; c < channelCount; ++c)
        if (rings[c].Prepare(delayLength))
            rings[c].SetDelaySamples(0, delayLength);
}

int32_t DelayClass::IsReady() {
    if (!rings)
        return 0;
    for (int32_t c = 0; c < channelCount; ++c)
        if (!rings[c].Prepared())
            return 0;
    return 1;
}

void DelayClass::SetLength(int32_t length) {
    rings.reset();
    delayLength = std::max(length, 0);
    Allocate();
}

void DelayClass::Clear() {
    if (!rings)
        return;
    for (int32_t c = 0; c < channelCount; ++c)
        rings[c].Reset();
}

void DelayClass::Process(float* const* inputs, float* const* outputs, int32_t count) {
    if (count <= 0 || inputs == nullptr || outputs == nullptr || !rings)
        return;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (!rings[c].Prepared() || inputs[c] == nullptr || outputs[c] == nullptr)
            continue;
        ProcessChannel(rings[c], inputs[c], outputs[c], count);
    }
}

void DelayClass::ProcessChannel(Ring& ring, const float* x, float* y, int32_t count) const {
    const size_t n = static_cast<size_t>(count);
    if (delayLength == 0) {
        if (y != x)
            std::memmove(y, x, n * sizeof(float));
        return;
    }
    for (int32_t done = 0; done < count;) {
        const int32_t chunk = ring.Chunk(count - done);
        float* line = ring.Write(0);   // also the read tap, a full line back
        const size_t bytes = static_cast<size_t>(chunk) * sizeof(float);
        if (y == x) {
            std::swap_ranges(line, line + chunk, y + done);
        } else {
            // The line is the ring's own memory, never a host buffer.
            std::memcpy(y + done, line, bytes);
            std::memcpy(line, x + done, bytes);
        }
        ring.Advance(chunk);
        done += chunk;
    }
}
