// What the benchmark programs share: the rate, fixed-seed noise and an engine
// prepared, started and closed the way a host does it.
#pragma once

#include "effects/EffectRegistry.h"

#include <cstdint>
#include <vector>

namespace bench_engine {

// Brings an effect's engine to a running state for timing and closes it again, with repeatable
// noise to feed it. A benchmark constructs Engine, sizes its buffers from the larger of its own
// channel count and outChannels, and passes Pointers of them to process. Everything here runs at
// kRate.
inline constexpr int32_t kRate = 48000;

inline std::vector<std::vector<float>> NoiseChannels(int32_t channels, int32_t frames) {
    std::vector<std::vector<float>> x(static_cast<size_t>(channels),
                                      std::vector<float>(static_cast<size_t>(frames)));
    uint32_t state = 0x9E3779B9u;
    for (auto& channel : x)
        for (float& v : channel) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            v = (static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f) * 0.5f;
        }
    return x;
}

// The pointers hold until a channel is resized or destroyed.
inline std::vector<float*> Pointers(std::vector<std::vector<float>>& channels) {
    std::vector<float*> p;
    for (auto& c : channels)
        p.push_back(c.data());
    return p;
}

inline int32_t VC_CDECL NoHost(void*, EngineInterface*, int32_t, intptr_t, intptr_t) { return 0; }

// An engine prepared for kRate and `channels`, started, closed at the end;
// from `initial`'s values where one is given; with `sole` the host takes the
// sole-owner vow first, as the plug-in wrappers do.
class Engine {
public:
    Engine(NewEngineFn factory, int32_t channels, bool meters, OpcodesInterface* initial = nullptr,
           bool sole = false)
        : engine(factory(&NoHost, nullptr, initial)) {
        if (sole)
            engine->dispatch(engine, VC_OP_SOLE_OWNER, 0, VC_SOLE_OWNER_KEY);
        AudioFormat format{kRate, channels, 0, 32};
        engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0);
        outChannels = format.channelCount;
        format = AudioFormat{kRate, channels, 0, 32};
        engine->dispatch(engine, VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&format), 0);
        if (meters)
            for (int32_t op :
                 {VC_OP_IN_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_PEAK_ON, VC_OP_OUT_CLIP_ON})
                engine->dispatch(engine, op, 0, 0);
        engine->dispatch(engine, VC_OP_START, 0, 0);
    }
    ~Engine() {
        engine->dispatch(engine, VC_OP_STOP, 0, 0);
        engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
        engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    EngineInterface* engine;
    int32_t outChannels = 0;
};

}   // namespace bench_engine
