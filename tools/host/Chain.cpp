/*
 * Runs input audio through a list of effect engines and gathers the output, the meters and the
 * reports. Run builds the stages front to back, since each is prepared for the format the one
 * before it puts out, starts them, and pushes the input block by block into stage 0. SinkAfter
 * links the stages by callback, so a block travels to the end of the chain before the next one is
 * pushed. Once the input is used up, the stages finish in order, so that the tail of an early
 * stage still meets later stages that are running.
 */
#include "tools/host/Chain.h"

#include "tools/host/EngineStage.h"
#include "tools/host/HostError.h"

#include <algorithm>
#include <memory>

namespace {

class ChainRun {
public:
    ChainRun(const std::vector<ChainStage>& s, const AudioData& in, const SessionOptions& o)
        : stages(s), input(in), options(o) {}

    SessionResult Run() {
        StageFormat format{input.sampleRate, input.ChannelCount()};
        for (size_t k = 0; k < stages.size(); ++k) {
            Named(k, [&] {
                running.push_back(std::make_unique<EngineStage>(stages[k].effect, stages[k].settings,
                                                                format, options));
            });
            // Read after the stage is built, because its engine may change the format. A stage
            // that turns mono into stereo makes the next one prepare for 2 channels.
            format = StageFormat{running.back()->OutRate(), running.back()->OutChannels()};
        }
        output = AudioData::Silence(format.sampleRate, format.channels, 0);
        // Reserves room for the input's length only; tails make the vectors grow beyond it.
        for (auto& channel : output.channels)
            channel.reserve(static_cast<size_t>(input.Frames()));
        for (size_t k = 0; k < running.size(); ++k)
            Named(k, [&] { running[k]->Start(); });

        std::vector<const float*> source;
        for (const auto& channel : input.channels)
            source.push_back(channel.data());
        const int64_t frames = input.Frames();
        for (int64_t done = 0; done < frames;) {
            // The last block is whatever is left: 10 frames in blocks of 4 run as 4, 4 and 2. The
            // loop relies on a block size above 0, or it would not advance.
            const int32_t n = static_cast<int32_t>(std::min<int64_t>(options.blockSize, frames - done));
            Feed(0, source.data(), n);
            for (const float*& s : source)
                s += n;
            done += n;
            if (options.progress)
                options.progress(done, frames);
        }
        // Each stage's end, its last block and its tail, flows through the
        // stages after it before they end in turn.
        for (size_t k = 0; k < running.size(); ++k)
            Named(k, [&] { running[k]->Finish(SinkAfter(k)); });

        SessionResult result;
        result.inChannels = input.ChannelCount();
        result.outChannels = running.back()->OutChannels();
        for (size_t k = 0; k < running.size(); ++k) {
            const StageReport report = running[k]->Report();
            result.tailFrames += report.tailFrames;
            result.renegotiations += report.renegotiations;
            // A single stage keeps its notes as they are; in a longer chain the stage's name goes
            // in front so that the reader can tell them apart.
            for (const std::string& note : running[k]->Notes())
                result.notes.push_back(running.size() == 1 ? note : report.name + ": " + note);
            result.stages.push_back(report);
        }
        // For the chain as a whole, the input meters are those of the first stage and the output
        // meters those of the last.
        result.inputMeters = result.stages.front().inputMeters;
        result.outputMeters = result.stages.back().outputMeters;
        result.events = running.front()->Events();
        result.output = std::move(output);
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
            // Passes on unchanged, so the caller can still catch it as a UsageError.
            throw;
        } catch (const HostError& e) {
            throw HostError("stage " + std::to_string(k + 1) + " of " + std::to_string(stages.size()) +
                            ": " + e.what());
        }
    }

    void Feed(size_t k, const float* const* channels, int64_t frames) {
        running[k]->Push(channels, frames, SinkAfter(k));
    }

    // Where stage k's output goes: the next stage, or the output.
    StageSink SinkAfter(size_t k) {
        // The callback keeps k and looks the stage up in running when it is called. The channel
        // count is compared on each block, because a stage that changes its format midway would
        // otherwise feed the next one a count it was not prepared for.
        if (k + 1 < running.size())
            return [this, k](const float* const* channels, int32_t count, int64_t frames) {
                Named(k + 1, [&] {
                    if (count != running[k + 1]->InChannels())
                        throw HostError(running[k]->Name() + " put out " + std::to_string(count) +
                                        " channels after " + running[k + 1]->Name() +
                                        " was prepared for " + std::to_string(running[k + 1]->InChannels()));
                    Feed(k + 1, channels, frames);
                });
            };
        return [this](const float* const* channels, int32_t count, int64_t frames) {
            if (count != output.ChannelCount())
                throw HostError(running.back()->Name() + " put out " + std::to_string(count) +
                                " channels after it had settled on " +
                                std::to_string(output.ChannelCount()));
            for (int32_t c = 0; c < count; ++c)
                output.channels[static_cast<size_t>(c)].insert(output.channels[static_cast<size_t>(c)].end(),
                                                               channels[c], channels[c] + frames);
        };
    }

    // References only, so the caller's objects must outlive the run; RunChain uses the object
    // within a single expression.
    const std::vector<ChainStage>& stages;
    const AudioData& input;
    const SessionOptions& options;
    std::vector<std::unique_ptr<EngineStage>> running;
    AudioData output;
};

}  // namespace

SessionResult RunChain(const std::vector<ChainStage>& stages, const AudioData& input,
                       const SessionOptions& options) {
    // Refused before a run is made, since Run takes the last element of its stages and needs at
    // least one.
    if (stages.empty())
        throw HostError("a chain needs at least one effect");
    CheckSessionInput(input, options);
    for (const ChainStage& stage : stages)
        if (stage.effect.engine == nullptr)
            throw HostError("effect " + stage.effect.name + " has no engine factory");
    return ChainRun(stages, input, options).Run();
}
