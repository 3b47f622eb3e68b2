// EngineStage: one engine driven as a stream, the way the module's host
// drives it: created through the factory, negotiated for the format handed
// to it (opcode 3, then 5 under the chosen policy, and 5 again whenever the
// engine sends request 3), parameters through the apply entry, start, blocks
// of the chosen size in place (as many buffers as the larger of the input and
// output channel counts) or with separate zeroed outputs, stop with the tail
// the engine delivers, meters, release and close.
//
// Input arrives in pieces of any length; the stage cuts it into blocks of
// the session's size from its first frame on, so a stage that is fed a file
// piece by piece sees the blocks it would see reading the file itself.
#pragma once

#include "tools/host/engine/EngineSession.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    EngineHandle(const EffectFactories& effect, HostRequestData* host);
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
using StageSink = std::function<void(const float* const* channels, int32_t channelCount, int64_t frames)>;

class EngineStage {
public:
    // Creates the engine, negotiates `input`, switches the meters on when asked
    // and applies `settings` (options.settings is not used). Throws HostError:
    // no engine in this build, a refused format, a failing status.
    EngineStage(const EffectFactories& effect, const std::vector<ParameterSetting>& settings,
                StageFormat input, const SessionOptions& options);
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

private:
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
    HostRequestData host;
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
