// EngineSession: runs an input through one engine the way the module's host
// drives it (EngineStage does the driving: negotiation, parameters, blocks,
// tail, meters), and what the host answers the engines it drives.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/audio/AudioData.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The host's information record handed out for request 18. The Echo reads
// byte 16: nonzero would ask it to keep its tail to itself.
struct HostInfoRecord {
    int32_t size = sizeof(HostInfoRecord);
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    int32_t blockSize = 0;
    uint8_t suppressTails = 0;  // byte 16
    uint8_t reserved[15] = {};
};
static_assert(offsetof(HostInfoRecord, suppressTails) == 16, "byte 16 is read by engines");

// The data behind the HostRequest function the host gives every engine.
class HostRequestData {
public:
    // [host thread, and the engine's threads] answers the engine's requests.
    static int32_t VC_CDECL Answer(void* hostData, EngineInterface* engine, int32_t request,
                                   intptr_t value, intptr_t zero);

    int32_t modeAnswer = 0;              // 2 puts the host in mode 2 (tails delivered)
    HostInfoRecord info;
    bool formatChangePending = false;    // set by request 3, cleared by the renegotiation
    int32_t formatChangeRequests = 0;
    int32_t tailChannels = 0;            // channels the tail is collected for
    int64_t tailLimitFrames = 0;         // longer tails are refused (answer 0)
    std::vector<std::vector<float>> tail;
    bool tailCut = false;
    int32_t tailBlocks = 0;
    int32_t malformedTailBlocks = 0;
    int32_t otherRequests = 0;
};

// Observer attached with opcode 71; it only records what the engine reports.
struct EventLog {
    EngineObserver observer{Notify};     // first word: the function
    std::vector<int32_t> events;

    static intptr_t VC_CDECL Notify(EngineObserver* observer, int32_t event, intptr_t a,
                                    intptr_t b);
};

struct EffectFactories {
    std::string name;
    EngineFactory engine = nullptr;
    ParameterFactory parameters = nullptr;
};

struct ParameterSetting {
    int32_t index = 0;
    float value = 0.0f;
};

struct SessionOptions {
    int32_t blockSize = 1024;
    bool separateOutputs = false;
    bool collectTail = false;            // answers the mode query with 2
    int32_t formatPolicy = 0;            // 0 keeps the engine's own
    bool meters = false;
    int32_t bitsPerSample = 16;          // fourth format word, only passed on
    std::vector<ParameterSetting> settings;  // applied after the negotiation
    double maxTailSeconds = 120.0;
    std::function<void(int64_t done, int64_t total)> progress;
};

struct MeterReading {
    int32_t channels = 0;
    float peaks[kMaxChannels] = {};
    int32_t clips[kMaxChannels] = {};
};

// What one engine of a run did.
struct StageReport {
    std::string name;
    int32_t inChannels = 0;
    int32_t outChannels = 0;
    int64_t tailFrames = 0;
    int32_t renegotiations = 0;
    MeterReading inputMeters;
    MeterReading outputMeters;
};

struct SessionResult {
    AudioData output;                    // processed frames followed by the tail
    int64_t tailFrames = 0;
    int32_t inChannels = 0;
    int32_t outChannels = 0;
    int32_t renegotiations = 0;
    MeterReading inputMeters;
    MeterReading outputMeters;
    std::vector<int32_t> events;         // observer events in order
    std::vector<std::string> notes;      // things worth telling the user
    std::vector<StageReport> stages;     // one per engine, in the order they ran
};

constexpr int32_t kMaxBlockSize = 65536;

// Throws HostError for every failure: no engine in this build, a refused
// format, a failing status, a malformed answer. A chain of one (Chain.h).
SessionResult RunEffect(const EffectFactories& effect, const AudioData& input,
                        const SessionOptions& options);

// HostError for an input or options no engine can be run with.
void CheckSessionInput(const AudioData& input, const SessionOptions& options);

// "0x20031002 (channel count not accepted)".
std::string StatusText(int32_t status);

// The channel counts from 1 to 8 the effect's engine accepts at the rate, each
// found by preparing a fresh engine in host mode 2 (so closing it leaves the
// module's default settings alone).
std::vector<int32_t> AcceptedChannelCounts(const EffectFactories& effect, int32_t sampleRate);
// "1 or 2", "1 to 8", "1, 2 or 6".
std::string ChannelCountsText(const std::vector<int32_t>& counts);
