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
    const int32_t length = ring.LengthSamples();
    if (y != x && count >= length) {
        // The whole history goes out and the line is all new input: straight
        // copies, oldest first, and the line restarts at position 0. The line
        // is the ring's own memory, never a host buffer.
        float* const line = ring.Line(0);
        const int32_t oldest = ring.WritePosition();   // the tap, a full line back
        const size_t older = static_cast<size_t>(length - oldest);
        std::memcpy(y, line + oldest, older * sizeof(float));
        std::memcpy(y + older, line, static_cast<size_t>(oldest) * sizeof(float));
        std::memcpy(y + length, x, (n - static_cast<size_t>(length)) * sizeof(float));
        std::memcpy(line, x + (n - static_cast<size_t>(length)),
                    static_cast<size_t>(length) * sizeof(float));
        ring.SetWritePosition(0);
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
