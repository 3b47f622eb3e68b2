// Chain: several effects run in order in one pass. Each stage is an
// EngineStage negotiated for what the stage before it puts out (a mono input
// to the AutoPanner gives the stages after it stereo); every block a stage
// puts out is the next stage's input at once, with no file in between.
//
// With collectTail every stage's tail runs through the stages after it, so
// the output is the input's frames followed by the tails of all stages, as
// when each stage ran on the file the one before it wrote.
#pragma once

#include "tools/host/EngineSession.h"

#include <vector>

struct ChainStage {
    EffectFactories effect;
    std::vector<ParameterSetting> settings;
};

// options.settings is not used: each stage has its own. In a chain of more
// than one stage, a failure names the stage ("stage 2 of 3: ...").
SessionResult RunChain(const std::vector<ChainStage>& stages, const AudioData& input,
                       const SessionOptions& options);
