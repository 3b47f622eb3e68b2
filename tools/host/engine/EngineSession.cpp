#include "tools/host/engine/EngineSession.h"

#include "tools/host/engine/Chain.h"
#include "tools/host/engine/EngineStage.h"
#include "tools/host/commands/HostError.h"

#include <cstdio>

namespace {

intptr_t Dispatch(EngineInterface* engine, int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
    return engine->dispatch(engine, opcode, a, b);
}

}  // namespace

int32_t VC_CDECL HostRequestData::Answer(void* hostData, EngineInterface*, int32_t request,
                                         intptr_t value, intptr_t) {
    auto* self = static_cast<HostRequestData*>(hostData);
    if (self == nullptr)
        return 0;
    switch (request) {
    case VC_REQUEST_MODE:
        return self->modeAnswer;
    case VC_REQUEST_FORMAT_CHANGED:
        // Renegotiated by the host between calls: never from inside the engine's call.
        self->formatChangePending = true;
        ++self->formatChangeRequests;
        return 1;
    case VC_REQUEST_TAIL: {
        const auto* block = reinterpret_cast<const TailBlock*>(value);
        if (block == nullptr || block->sampleCount < 0 || block->channelCount < 1 ||
            (block->sampleCount > 0 && block->buffers == nullptr)) {
            ++self->malformedTailBlocks;
            return 0;
        }
        if (self->tailChannels < 1)
            return 0;  // not collecting
        const int64_t have = self->tail.empty() ? 0 : static_cast<int64_t>(self->tail[0].size());
        if (have + block->sampleCount > self->tailLimitFrames) {
            self->tailCut = true;
            return 0;
        }
        if (static_cast<int32_t>(self->tail.size()) != self->tailChannels)
            self->tail.resize(static_cast<size_t>(self->tailChannels));
        if (block->channelCount != self->tailChannels)
            ++self->malformedTailBlocks;
        for (int32_t c = 0; c < self->tailChannels; ++c) {
            std::vector<float>& channel = self->tail[static_cast<size_t>(c)];
            const float* source = c < block->channelCount ? block->buffers[c] : nullptr;
            if (source == nullptr)
                channel.insert(channel.end(), static_cast<size_t>(block->sampleCount), 0.0f);
            else
                channel.insert(channel.end(), source, source + block->sampleCount);
        }
        ++self->tailBlocks;
        return 1;
    }
    case VC_REQUEST_INFO: {
        auto** slot = reinterpret_cast<void**>(value);
        if (slot == nullptr)
            return 0;
        *slot = &self->info;
        return 1;
    }
    default:
        ++self->otherRequests;
        return 0;
    }
}

intptr_t VC_CDECL EventLog::Notify(EngineObserver* observer, int32_t event, intptr_t, intptr_t) {
    auto* log = reinterpret_cast<EventLog*>(observer);
    if (log != nullptr)
        log->events.push_back(event);
    return 1;  // event 4's answer, as an engine without observer gives
}

std::vector<int32_t> AcceptedChannelCounts(const EffectFactories& effect, int32_t sampleRate) {
    std::vector<int32_t> counts;
    if (effect.engine == nullptr)
        return counts;
    for (int32_t channels = 1; channels <= kMaxChannels; ++channels) {
        HostRequestData host;
        host.modeAnswer = VC_HOST_MODE_2;
        EngineHandle handle(effect, &host);
        EngineInterface* engine = handle.get();
        if (engine == nullptr || engine->dispatch == nullptr)
            break;
        AudioFormat format{sampleRate, channels, 0, 16};
        if (Dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)) == VC_STATUS_OK &&
            engine->bypassed == 0)
            counts.push_back(channels);
    }
    return counts;
}

std::string ChannelCountsText(const std::vector<int32_t>& counts) {
    if (counts.empty())
        return "none";
    const bool runs = counts.back() - counts.front() + 1 == static_cast<int32_t>(counts.size());
    if (runs && counts.size() > 2)
        return std::to_string(counts.front()) + " to " + std::to_string(counts.back());
    std::string text;
    for (size_t i = 0; i < counts.size(); ++i) {
        if (i > 0)
            text += i + 1 == counts.size() ? " or " : ", ";
        text += std::to_string(counts[i]);
    }
    return text;
}

std::string StatusText(int32_t status) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(status));
    const char* meaning = nullptr;
    switch (status) {
    case VC_STATUS_OK: meaning = "success"; break;
    case VC_STATUS_CHANNELS_REFUSED: meaning = "channel count not accepted"; break;
    case VC_STATUS_CHANNELS_REFUSED_PS: meaning = "channel count not accepted"; break;
    case VC_STATUS_TAIL_STOPPED: meaning = "tail delivery stopped by the host"; break;
    case VC_STATUS_PREPARE_EXCEPTION: meaning = "prepare failed by an exception"; break;
    case VC_STATUS_METER_ALLOC_FAILED: meaning = "meter allocation failed"; break;
    case VC_STATUS_ADDING_UNSUPPORTED: meaning = "adding process not supported"; break;
    default: break;
    }
    return meaning ? std::string(code) + " (" + meaning + ")" : std::string(code);
}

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
