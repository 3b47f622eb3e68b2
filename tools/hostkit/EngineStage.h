// EngineStage: one engine driven as a stream, the way the module's host
// drives it: made (through the effect's factory, or by the caller's maker
// for an engine built into the program), negotiated for the format handed
// to it (opcode 3, then 5 under the chosen policy, and 5 again whenever the
// engine sends request 3), parameters through the apply entry, start, blocks
// of the chosen size in place (as many buffers as the larger of the input and
// output channel counts) or with separate zeroed outputs, stop with the tail
// the engine delivers, meters, release and close. The engine's requests are
// answered from the stage's HostAnswers.
//
// Input arrives in pieces of any length; the stage cuts it into blocks of
// the session's size from its first frame on, so a stage that is fed a file
// piece by piece sees the blocks it would see reading the file itself.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/hostkit/HostAnswers.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hostkit {

// Observer attached with opcode 71; it only records what the engine reports.
struct EventLog {
    EngineObserver observer{Notify};   // first word: the function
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
    bool collectTail = false;   // answers the mode query with 2
    int32_t formatPolicy = 0;   // 0 keeps the engine's own
    bool meters = false;
    int32_t bitsPerSample = 16;               // fourth format word, only passed on
    std::vector<ParameterSetting> settings;   // applied after the negotiation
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

constexpr int32_t kMaxBlockSize = 65536;

// "0x20031002 (channel count not accepted)".
std::string StatusText(int32_t status);

// The channel counts from 1 to 8 the effect's engine accepts at the rate, each
// found by preparing a fresh engine in host mode 2 (so closing it leaves the
// module's default settings alone).
std::vector<int32_t> AcceptedChannelCounts(const EffectFactories& effect, int32_t sampleRate);
// "1 or 2", "1 to 8", "1, 2 or 6".
std::string ChannelCountsText(const std::vector<int32_t>& counts);

// Engines write the module's default settings when they close and read them
// when they are created without a set: creations and closes on different
// threads take this lock.
std::mutex& EngineLifetimeLock();

// Owns an engine from the factory to opcode 2, on every path out. The factory
// gets a fresh parameter set of the effect's as the initial set, so an engine
// starts from the factory defaults whatever engines closed before it in the
// process (the module's default set remembers the last one's settings).
class EngineHandle {
public:
    EngineHandle(const EffectFactories& effect, HostAnswers* host);
    // Takes over an engine made elsewhere (null: none).
    explicit EngineHandle(EngineInterface* adopted) : engine(adopted) {}
    ~EngineHandle() { Close(); }
    EngineHandle(const EngineHandle&) = delete;
    EngineHandle& operator=(const EngineHandle&) = delete;

    EngineInterface* get() const { return engine; }
    bool started = false;

    void Close();

private:
    EngineInterface* engine = nullptr;
};

struct StageFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

// Receives a stage's output: one pointer per channel, `frames` samples each.
using StageSink =
    std::function<void(const float* const* channels, int32_t channelCount, int64_t frames)>;

class EngineStage {
public:
    // Creates the engine, negotiates `input`, switches the meters on when asked
    // and applies `settings` (options.settings is not used). Throws HostError:
    // no engine in this build, a refused format, a failing status.
    EngineStage(const EffectFactories& effect, const std::vector<ParameterSetting>& settings,
                StageFormat input, const SessionOptions& options);
    // The same for an engine `make` builds with the HostRequest and host
    // data it is given (an engine linked into the program); `effect` names
    // it and gives its parameter set for the settings.
    using EngineMaker = std::function<EngineInterface*(HostRequest request, void* hostData)>;
    EngineStage(const EngineMaker& make, const EffectFactories& effect,
                const std::vector<ParameterSetting>& settings, StageFormat input,
                const SessionOptions& options);
    ~EngineStage();
    EngineStage(const EngineStage&) = delete;
    EngineStage& operator=(const EngineStage&) = delete;

    int32_t InChannels() const { return inChannels; }
    int32_t OutChannels() const { return outChannels; }
    int32_t OutRate() const { return outRate; }
    const std::string& Name() const { return name; }

    void Start();
    // [after Start] Takes `frames` more frames, one pointer per input channel;
    // each block that is complete is processed and handed to `sink` at once.
    void Push(const float* const* input, int64_t frames, const StageSink& sink);
    // The input has ended: the last, shorter block, then stop; the tail the
    // engine delivers goes to `sink` after the audio. Reads the meters and
    // closes the engine.
    void Finish(const StageSink& sink);

    StageReport Report() const { return report; }
    const std::vector<int32_t>& Events() const { return log.events; }
    const std::vector<std::string>& Notes() const { return notes; }
    EngineInterface* Engine() const { return engine; }
    // What the engine asked for so far.
    const HostAnswers& Answers() const { return host; }

private:
    void SetUpAnswers();
    void Begin(const std::vector<ParameterSetting>& settings);
    void Negotiate(const std::vector<ParameterSetting>& settings);
    void FollowFormatChange();
    void LayOutBuffers();
    void RunBlock(const float* const* input, int64_t offset, int32_t n, const StageSink& sink);
    void CollectTail();
    void ReadAllMeters();

    EffectFactories effect;
    std::string name;
    SessionOptions options;
    StageFormat in;
    int32_t inChannels = 0;
    // Declared before the engine: the engine calls back into both until it is closed.
    HostAnswers host;
    EventLog log;
    std::unique_ptr<EngineHandle> handle;
    EngineInterface* engine = nullptr;

    int32_t outRate = 0;
    int32_t outChannels = 0;
    int64_t written = 0;
    StageReport report;
    std::vector<std::string> notes;
    std::vector<std::vector<float>> buffers;
    std::vector<std::vector<float>> separate;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    int32_t layoutOut = -1;
    // Input that does not fill a block yet.
    std::vector<std::vector<float>> pending;
    std::vector<const float*> pendingPointers;
    int32_t pendingFrames = 0;
};

}   // namespace hostkit
