// WrappedEngine: one engine of the module behind a fixed-port plug-in. The
// LV2 and LADSPA files only translate their format's calls into these:
//   instantiate = the engine factory (with a parameter set made here, so the
//                 engine starts from the table's defaults and changes go
//                 through it), activate = prepare at the host's rate and the
//                 row's channel count, then start, deactivate = stop and
//                 release, destruction = the engine's close.
// Run copies the inputs into buffers made at instantiation, lets the engine
// work in place on them (extra outputs start silent, as in the reference
// host) and copies them out, so any aliasing of the host's buffers is safe
// and any sample count, 0 included, works.
#pragma once

#include "CommonCorvandelworks.h"
#include "common/PortLayout.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace formats {

// The host information record engines read through request 18; byte 16
// nonzero would ask the Echo to keep its tail to itself.
struct HostInfoRecord {
    int32_t size = sizeof(HostInfoRecord);
    int32_t sampleRate = 0;
    int32_t channelCount = 0;
    int32_t blockSize = 0;
    uint8_t suppressTails = 0;
    uint8_t reserved[15] = {};
};

class WrappedEngine {
public:
    static constexpr int32_t kChunkFrames = 512;

    // Null when the factory gives no engine or the rate is not a positive number.
    static std::unique_ptr<WrappedEngine> Create(const PlugInRow& row, const PortLayout& layout,
                                                 double sampleRate);
    ~WrappedEngine();
    WrappedEngine(const WrappedEngine&) = delete;
    WrappedEngine& operator=(const WrappedEngine&) = delete;

    // [host thread or audio thread] any index; others are ignored.
    void ConnectPort(uint32_t port, float* data);
    // [host thread] prepare and start; on a refusal the plug-in stays silent.
    void Activate();
    // [audio thread] no allocation, no lock held by another thread for long.
    void Run(uint32_t sampleCount);
    // [host thread] stop and release.
    void Deactivate();

    bool Active() const { return active; }

private:
    WrappedEngine(const PlugInRow& row, const PortLayout& layout, int32_t sampleRate);
    void ApplyChangedControls();
    void Silence(uint32_t sampleCount);

    static int32_t VC_CDECL Answer(void* hostData, EngineInterface* engine, int32_t request,
                                   intptr_t value, intptr_t zero);

    const PlugInRow& row;
    const PortLayout& layout;
    int32_t sampleRate = 0;
    EngineInterface* engine = nullptr;
    OpcodesInterface* set = nullptr;   // the changes go through it
    HostInfoRecord info;
    bool active = false;
    bool started = false;
    std::vector<float*> audioPorts;            // inputs then outputs
    std::vector<float*> controlPorts;
    std::vector<float> appliedPortValues;      // last value applied per control
    std::vector<std::vector<float>> scratch;   // max(in, out) channels of kChunkFrames
    std::vector<float*> scratchPointers;
};

}  // namespace formats
