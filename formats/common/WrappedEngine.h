// WrappedEngine: one engine of the module behind a fixed-port plug-in. The
// LV2 and LADSPA files only translate their format's calls into these:
//   instantiate = the engine factory (with a parameter set made here, so the
//                 engine starts from the table's defaults and changes go
//                 through it), activate = prepare at the host's rate and the
//                 row's channel count, then start, deactivate = stop and
//                 release, destruction = the engine's close.
// Ports are read in run only: each run first applies the controls that
// changed, held to their ranges (NaN and infinities are not applied).
// Run hands the host's buffers to the engine where they allow it: as they are
// when the effect replaces its output (Leveler, Leveler Multi, AutoPanner,
// StereoExpander), otherwise with each input copied once into its output and
// the engine in place on the outputs (extra outputs start silent, as in the
// reference host). An output that is another channel's input, or that
// overlaps a buffer only in part, sends the run through buffers made at
// instantiation instead, a chunk at a time; so does a missing port. Outputs
// sharing one buffer keep the last channel's samples, as copying out in
// order would. Any sample count, 0 included, works. The route is chosen again
// when a port moves, except for inputs that move and stay apart from every
// output (a host's input ring). The engine is told at instantiation that it
// has one caller at a time (opcode 80), as both formats promise, and so takes
// no lock in its blocks; the runs then go through its entry for a sole owner.
#pragma once

#include "CommonCorvandelworks.h"
#include "common/PortLayout.h"
#include "tools/hostkit/HostAnswers.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace formats {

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
    // [audio thread] a count wider than the engine's word (LADSPA's unsigned long).
    void RunLong(uint64_t sampleCount);
    // [host thread] stop and release.
    void Deactivate();

    bool Active() const { return active; }

private:
    WrappedEngine(const PlugInRow& row, const PortLayout& layout, int32_t sampleRate);
    // How a run reaches the engine, chosen from the port addresses.
    enum class Route : uint8_t { Scratch, InPlace, Separate };

    void ApplyChangedControls();
    void ApplyControl(size_t index, float value);
    void ChooseRoute(uint32_t sampleCount);
    bool RouteHoldsForMovedInputs();
    void RunDirect(uint32_t sampleCount);
    void RunThroughScratch(uint32_t sampleCount);
    void Silence(uint32_t sampleCount);

    const PlugInRow& row;
    const PortLayout& layout;
    int32_t sampleRate = 0;
    EngineInterface* engine = nullptr;
    EngineProcessFn blockEntry = nullptr;   // the process entry the runs call
    OpcodesInterface* set = nullptr;        // the changes go through it
    // What the engine's requests are answered: its info record (request 18),
    // mode 0 (no tails at stop: these formats have no way to take them), tails
    // refused, and no format change, which could not follow a fixed port list.
    hostkit::HostAnswers answers;
    bool active = false;
    bool started = false;
    bool replaces = false;   // ReplacesOutput(row.effect)
    Route route = Route::Scratch;
    bool routeStale = true;      // an output or a missing port moved since the route was chosen
    bool inputsMoved = false;    // only inputs moved since then
    uint32_t routedFrames = 0;   // the route holds for runs up to this long
    uintptr_t outputsLow = 0;    // the outputs' lowest and highest byte, for routedFrames
    uintptr_t outputsHigh = 0;
    bool anyShadowed = false;
    std::vector<float*> audioPorts;       // inputs then outputs
    std::vector<float*> hostAudioPorts;   // the host's, while RunLong moves audioPorts
    // Per control: the port, or the control's own applied value while none
    // is connected (which then never differs), and the last value applied.
    // One pass over these per run finds the changes.
    struct WatchedControl {
        const float* port;
        float applied;
    };
    std::vector<WatchedControl> controls;      // sized once: ports point into it
    std::vector<std::vector<float>> scratch;   // max(in, out) channels of kChunkFrames
    std::vector<float*> scratchPointers;
    std::vector<uint8_t> shadowed;     // per output: a later output is the same buffer
    std::vector<float*> blockInputs;   // one engine call's channels
    std::vector<float*> blockOutputs;
    std::vector<float*> separateInputs;   // the host's buffers, for the separate route
    std::vector<float*> separateOutputs;
    AudioBlock separateBlock{};   // over them; the count set per run
    AudioBlock inPlaceBlock{};    // over the host's outputs, for the in-place route
};

}   // namespace formats
