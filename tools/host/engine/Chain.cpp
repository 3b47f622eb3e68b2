#include "tools/host/engine/Chain.h"

#include "tools/host/engine/HostKit.h"

#include <algorithm>
#include <memory>

namespace {

class ChainRun {
public:
    ChainRun(const std::vector<ChainStage>& s, const ChainSource& in, const SessionOptions& o,
             const std::function<StageSink(StageFormat)>& openOutput)
        : stages(s), source(in), options(o), open(openOutput) {}

    SessionResult Run() {
        StageFormat format = source.format;
        for (size_t k = 0; k < stages.size(); ++k) {
            Named(k, [&] {
                running.push_back(std::make_unique<EngineStage>(stages[k].effect,
                                                                stages[k].settings, format,
                                                                options));
            });
            format = StageFormat{running.back()->OutRate(), running.back()->OutChannels()};
        }
        outChannels = format.channels;
        sink = open(format);
        for (size_t k = 0; k < running.size(); ++k)
            Named(k, [&] { running[k]->Start(); });

        // Pieces larger than a block cost fewer calls; the stage cuts the same blocks.
        const int64_t piece = std::max<int64_t>(options.blockSize, 8192);
        std::vector<std::vector<float>> buffers(static_cast<size_t>(source.format.channels),
                                                std::vector<float>(static_cast<size_t>(piece)));
        std::vector<float*> writable;
        for (auto& b : buffers)
            writable.push_back(b.data());
        std::vector<const float*> readable(writable.begin(), writable.end());
        int64_t done = 0;
        while (true) {
            const int64_t n = source.read(writable.data(), piece);
            if (n <= 0)
                break;
            Feed(0, readable.data(), n);
            done += n;
            if (options.progress)
                options.progress(done, source.frames);
        }
        // Each stage's end, its last block and its tail, flows through the
        // stages after it before they end in turn.
        for (size_t k = 0; k < running.size(); ++k)
            Named(k, [&] { running[k]->Finish(SinkAfter(k)); });

        SessionResult result;
        result.inChannels = source.format.channels;
        result.outChannels = running.back()->OutChannels();
        for (size_t k = 0; k < running.size(); ++k) {
            const StageReport report = running[k]->Report();
            result.tailFrames += report.tailFrames;
            result.renegotiations += report.renegotiations;
            for (const std::string& note : running[k]->Notes())
                result.notes.push_back(running.size() == 1 ? note : report.name + ": " + note);
            result.stages.push_back(report);
        }
        result.inputMeters = result.stages.front().inputMeters;
        result.outputMeters = result.stages.back().outputMeters;
        result.events = running.front()->Events();
        return result;
    }

private:
    // Runs step for stage k; a failure in a longer chain says which stage.
    template <typename Step>
    void Named(size_t k, Step step) {
        if (stages.size() == 1) {
            step();
            return;
        }
        try {
            step();
        } catch (const UsageError&) {
            throw;
        } catch (const HostError& e) {
            throw HostError("stage " + std::to_string(k + 1) + " of " +
                            std::to_string(stages.size()) + ": " + e.what());
        }
    }

    void Feed(size_t k, const float* const* channels, int64_t frames) {
        running[k]->Push(channels, frames, SinkAfter(k));
    }

    // Where stage k's output goes: the next stage, or the output.
    StageSink SinkAfter(size_t k) {
        if (k + 1 < running.size())
            return [this, k](const float* const* channels, int32_t count, int64_t frames) {
                Named(k + 1, [&] {
                    if (count != running[k + 1]->InChannels())
                        throw HostError(running[k]->Name() + " put out " + std::to_string(count) +
                                        " channels after " + running[k + 1]->Name() +
                                        " was prepared for " +
                                        std::to_string(running[k + 1]->InChannels()));
                    Feed(k + 1, channels, frames);
                });
            };
        return [this](const float* const* channels, int32_t count, int64_t frames) {
            if (count != outChannels)
                throw HostError(running.back()->Name() + " put out " + std::to_string(count) +
                                " channels after it had settled on " + std::to_string(outChannels));
            sink(channels, count, frames);
        };
    }

    const std::vector<ChainStage>& stages;
    const ChainSource& source;
    const SessionOptions& options;
    const std::function<StageSink(StageFormat)>& open;
    std::vector<std::unique_ptr<EngineStage>> running;
    int32_t outChannels = 0;
    StageSink sink;
};

void CheckStages(const std::vector<ChainStage>& stages) {
    if (stages.empty())
        throw HostError("a chain needs at least one effect");
    for (const ChainStage& stage : stages)
        if (stage.effect.engine == nullptr)
            throw HostError("effect " + stage.effect.name + " has no engine factory");
}

}   // namespace

SessionResult RunChain(const std::vector<ChainStage>& stages, const AudioData& input,
                       const SessionOptions& options) {
    if (stages.empty())
        throw HostError("a chain needs at least one effect");
    CheckSessionInput(input, options);
    CheckStages(stages);
    ChainSource source;
    source.format = StageFormat{input.sampleRate, input.ChannelCount()};
    source.frames = input.Frames();
    int64_t at = 0;
    source.read = [&](float* const* channels, int64_t frames) {
        const int64_t n = std::min<int64_t>(frames, input.Frames() - at);
        for (int32_t c = 0; c < input.ChannelCount(); ++c)
            std::copy_n(input.channels[static_cast<size_t>(c)].data() + at, n, channels[c]);
        at += n;
        return n;
    };
    AudioData output;
    SessionResult result =
        ChainRun(stages, source, options, [&](StageFormat format) -> StageSink {
            output = AudioData::Silence(format.sampleRate, format.channels, 0);
            for (auto& channel : output.channels)
                channel.reserve(static_cast<size_t>(input.Frames()));
            return [&output](const float* const* channels, int32_t count, int64_t frames) {
                for (int32_t c = 0; c < count; ++c)
                    output.channels[static_cast<size_t>(c)].insert(
                        output.channels[static_cast<size_t>(c)].end(), channels[c],
                        channels[c] + frames);
            };
        }).Run();
    result.output = std::move(output);
    return result;
}

SessionResult StreamChain(const std::vector<ChainStage>& stages, const ChainSource& source,
                          const SessionOptions& options,
                          const std::function<StageSink(StageFormat)>& open) {
    CheckStages(stages);
    if (source.format.channels < 1 || source.format.channels > kMaxChannels)
        throw HostError("input has " + std::to_string(source.format.channels) +
                        " channels (1 to 8 supported)");
    if (source.format.sampleRate <= 0)
        throw HostError("input sample rate " + std::to_string(source.format.sampleRate) + " Hz");
    if (options.blockSize < 1 || options.blockSize > kMaxBlockSize)
        throw HostError("block size " + std::to_string(options.blockSize) + " (1 to " +
                        std::to_string(kMaxBlockSize) + ")");
    return ChainRun(stages, source, options, open).Run();
}
