// EngineSession: runs an input through one engine the way the module's host
// drives it (EngineStage does the driving: negotiation, parameters, blocks,
// tail, meters), and what the host answers the engines it drives.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/audio/AudioData.h"
#include "tools/host/engine/HostKit.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct SessionResult {
    AudioData output;   // processed frames followed by the tail
    int64_t tailFrames = 0;
    int32_t inChannels = 0;
    int32_t outChannels = 0;
    int32_t renegotiations = 0;
    MeterReading inputMeters;
    MeterReading outputMeters;
    std::vector<int32_t> events;       // observer events in order
    std::vector<std::string> notes;    // things worth telling the user
    std::vector<StageReport> stages;   // one per engine, in the order they ran
};

// Throws HostError for every failure: no engine in this build, a refused
// format, a failing status, a malformed answer. A chain of one (Chain.h).
SessionResult RunEffect(const EffectFactories& effect, const AudioData& input,
                        const SessionOptions& options);

// HostError for an input or options no engine can be run with.
void CheckSessionInput(const AudioData& input, const SessionOptions& options);
