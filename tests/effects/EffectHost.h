// A minimal host for the effect tests: builds an engine through its effect's
// New<Effect>Engine, counts it as the plug-in table's factory would (so that
// closing it with opcode 2 balances the module's counts), and drives it only
// through the EngineInterface entries.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/KOpcodes.h"
#include "host/EffectRegistry.h"
#include "host/ModuleGlobals.h"
#include "host/ModuleState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace effect_test {

// Records every request; answers request 1 with modeAnswer.
struct RecordingHost {
    // Returned only after onRequest has run, so a hook can still change the answer to the mode
    // request being made.
    int32_t modeAnswer = 0;
    std::vector<int32_t> requests;
    // May stay empty. It runs inside the engine's call to the host, and its result cannot affect
    // the reply.
    std::function<void(EngineInterface*, int32_t)> onRequest;

    static int32_t VC_CDECL Callback(void* data, EngineInterface* engine, int32_t request,
                                     intptr_t, intptr_t) {
        auto* self = static_cast<RecordingHost*>(data);
        // Stored before the hook runs, so Count called from within onRequest already includes the
        // current request.
        self->requests.push_back(request);
        if (self->onRequest)
            self->onRequest(engine, request);
        return request == VC_REQUEST_MODE ? self->modeAnswer : 0;
    }
    int32_t Count(int32_t request) const {
        int32_t n = 0;
        for (int32_t r : requests)
            n += r == request ? 1 : 0;
        return n;
    }
};

// The engine is given the address of the host member as callback data, so the object must stay
// where it was built. That is why copying is deleted.
class HostedEngine {
public:
    explicit HostedEngine(NewEngineFn make, OpcodesInterface* initialSet = nullptr) {
        // Assigned in the body, when host is already constructed, because the factory may call
        // back before it returns.
        iface = make(RecordingHost::Callback, &host, initialSet);
        if (iface != nullptr)
            module_state::EngineCreated();
    }
    ~HostedEngine() { Close(); }
    HostedEngine(const HostedEngine&) = delete;
    HostedEngine& operator=(const HostedEngine&) = delete;

    // Needs a live engine: iface is null after a failed creation and after Close.
    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return iface->dispatch(iface, opcode, a, b);
    }
    template <class T>
    intptr_t Dispatch(int32_t opcode, T* a, intptr_t b = 0) {
        return Dispatch(opcode, reinterpret_cast<intptr_t>(a), b);
    }
    // Opcode 3 with {rate, channels, 0, 16}; the answered format lands in `format`.
    int32_t Prepare(int32_t rate, int32_t channels) {
        // Kept in a member rather than a local so that the test can read what the engine wrote
        // back after the call returns.
        format = AudioFormat{rate, channels, 0, 16};
        return static_cast<int32_t>(Dispatch(VC_OP_PREPARE, &format));
    }
    int32_t CheckFormat(int32_t inChannels, int32_t& outChannels) {
        // The -1 is a marker: if outChannels comes back as -1, the engine did not fill in the
        // field.
        FormatCheck check{inChannels, -1, 44100, 0, 16};
        const auto status = static_cast<int32_t>(Dispatch(VC_OP_CHECK_FORMAT, &check));
        outChannels = check.outChannels;
        return status;
    }
    void SetEffectOff(bool off) {
        // The first word is 1 to turn the effect off and 0 to turn it on; the second is 0 either
        // way.
        int32_t words[2] = {off ? 1 : 0, 0};
        Dispatch(VC_OP_SET_SWITCHES, words);
    }
    int32_t Process(float** inputs, float** outputs, int32_t count) {
        AudioBlock block = Block(inputs, outputs, count);
        return iface->process(iface, &block);
    }
    int32_t ProcessAdding(float** inputs, float** outputs, int32_t count) {
        AudioBlock block = Block(inputs, outputs, count);
        return iface->processAdding(iface, &block);
    }
    void Apply(OpcodesInterface* set, int32_t selection = VC_SELECT_CHANGED) {
        iface->apply(iface, set, selection);
    }
    void Report(OpcodesInterface* set, int32_t selection = VC_SELECT_ALL) {
        iface->report(iface, set, selection);
    }
    void Close() {
        // The null check makes a second call harmless, so a test may close early and the
        // destructor then does nothing.
        if (iface != nullptr)
            iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
        iface = nullptr;
    }

    static AudioBlock Block(float** inputs, float** outputs, int32_t count) {
        AudioBlock block{};
        block.inputs = inputs;
        block.outputs = outputs;
        block.sampleCount = count;
        // Passing null outputs asks for in-place processing, where the input buffers also receive
        // the result.
        block.inPlace = outputs == nullptr ? 1 : 0;
        return block;
    }

    RecordingHost host;
    EngineInterface* iface = nullptr;
    AudioFormat format{};
};

// Owns a parameter set made by a New<Effect>Parameters function (uncounted).
using SetPtr = std::unique_ptr<KOpcodes>;
inline SetPtr MakeSet(NewParametersFn make) { return SetPtr(make()); }

// Engines store their settings into the effect's static default set when they
// die; this puts the set back as it was for the next test.
class DefaultSetGuard {
public:
    // Declare the guard before the engine in a test: locals are destroyed in reverse order, so the
    // engine stores its settings first and the guard then overwrites them. For an effect without a
    // default set, saved stays empty and the destructor's loop never touches the null pointer.
    explicit DefaultSetGuard(EffectId effect) : set(module_globals::DefaultSet(effect)) {
        if (set == nullptr)
            return;
        for (int32_t i = 0; i < set->ParameterCount(); ++i)
            saved.push_back(set->GetValue(i));
    }
    ~DefaultSetGuard() {
        for (int32_t i = 0; i < static_cast<int32_t>(saved.size()); ++i)
            set->SetValue(i, saved[i]);
    }
    KOpcodes* Set() const { return set; }

private:
    KOpcodes* set;
    std::vector<float> saved;
};

// Channel buffers with guard values on both sides, to catch overruns.
class Buffers {
public:
    // Exactly representable as a float, so GuardsIntact can compare with != and needs no
    // tolerance.
    static constexpr float kGuard = -777.25f;
    static constexpr int32_t kGuardSamples = 8;

    Buffers(int32_t channels, int32_t frames, float fill = 0.0f) : frames(frames) {
        for (int32_t k = 0; k < channels; ++k)
            storage.emplace_back(static_cast<size_t>(frames + 2 * kGuardSamples), kGuard);
        for (auto& s : storage) {
            std::fill(s.begin() + kGuardSamples, s.end() - kGuardSamples, fill);
            // Points past the front guard, so index 0 is the first audio sample and index -1 would
            // hit a guard.
            pointers.push_back(s.data() + kGuardSamples);
        }
    }
    float** Pointers() { return pointers.data(); }
    float* operator[](int32_t k) { return pointers[static_cast<size_t>(k)]; }
    std::vector<float> Channel(int32_t k) const {
        const auto& s = storage[static_cast<size_t>(k)];
        return std::vector<float>(s.begin() + kGuardSamples, s.end() - kGuardSamples);
    }
    void Set(int32_t k, const std::vector<float>& values) {
        // Values beyond the frame count are dropped; a shorter vector leaves the rest of the
        // channel as it was.
        std::copy(values.begin(), values.begin() + std::min<size_t>(values.size(), frames),
                  pointers[static_cast<size_t>(k)]);
    }
    bool GuardsIntact() const {
        for (const auto& s : storage)
            for (int32_t i = 0; i < kGuardSamples; ++i)
                if (s[static_cast<size_t>(i)] != kGuard || s[s.size() - 1 - static_cast<size_t>(i)] != kGuard)
                    return false;
        return true;
    }

private:
    size_t frames;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

// Deterministic noise in [-1, 1).
inline std::vector<float> Noise(size_t n, uint32_t seed = 12345u) {
    std::vector<float> out(n);
    uint32_t s = seed;
    for (auto& v : out) {
        // Unsigned arithmetic wraps modulo 2^32, so a seed gives the same sequence on every run.
        s = s * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly. A shifted value of 0 gives -1,
        // 8388608 gives 0, and the largest, 16777215, gives 8388607/8388608, just below 1.
        v = static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) / static_cast<float>(1 << 23);
    }
    return out;
}

}  // namespace effect_test
