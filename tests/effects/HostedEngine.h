// Host side of the effect engine tests: an engine made by its effect's factory
// function and driven only through its EngineInterface, a host callback that
// answers the mode query and records tail blocks, and channel buffers with
// guard values around them.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/KAudioElement.h"
#include "framework/KOpcodes.h"
#include "host/EffectRegistry.h"
#include "host/ModuleState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace hosted {

using Channels = std::vector<std::vector<float>>;

// Answers request 1 with `mode` and request 4 with 1 for the first
// `acceptedTailBlocks` blocks (all when negative), then 0.
struct TestHost {
    int32_t mode = 1;
    int32_t acceptedTailBlocks = -1;
    std::vector<int32_t> tailBlockSizes;
    Channels tail;
    int32_t tailChannels = 0;
    int32_t tailOneWord = 0;
    EngineInterface* tailEngine = nullptr;

    static int32_t VC_CDECL Request(void* data, EngineInterface*, int32_t request, intptr_t value,
                                    intptr_t) {
        auto* host = static_cast<TestHost*>(data);
        if (request == VC_REQUEST_MODE)
            return host->mode;
        if (request != VC_REQUEST_TAIL)
            return 0;
        const auto* block = reinterpret_cast<const TailBlock*>(value);
        host->tailBlockSizes.push_back(block->sampleCount);
        host->tailChannels = block->channelCount;
        host->tailOneWord = block->one;
        host->tailEngine = block->engine;
        host->tail.resize(static_cast<size_t>(block->channelCount));
        for (int32_t k = 0; k < block->channelCount; ++k)
            host->tail[k].insert(host->tail[k].end(), block->buffers[k],
                                 block->buffers[k] + block->sampleCount);
        const bool accept = host->acceptedTailBlocks < 0 ||
                            static_cast<int32_t>(host->tailBlockSizes.size()) <= host->acceptedTailBlocks;
        return accept ? 1 : 0;
    }
};

// Channel buffers with kGuard guard values on both sides of each channel.
class GuardedChannels {
public:
    static constexpr int32_t kGuard = 16;
    static constexpr float kGuardValue = -12345.0f;

    explicit GuardedChannels(const Channels& content) {
        for (const auto& channel : content) {
            std::vector<float> b(channel.size() + 2 * kGuard, kGuardValue);
            std::copy(channel.begin(), channel.end(), b.begin() + kGuard);
            storage.push_back(std::move(b));
        }
        for (auto& b : storage)
            pointers.push_back(b.data() + kGuard);
    }
    float** Pointers() { return pointers.data(); }
    // Channel k offset by `start` samples.
    float* At(size_t k, int32_t start) { return pointers[k] + start; }
    Channels Content() const {
        Channels out;
        for (const auto& b : storage)
            out.emplace_back(b.begin() + kGuard, b.end() - kGuard);
        return out;
    }
    bool GuardsIntact() const {
        for (const auto& b : storage)
            for (int32_t i = 0; i < kGuard; ++i)
                if (b[i] != kGuardValue || b[b.size() - 1 - i] != kGuardValue)
                    return false;
        return true;
    }

private:
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

inline AudioBlock MakeBlock(float** inputs, float** outputs, int32_t count) {
    AudioBlock block{};
    block.inputs = inputs;
    block.outputs = outputs;
    block.sampleCount = count;
    block.inPlace = outputs == nullptr ? 1 : 0;
    return block;
}

// An engine made by New<Effect>Engine and closed through opcode 2; counted in
// the live engines the way the plug-in table's factory counts it.
class Engine {
public:
    explicit Engine(NewEngineFn make, TestHost* host = nullptr, OpcodesInterface* initialSet = nullptr)
        : iface(make(host ? TestHost::Request : nullptr, host, initialSet)) {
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
    T& As() const { return *static_cast<T*>(KAudioElement::FromInterface(iface)); }

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return iface->dispatch(iface, opcode, a, b);
    }
    int32_t Prepare(int32_t rate, int32_t channels, AudioFormat* result = nullptr) {
        AudioFormat format{rate, channels, 0, 16};
        const auto status = static_cast<int32_t>(Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)));
        if (result)
            *result = format;
        return status;
    }
    int32_t Start() { return static_cast<int32_t>(Dispatch(VC_OP_START)); }
    int32_t Stop() { return static_cast<int32_t>(Dispatch(VC_OP_STOP)); }
    int32_t Release() { return static_cast<int32_t>(Dispatch(VC_OP_RELEASE)); }
    void SetEffectOff(int32_t off) {
        int32_t words[2] = {off, 0};
        Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words));
    }
    void Apply(KOpcodes& set, int32_t selection) { iface->apply(iface, set.Interface(), selection); }
    void Report(KOpcodes& set, int32_t selection) { iface->report(iface, set.Interface(), selection); }

    int32_t ProcessBlock(float** inputs, float** outputs, int32_t count, bool adding = false) {
        AudioBlock block = MakeBlock(inputs, outputs, count);
        return adding ? iface->processAdding(iface, &block) : iface->process(iface, &block);
    }

    // Runs `buffers` in place through blocks of the given sizes (the last size
    // repeats until the signal ends) and answers the result.
    Channels RunInPlace(const Channels& signal, const std::vector<int32_t>& blocks, bool adding = false) {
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
};

// A set made by an effect's New<Effect>Parameters, owned by the test.
using Set = std::unique_ptr<KOpcodes>;

// Applies the given index/value pairs, each on its own, through the apply entry.
inline void ApplyValues(Engine& engine, NewParametersFn makeSet,
                        std::initializer_list<std::pair<int32_t, float>> values) {
    Set set(makeSet());
    for (const auto& [index, value] : values) {
        set->SetValue(index, value);
        engine.Apply(*set, index);
    }
}

// Every value the engine reports into a fresh set, by index.
inline std::vector<float> ReportAll(Engine& engine, NewParametersFn makeSet) {
    Set set(makeSet());
    engine.Report(*set, VC_SELECT_ALL);
    std::vector<float> values;
    for (int32_t i = 0; i < set->ParameterCount(); ++i)
        values.push_back(set->GetValue(i));
    return values;
}

}  // namespace hosted
