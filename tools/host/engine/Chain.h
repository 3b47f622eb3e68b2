// Chain: several effects run in order in one pass. Each stage is an
// EngineStage negotiated for what the stage before it puts out (a mono input
// to the AutoPanner gives the stages after it stereo); every block a stage
// puts out is the next stage's input at once, with no file in between.
//
// With collectTail every stage's tail runs through the stages after it, so
// the output is the input's frames followed by the tails of all stages, as
// when each stage ran on the file the one before it wrote.
#pragma once

#include "tools/host/engine/EngineSession.h"
#include "tools/host/engine/HostKit.h"

#include <functional>

#include <vector>

struct ChainStage {
    EffectFactories effect;
    std::vector<ParameterSetting> settings;
};

// options.settings is not used: each stage has its own. In a chain of more
// than one stage, a failure names the stage ("stage 2 of 3: ...").
SessionResult RunChain(const std::vector<ChainStage>& stages, const AudioData& input,
                       const SessionOptions& options);

// The input of a streamed run: `read` fills up to `frames` frames of each
// planar channel and returns how many, 0 at the end.
struct ChainSource {
    StageFormat format;
    int64_t frames = -1;   // for the progress; -1 unknown
    std::function<int64_t(float* const* channels, int64_t frames)> read;
};

// A run whose memory does not grow with the input: blocks are read, run
// through the stages and handed to the sink that `open` gives once the last
// stage's output format is known (before the first block). The result's
// output stays empty.
SessionResult StreamChain(const std::vector<ChainStage>& stages, const ChainSource& source,
                          const SessionOptions& options,
                          const std::function<StageSink(StageFormat)>& open);
