#include "tools/host/engine/EngineSession.h"

#include "tools/host/engine/Chain.h"
#include "tools/host/engine/HostKit.h"

void CheckSessionInput(const AudioData& input, const SessionOptions& options) {
    const int32_t inChannels = input.ChannelCount();
    if (inChannels < 1 || inChannels > kMaxChannels)
        throw HostError("input has " + std::to_string(inChannels) + " channels (1 to 8 supported)");
    for (const auto& channel : input.channels)
        if (static_cast<int64_t>(channel.size()) != input.Frames())
            throw HostError("input channels differ in length");
    if (input.sampleRate <= 0)
        throw HostError("input sample rate " + std::to_string(input.sampleRate) + " Hz");
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize)
        throw HostError("block size " + std::to_string(options.blockSize) + " (1 to " +
                        std::to_string(kMaxBlockSize) + ")");
}

SessionResult RunEffect(const EffectFactories& effect, const AudioData& input,
                        const SessionOptions& options) {
    return RunChain({ChainStage{effect, options.settings}}, input, options);
}
