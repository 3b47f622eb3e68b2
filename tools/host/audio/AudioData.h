// AudioData: planar 32-bit float audio, the host's one in-memory form of a
// file, a synthesised signal or an engine's output.
#pragma once

#include "tools/hostkit/HostAnswers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using hostkit::kMaxChannels;

struct AudioData {
    int32_t sampleRate = 0;
    std::vector<std::vector<float>> channels;

    int32_t ChannelCount() const { return static_cast<int32_t>(channels.size()); }
    int64_t Frames() const {
        return channels.empty() ? 0 : static_cast<int64_t>(channels[0].size());
    }

    static AudioData Silence(int32_t sampleRate, int32_t channelCount, int64_t frames) {
        AudioData audio;
        audio.sampleRate = sampleRate;
        audio.channels.assign(static_cast<size_t>(channelCount),
                              std::vector<float>(static_cast<size_t>(frames), 0.0f));
        return audio;
    }
};
