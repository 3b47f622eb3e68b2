#include "effects/delay/DelayClass.h"

#include <algorithm>
#include <cstring>
#include <new>

DelayClass::DelayClass(int32_t channels) : channelCount(std::max(channels, 0)) { Allocate(); }

DelayClass::~DelayClass() = default;

void DelayClass::Allocate() {
    channelBuffers.reset(new (std::nothrow) std::unique_ptr<float[]>[channelCount]);
    if (!channelBuffers)
        return;
    const size_t length = static_cast<size_t>(delayLength) + static_cast<size_t>(blockLimit);
    for (int32_t c = 0; c < channelCount; ++c) {
        channelBuffers[c].reset(new (std::nothrow) float[length]);
        // The scratch part is always written before it is read.
        if (channelBuffers[c])
            std::fill_n(channelBuffers[c].get(), delayLength, 0.0f);
    }
}

int32_t DelayClass::IsReady() {
    if (!channelBuffers)
        return 0;
    for (int32_t c = 0; c < channelCount; ++c)
        if (!channelBuffers[c])
            return 0;
    return 1;
}

void DelayClass::SetLength(int32_t length) {
    channelBuffers.reset();
    delayLength = std::max(length, 0);
    Allocate();
}

void DelayClass::Clear() {
    if (!channelBuffers)
        return;
    for (int32_t c = 0; c < channelCount; ++c)
        if (channelBuffers[c])
            std::fill_n(channelBuffers[c].get(), delayLength, 0.0f);
}

void DelayClass::Process(float* const* inputs, float* const* outputs, int32_t count) {
    if (count <= 0 || inputs == nullptr || outputs == nullptr || !channelBuffers)
        return;
    for (int32_t c = 0; c < channelCount; ++c) {
        float* history = channelBuffers[c].get();
        if (history == nullptr || inputs[c] == nullptr || outputs[c] == nullptr)
            continue;
        ProcessChannel(history, inputs[c], outputs[c], count);
    }
}

void DelayClass::ProcessChannel(float* h, const float* x, float* y, int32_t count) const {
    const size_t length = static_cast<size_t>(delayLength);
    const size_t n = static_cast<size_t>(count);
    if (y != x && n >= length) {
        // Oldest samples out first, then the input shifted, then the newest input kept.
        std::memcpy(y, h, length * sizeof(float));
        std::memcpy(y + length, x, (n - length) * sizeof(float));
        std::memcpy(h, x + (n - length), length * sizeof(float));
        return;
    }
    // In place or shorter than the delay: go through the scratch space behind
    // the history, so the input chunk is read before its output is written.
    size_t done = 0;
    while (done < n) {
        const size_t k = std::min(static_cast<size_t>(blockLimit), n - done);
        std::memcpy(h + length, x + done, k * sizeof(float));
        std::memcpy(y + done, h, k * sizeof(float));
        std::memmove(h, h + k, length * sizeof(float));   // overlaps when k < length
        done += k;
    }
}
