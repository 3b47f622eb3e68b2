// ValidateHarness: the validator's side of an engine. Every entry it calls
// goes through CheckedEngine, which compares the caller's MXCSR before and
// after; blocks are built from GuardedChannels (guard values around every
// buffer, a NaN canary in separate outputs) and checked after each call.
// Randomness comes from a small generator of our own, so a seed replays the
// same cases in both builds.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/engine/HostKit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

// splitmix64: the same numbers from the same seed everywhere.
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next();
    // Uniform in [0, n); 0 for n <= 0.
    int32_t Below(int32_t n);
    // Uniform in [low, high].
    float Between(float low, float high);
    float Noise() { return Between(-1.0f, 1.0f); }

private:
    uint64_t state;
};

// One seed per case, from the run's seed and everything that names the case.
uint64_t CaseSeed(uint64_t runSeed, const std::string& name);

bool IsSubnormal(float v);
std::string FloatText(float v);

// The MXCSR control bits (rounding, masks, FTZ, DAZ); the sticky flags are not
// part of the caller's mode. 0 where there is no MXCSR.
uint32_t MxcsrMode();

// The host behind the engine's HostRequest: the kit's answers, tails refused
// until a check collects them (stopping the engine once the tail is
// tailLimitFrames long), request 18 answered with 32 zero bytes, and every
// request checked for the caller's MXCSR mode.
struct HostSide : hostkit::HostAnswers {
    HostSide();
    HostSide(const HostSide&) = delete;
    HostSide& operator=(const HostSide&) = delete;

    bool mxcsrInCallbackDiffered = false;   // the host ran under a mode not its own
    uint32_t callerMode = 0;
    uint8_t infoBytes[32] = {};
};

// An engine made by a row's factory from a fresh set of factory defaults (so
// engines closed earlier never change where a new one starts), closed when it
// goes. Entry calls that
// change the caller's MXCSR mode are remembered (the first one by name).
class CheckedEngine {
public:
    explicit CheckedEngine(const PlugInRow& row);
    ~CheckedEngine();
    CheckedEngine(const CheckedEngine&) = delete;
    CheckedEngine& operator=(const CheckedEngine&) = delete;

    bool Valid() const { return iface != nullptr; }
    EngineInterface* Interface() const { return iface; }

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0);
    // Opcode 3 (or 5) with {rate, channels, 0, 16}; the answered format is kept.
    int32_t Prepare(int32_t rate, int32_t channels, int32_t opcode = VC_OP_PREPARE);
    // Opcode 5 with the last input format when the engine asked for it (request 3),
    // as a host does between blocks. Answers its status, 0 when nothing was asked.
    int32_t RenegotiateIfAsked();
    int32_t Process(AudioBlock& block, bool adding);
    void Apply(OpcodesInterface* set, int32_t selection);
    void Report(OpcodesInterface* set, int32_t selection);
    void Close();

    int32_t OutChannels() const { return format.channelCount; }
    int32_t InChannels() const { return inChannels; }
    int64_t EntryCalls() const { return entryCalls; }
    // Empty while every entry kept the caller's MXCSR mode.
    const std::string& MxcsrFault() const { return mxcsrFault; }

    HostSide host;

private:
    void Check(uint32_t before, const char* entry, int32_t opcode);

    const PlugInRow& row;
    EngineInterface* iface = nullptr;
    AudioFormat format{};
    int32_t inRate = 0;
    int32_t inChannels = 0;
    int32_t answeredRequests = 0;
    int64_t entryCalls = 0;
    std::string mxcsrFault;
};

struct ParamRange {
    float minimum = 0.0f;
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    bool user = false;
};
std::vector<ParamRange> RangesOf(const PlugInRow& row);

// Channel buffers with guard values on both sides of each channel.
class GuardedChannels {
public:
    static constexpr int32_t kGuard = 16;

    GuardedChannels(int32_t channels, int32_t frames);
    float** Pointers() { return pointers.data(); }
    float* operator[](int32_t k) { return pointers[static_cast<size_t>(k)]; }
    int32_t Channels() const { return static_cast<int32_t>(pointers.size()); }
    int32_t Frames() const { return frames; }
    void Fill(float value);
    // Empty while every guard holds; else which one changed.
    std::string GuardFault(const char* what) const;

private:
    int32_t frames;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

// The NaN every output sample of a separate block holds before the engine runs.
float Canary();
bool IsCanary(float v);

// Checks the samples an engine wrote: finite, not subnormal, no canary left.
// Empty when all is well, else the first problem found.
std::string OutputFault(GuardedChannels& outputs, int32_t channels, int32_t frames,
                        bool canaryMustGo);

}   // namespace validate
