// Channel buffers with guard values on both sides of each channel, so that a
// write outside a block shows as a changed guard. Plain C++: the module tests,
// which reach the module only through its exports, use it as well.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace test_support {

using Channels = std::vector<std::vector<float>>;

class GuardedChannels {
public:
    static constexpr int32_t kGuard = 16;
    static constexpr float kGuardValue = -12345.0f;

    explicit GuardedChannels(const Channels& content) {
        for (const auto& channel : content) {
            std::vector<float> b(channel.size() + 2 * kGuard, kGuardValue);
            std::copy(channel.begin(), channel.end(), b.begin() + kGuard);
            storage.push_back(std::move(b));
        }
        for (auto& b : storage)
            pointers.push_back(b.data() + kGuard);
    }
    // `channels` buffers of `frames` samples, each holding `fill`.
    GuardedChannels(int32_t channels, int32_t frames, float fill = 0.0f)
        : GuardedChannels(Channels(static_cast<size_t>(channels),
                                   std::vector<float>(static_cast<size_t>(frames), fill))) {}

    float** Pointers() { return pointers.data(); }
    // Channel k offset by `start` samples.
    float* At(size_t k, int32_t start = 0) { return pointers[k] + start; }
    std::vector<float> Channel(size_t k) const {
        return std::vector<float>(storage[k].begin() + kGuard, storage[k].end() - kGuard);
    }
    Channels Content() const {
        Channels out;
        for (size_t k = 0; k < storage.size(); ++k)
            out.push_back(Channel(k));
        return out;
    }
    bool GuardsIntact() const {
        for (const auto& b : storage)
            for (int32_t i = 0; i < kGuard; ++i)
                if (b[i] != kGuardValue || b[b.size() - 1 - i] != kGuardValue)
                    return false;
        return true;
    }

private:
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

}   // namespace test_support
