// Host side of the effect engine tests: an engine made by its effect's factory
// function and driven only through its EngineInterface, a host callback that
// records requests, answers the mode query and collects tail blocks (the host
// kit's answers), channel
// buffers with guard values around them, and the module's default set put back
// after a test.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/KAudioElement.h"
#include "framework/KOpcodes.h"
#include "effects/EffectRegistry.h"
#include "host/module/ModuleGlobals.h"
#include "host/module/ModuleState.h"
#include "tests/support/GuardedChannels.h"
#include "tools/hostkit/HostAnswers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace hosted {

using test_support::Channels;
using test_support::GuardedChannels;

// The kit's recording answers (RecordingAnswers), with a hook of the test's
// own called for every request.
struct TestHost : hostkit::HostAnswers {
    TestHost() : hostkit::HostAnswers(hostkit::RecordingAnswers()) {
        onRequest = [](void* context, const hostkit::HostRequestCall& call) {
            auto* self = static_cast<TestHost*>(context);
            if (self->onEachRequest)
                self->onEachRequest(call.engine, call.request);
        };
        onRequestContext = this;
    }
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Called for every request before it is answered.
    std::function<void(EngineInterface*, int32_t)> onEachRequest;

    int32_t Count(int32_t request) const {
        return static_cast<int32_t>(std::count_if(journal.begin(), journal.end(),
                                                  [request](const hostkit::HostRequestCall& c) {
                                                      return c.request == request;
                                                  }));
    }
    std::vector<int32_t> TailBlockSizes() const {
        std::vector<int32_t> sizes;
        for (const hostkit::TailRecord& r : tailBlocksKept)
            sizes.push_back(r.sampleCount);
        return sizes;
    }
};

inline AudioBlock MakeBlock(float** inputs, float** outputs, int32_t count) {
    AudioBlock block{};
    block.inputs = inputs;
    block.outputs = outputs;
    block.sampleCount = count;
    block.inPlace = outputs == nullptr ? 1 : 0;
    return block;
}

// Deterministic noise in [-1, 1): one channel, and `channels` channels drawn
// one after the other from the same sequence.
inline float NextNoise(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) /
           static_cast<float>(1 << 23);
}
inline std::vector<float> Noise(size_t n, uint32_t seed = 12345u) {
    std::vector<float> out(n);
    for (float& v : out)
        v = NextNoise(seed);
    return out;
}
inline Channels NoiseChannels(int32_t channels, int32_t length, uint32_t seed = 1u) {
    Channels out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
    for (auto& channel : out)
        for (float& v : channel)
            v = NextNoise(seed);
    return out;
}

// Sample by sample within `relative` x (1 + |expected|), with the same shape.
inline void ExpectClose(const Channels& actual, const Channels& expected, float relative) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < actual.size(); ++k) {
        ASSERT_EQ(actual[k].size(), expected[k].size());
        for (size_t n = 0; n < actual[k].size(); ++n)
            ASSERT_NEAR(actual[k][n], expected[k][n], relative * (1.0f + std::fabs(expected[k][n])))
                << "channel " << k << " sample " << n;
    }
}

// An engine made by New<Effect>Engine and closed through opcode 2; counted in
// the live engines the way the plug-in table's factory counts it. Without a
// host the engine has no callback at all.
class Engine {
public:
    explicit Engine(NewEngineFn make, TestHost* host = nullptr,
                    OpcodesInterface* initialSet = nullptr)
        : iface(make(host ? hostkit::AnswerHostRequest : nullptr,
                     static_cast<hostkit::HostAnswers*>(host), initialSet)) {
        if (iface != nullptr)
            module_state::EngineCreated();
    }
    ~Engine() { Close(); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void Close() {
        if (iface != nullptr)
            iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
        iface = nullptr;
    }
    EngineInterface* Interface() const { return iface; }
    template <class T>
    T& As() const {
        return *static_cast<T*>(KAudioElement::FromInterface(iface));
    }

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return iface->dispatch(iface, opcode, a, b);
    }
    template <class T>
    intptr_t Dispatch(int32_t opcode, T* a, intptr_t b = 0) {
        return Dispatch(opcode, reinterpret_cast<intptr_t>(a), b);
    }
    // Opcode 3 with {rate, channels, 0, 16}; Format() is the answered format.
    int32_t Prepare(int32_t rate, int32_t channels) {
        format = AudioFormat{rate, channels, 0, 16};
        return static_cast<int32_t>(Dispatch(VC_OP_PREPARE, &format));
    }
    const AudioFormat& Format() const { return format; }
    // Opcode 29; `outChannels` is -1 when the engine leaves the field alone.
    int32_t CheckFormat(int32_t inChannels, int32_t& outChannels) {
        FormatCheck check{inChannels, -1, 44100, 0, 16};
        const auto status = static_cast<int32_t>(Dispatch(VC_OP_CHECK_FORMAT, &check));
        outChannels = check.outChannels;
        return status;
    }
    int32_t Start() { return static_cast<int32_t>(Dispatch(VC_OP_START)); }
    int32_t Stop() { return static_cast<int32_t>(Dispatch(VC_OP_STOP)); }
    int32_t Release() { return static_cast<int32_t>(Dispatch(VC_OP_RELEASE)); }
    void SetEffectOff(bool off) {
        int32_t words[2] = {off ? 1 : 0, 0};
        Dispatch(VC_OP_SET_SWITCHES, words);
    }
    void Apply(OpcodesInterface* set, int32_t selection = VC_SELECT_CHANGED) {
        iface->apply(iface, set, selection);
    }
    void Report(OpcodesInterface* set, int32_t selection = VC_SELECT_ALL) {
        iface->report(iface, set, selection);
    }

    int32_t Process(float** inputs, float** outputs, int32_t count) {
        AudioBlock block = MakeBlock(inputs, outputs, count);
        return iface->process(iface, &block);
    }
    int32_t ProcessAdding(float** inputs, float** outputs, int32_t count) {
        AudioBlock block = MakeBlock(inputs, outputs, count);
        return iface->processAdding(iface, &block);
    }
    int32_t ProcessBlock(float** inputs, float** outputs, int32_t count, bool adding) {
        return adding ? ProcessAdding(inputs, outputs, count) : Process(inputs, outputs, count);
    }

    // Runs `signal` in place through blocks of the given sizes (the last size
    // repeats until the signal ends) and answers the result.
    Channels RunInPlace(const Channels& signal, const std::vector<int32_t>& blocks,
                        bool adding = false) {
        GuardedChannels buffers(signal);
        const auto length = static_cast<int32_t>(signal.empty() ? 0 : signal[0].size());
        std::vector<float*> at(signal.size());
        size_t b = 0;
        for (int32_t done = 0; done < length;) {
            const int32_t n = std::min(blocks[std::min(b, blocks.size() - 1)], length - done);
            ++b;
            for (size_t k = 0; k < signal.size(); ++k)
                at[k] = buffers.At(k, done);
            EXPECT_EQ(ProcessBlock(at.data(), nullptr, n, adding), n);
            done += n;
        }
        EXPECT_TRUE(buffers.GuardsIntact());
        return buffers.Content();
    }

private:
    EngineInterface* iface;
    AudioFormat format{};
};

// A set made by an effect's New<Effect>Parameters, owned by the test (uncounted).
using SetPtr = std::unique_ptr<KOpcodes>;
inline SetPtr MakeSet(NewParametersFn make) { return SetPtr(make()); }

// Applies the given index/value pairs, each on its own, through the apply entry.
inline void ApplyValues(Engine& engine, NewParametersFn makeSet,
                        std::initializer_list<std::pair<int32_t, float>> values) {
    SetPtr set = MakeSet(makeSet);
    for (const auto& [index, value] : values) {
        set->SetValue(index, value);
        engine.Apply(set->Interface(), index);
    }
}

// Every value the engine reports into a fresh set, by index.
inline std::vector<float> ReportAll(Engine& engine, NewParametersFn makeSet) {
    SetPtr set = MakeSet(makeSet);
    engine.Report(set->Interface(), VC_SELECT_ALL);
    std::vector<float> values;
    for (int32_t i = 0; i < set->ParameterCount(); ++i)
        values.push_back(set->GetValue(i));
    return values;
}

// Engines store their settings into the effect's static default set when they
// die; this puts the set back as it was for the next test.
class DefaultSetGuard {
public:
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
    DefaultSetGuard(const DefaultSetGuard&) = delete;
    DefaultSetGuard& operator=(const DefaultSetGuard&) = delete;

    KOpcodes* Set() const { return set; }
    // The value the set held when the guard was made.
    float Saved(int32_t index) const { return saved[static_cast<size_t>(index)]; }

private:
    KOpcodes* set;
    std::vector<float> saved;
};

}   // namespace hosted
