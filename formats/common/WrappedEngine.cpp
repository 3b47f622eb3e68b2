#include "common/WrappedEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace formats {

namespace {

intptr_t Dispatch(EngineInterface* engine, int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
    return engine->dispatch(engine, opcode, a, b);
}

constexpr int32_t kBitsPerSample = 32;   // only stored by the engines

// The longest engine call of a run that needs no scratch: the block's count is an int32_t.
constexpr uint32_t kLongestDirectCall = 1u << 30;

// True when frames samples at a and at b share no memory. Addresses as
// integers: the buffers are unrelated objects.
bool Apart(const float* a, const float* b, uint32_t frames) {
    const uintptr_t x = reinterpret_cast<uintptr_t>(a);
    const uintptr_t y = reinterpret_cast<uintptr_t>(b);
    const uintptr_t bytes = static_cast<uintptr_t>(frames) * sizeof(float);
    return x >= y ? x - y >= bytes : y - x >= bytes;
}

}   // namespace

std::unique_ptr<WrappedEngine> WrappedEngine::Create(const PlugInRow& row, const PortLayout& layout,
                                                     double sampleRate) {
    if (!(sampleRate >= 1.0 && sampleRate <= 4.0e6) || layout.engineFactory == nullptr ||
        layout.parameterFactory == nullptr)
        return nullptr;
    std::unique_ptr<WrappedEngine> self(
        new WrappedEngine(row, layout, static_cast<int32_t>(std::lround(sampleRate))));
    if (self->engine == nullptr || self->set == nullptr || self->engine->dispatch == nullptr ||
        self->engine->process == nullptr || self->engine->apply == nullptr)
        return nullptr;
    return self;
}

WrappedEngine::WrappedEngine(const PlugInRow& r, const PortLayout& l, int32_t rate)
    : row(r), layout(l), sampleRate(rate) {
    answers.formatChangeAnswer = 0;
    answers.info.sampleRate = rate;
    answers.info.channelCount = row.inChannels;
    answers.info.blockSize = kChunkFrames;
    audioPorts.assign(layout.inputs.size() + layout.outputs.size(), nullptr);
    hostAudioPorts.assign(audioPorts.size(), nullptr);
    controls.resize(layout.controls.size());
    for (size_t i = 0; i < controls.size(); ++i) {
        controls[i].applied = layout.controls[i].defaultValue;   // the set holds the stored default
        controls[i].port = &controls[i].applied;
    }
    const size_t channels = static_cast<size_t>(std::max(row.inChannels, row.outChannels));
    scratch.assign(channels, std::vector<float>(kChunkFrames, 0.0f));
    for (auto& s : scratch)
        scratchPointers.push_back(s.data());
    shadowed.assign(layout.outputs.size(), 0);
    blockInputs.assign(channels, nullptr);
    blockOutputs.assign(channels, nullptr);
    separateInputs.assign(channels, nullptr);
    separateOutputs.assign(channels, nullptr);
    separateBlock.inputs = separateInputs.data();
    separateBlock.outputs = separateOutputs.data();
    inPlaceBlock.inputs =
        separateOutputs.data();   // the in-place route's outputs, from ChooseRoute
    inPlaceBlock.inPlace = 1;
    replaces = ReplacesOutput(row.effect);

    set = layout.parameterFactory();
    if (set == nullptr || set->setValue == nullptr)
        return;
    if (layout.fixedParameter >= 0)
        set->setValue(set, layout.fixedParameter, layout.fixedStored);
    // A set of our own: with none the engine would start from the module-wide
    // default, which an earlier engine of the same effect may have changed.
    engine = layout.engineFactory(&hostkit::AnswerHostRequest, &answers, set);
    // Both formats call an instance from one thread at a time (run never
    // beside instantiate, activate, deactivate or cleanup) and give it no
    // editor: the engine's lock would only cost every block its two atomics.
    // The vow taken, blocks go through the entry for a sole owner: the host's
    // block handed to the engine as it is.
    if (engine != nullptr && engine->dispatch != nullptr) {
        blockEntry = engine->process;
        if (Dispatch(engine, VC_OP_SOLE_OWNER, 0, VC_SOLE_OWNER_KEY) == 1 &&
            engine->processSole != nullptr)
            blockEntry = engine->processSole;
    }
}

WrappedEngine::~WrappedEngine() {
    if (engine != nullptr && engine->dispatch != nullptr) {
        Deactivate();
        Dispatch(engine, VC_OP_CLOSE);
    }
    if (set != nullptr && set->release != nullptr)
        set->release(set);
}

void WrappedEngine::ConnectPort(uint32_t port, float* data) {
    if (port < audioPorts.size()) {
        if (audioPorts[port] != data) {
            // A host that hands over its next input buffer each run moves only inputs.
            if (port < layout.inputs.size() && data != nullptr && audioPorts[port] != nullptr)
                inputsMoved = true;
            else
                routeStale = true;
        }
        audioPorts[port] = data;
    } else if (port - audioPorts.size() < controls.size()) {
        WatchedControl& c = controls[port - audioPorts.size()];
        c.port = data != nullptr ? data : &c.applied;
    }
}

void WrappedEngine::Activate() {
    if (active)
        Deactivate();
    AudioFormat format{sampleRate, row.inChannels, 0, kBitsPerSample};
    if (Dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)) != VC_STATUS_OK)
        return;
    AudioFormat again{sampleRate, row.inChannels, 0, kBitsPerSample};
    const intptr_t status =
        Dispatch(engine, VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&again));
    if (status != VC_STATUS_OK || engine->bypassed != 0 || again.channelCount != row.outChannels) {
        Dispatch(engine, VC_OP_RELEASE);
        return;
    }
    // No port is read here: a host may have freed its control buffers since
    // the last run and connect new ones only after this call. The engine keeps
    // the values last applied (the defaults before any run); the next run
    // applies what the ports then hold, before its first sample.
    active = true;
    started = Dispatch(engine, VC_OP_START, reinterpret_cast<intptr_t>(&answers.info)) ==
              VC_STATUS_OK;
    if (!started) {
        Dispatch(engine, VC_OP_RELEASE);
        active = false;
    }
}

void WrappedEngine::Deactivate() {
    if (started)
        Dispatch(engine, VC_OP_STOP);
    if (active)
        Dispatch(engine, VC_OP_RELEASE);
    started = false;
    active = false;
}

void WrappedEngine::ApplyChangedControls() {
    const WatchedControl* const first = controls.data();
    const WatchedControl* const end = first + controls.size();
    for (const WatchedControl* c = first; c != end; ++c) {
        const float value = *c->port;
        if (value != c->applied)
            ApplyControl(static_cast<size_t>(c - first), value);
    }
}

// Only the changed parameter: the set is told that one index, and the engine
// applies what the set then admits.
void WrappedEngine::ApplyControl(size_t i, float value) {
    float stored = 0.0f;
    if (!layout.controls[i].ToStored(value, &stored))
        return;   // not a number: nothing applied, and asked again next run
    controls[i].applied = value;
    const int32_t index = layout.controls[i].parameter;
    set->setValue(set, index, stored);
    engine->apply(engine, set, index);
}

void WrappedEngine::Silence(uint32_t sampleCount) {
    for (size_t c = layout.inputs.size(); c < audioPorts.size(); ++c)
        if (float* out = audioPorts[c])
            std::fill(out, out + sampleCount, 0.0f);
}

void WrappedEngine::Run(uint32_t sampleCount) {
    if (!active) {
        Silence(sampleCount);
        return;
    }
    ApplyChangedControls();
    if (routeStale || sampleCount > routedFrames || (inputsMoved && !RouteHoldsForMovedInputs()))
        ChooseRoute(sampleCount);
    inputsMoved = false;
    if (route == Route::Scratch)
        RunThroughScratch(sampleCount);
    else
        RunDirect(sampleCount);
}

// Past kLongestDirectCall the run goes in pieces, each with every audio
// buffer moved on by the samples already done; the host's addresses are put
// back afterwards, for the next run.
void WrappedEngine::RunLong(uint64_t sampleCount) {
    if (sampleCount <= kLongestDirectCall) {
        Run(static_cast<uint32_t>(sampleCount));
        return;
    }
    std::copy(audioPorts.begin(), audioPorts.end(), hostAudioPorts.begin());
    for (uint64_t done = 0; done < sampleCount;) {
        const auto n =
            static_cast<uint32_t>(std::min<uint64_t>(kLongestDirectCall, sampleCount - done));
        for (size_t p = 0; p < audioPorts.size(); ++p)
            audioPorts[p] = hostAudioPorts[p] != nullptr ? hostAudioPorts[p] + done : nullptr;
        routeStale = true;
        Run(n);
        done += n;
    }
    std::copy(hostAudioPorts.begin(), hostAudioPorts.end(), audioPorts.begin());
    routeStale = true;
}

// Direct when every port is connected, outputs are the same buffer as
// another output or apart from it, and each output is its own channel's
// input or apart from every input. A route chosen for a run holds for
// shorter ones at the same addresses.
void WrappedEngine::ChooseRoute(uint32_t sampleCount) {
    routeStale = false;
    routedFrames = sampleCount;
    route = Route::Scratch;
    anyShadowed = false;
    const size_t ins = layout.inputs.size();
    const size_t outs = layout.outputs.size();
    for (const float* port : audioPorts)
        if (port == nullptr)
            return;
    outputsLow = UINTPTR_MAX;
    outputsHigh = 0;
    for (size_t c = 0; c < outs; ++c) {
        const float* out = audioPorts[ins + c];
        const auto low = reinterpret_cast<uintptr_t>(out);
        outputsLow = std::min(outputsLow, low);
        outputsHigh =
            std::max(outputsHigh, low + static_cast<uintptr_t>(sampleCount) * sizeof(float));
        shadowed[c] = 0;
        for (size_t d = c + 1; d < outs; ++d) {
            const float* other = audioPorts[ins + d];
            if (other == out)
                shadowed[c] = 1;
            else if (!Apart(out, other, sampleCount))
                return;
        }
        for (size_t k = 0; k < ins; ++k)
            if (!(k == c && audioPorts[k] == out) && !Apart(out, audioPorts[k], sampleCount))
                return;
        anyShadowed = anyShadowed || shadowed[c] != 0;
    }
    if (replaces) {
        route = Route::Separate;
        std::copy(audioPorts.begin(), audioPorts.begin() + static_cast<std::ptrdiff_t>(ins),
                  separateInputs.begin());
        for (size_t c = 0; c < outs; ++c)
            separateOutputs[c] = shadowed[c] != 0 ? scratchPointers[c] : audioPorts[ins + c];
    } else if (ins <= outs) {
        route = Route::InPlace;
        for (size_t c = 0; c < outs; ++c)
            separateOutputs[c] = audioPorts[ins + c];
    }
}

// After a run that moved only inputs: the route holds when every input lies
// outside the span of all outputs (which did not move), as a host's input
// ring lies apart from its output buffers; the separate block then takes the
// new inputs. Otherwise ChooseRoute looks at every pair again.
bool WrappedEngine::RouteHoldsForMovedInputs() {
    if (route == Route::Scratch)
        return false;
    const size_t ins = layout.inputs.size();
    const uintptr_t bytes = static_cast<uintptr_t>(routedFrames) * sizeof(float);
    for (size_t k = 0; k < ins; ++k) {
        const auto low = reinterpret_cast<uintptr_t>(audioPorts[k]);
        const bool above = low >= outputsHigh;
        const bool below = low < outputsLow && outputsLow - low >= bytes;
        if (!above && !below)
            return false;
    }
    std::copy(audioPorts.begin(), audioPorts.begin() + static_cast<std::ptrdiff_t>(ins),
              separateInputs.begin());
    return true;
}

// An output a later one overwrites gets scratch instead (a run longer than the
// scratch goes in chunks): the engine still needs a buffer of its own for that
// channel.
void WrappedEngine::RunDirect(uint32_t sampleCount) {
    const size_t ins = layout.inputs.size();
    const size_t outs = layout.outputs.size();
    if (route == Route::Separate &&
        sampleCount <= (anyShadowed ? static_cast<uint32_t>(kChunkFrames) : kLongestDirectCall)) {
        // The usual case: the block ChooseRoute made, one call (an output a
        // later one overwrites in its scratch buffer).
        separateBlock.sampleCount = static_cast<int32_t>(sampleCount);
        if (blockEntry(engine, &separateBlock) != static_cast<int32_t>(sampleCount))
            for (size_t c = 0; c < outs; ++c)
                std::memset(audioPorts[ins + c], 0, sizeof(float) * sampleCount);
        return;
    }
    if (route == Route::InPlace && !anyShadowed && sampleCount <= kLongestDirectCall) {
        // The usual case for the effects that add to their output: each input
        // copied once into its output, the engine in place on the host's outputs.
        const size_t bytes = sizeof(float) * sampleCount;
        for (size_t c = 0; c < outs; ++c) {
            float* target = separateOutputs[c];
            if (c >= ins)
                std::memset(target, 0, bytes);   // extra in-place outputs start silent
            else if (target != audioPorts[c])
                std::memcpy(target, audioPorts[c], bytes);   // apart: checked by ChooseRoute
        }
        inPlaceBlock.sampleCount = static_cast<int32_t>(sampleCount);
        if (blockEntry(engine, &inPlaceBlock) != static_cast<int32_t>(sampleCount))
            for (size_t c = 0; c < outs; ++c)
                std::memset(audioPorts[ins + c], 0, bytes);   // a failed block is not passed on
        return;
    }
    const uint32_t longest = anyShadowed ? static_cast<uint32_t>(kChunkFrames) : kLongestDirectCall;
    for (uint32_t done = 0; done < sampleCount;) {
        const uint32_t n = std::min(longest, sampleCount - done);
        const size_t bytes = sizeof(float) * n;
        for (size_t k = 0; k < ins; ++k)
            blockInputs[k] = audioPorts[k] + done;
        for (size_t c = 0; c < outs; ++c) {
            float* target = shadowed[c] != 0 ? scratchPointers[c] : audioPorts[ins + c] + done;
            blockOutputs[c] = target;
            if (route != Route::InPlace)
                continue;
            if (c >= ins)
                std::memset(target, 0, bytes);   // extra in-place outputs start silent
            else if (target != blockInputs[c])
                std::memcpy(target, blockInputs[c], bytes);   // apart: checked by ChooseRoute
        }
        AudioBlock block{};
        block.inputs = route == Route::InPlace ? blockOutputs.data() : blockInputs.data();
        block.outputs = route == Route::InPlace ? nullptr : blockOutputs.data();
        block.sampleCount = static_cast<int32_t>(n);
        block.inPlace = route == Route::InPlace ? 1 : 0;
        if (blockEntry(engine, &block) != static_cast<int32_t>(n))
            for (size_t c = 0; c < outs; ++c)
                std::memset(audioPorts[ins + c] + done, 0,
                            bytes);   // a failed block is not passed on
        done += n;
    }
}

void WrappedEngine::RunThroughScratch(uint32_t sampleCount) {
    const size_t ins = layout.inputs.size();
    const size_t outs = layout.outputs.size();
    for (uint32_t done = 0; done < sampleCount;) {
        const uint32_t n = std::min<uint32_t>(kChunkFrames, sampleCount - done);
        const size_t bytes = sizeof(float) * n;
        for (size_t c = 0; c < scratch.size(); ++c) {
            const float* in = c < ins ? audioPorts[c] : nullptr;
            if (in != nullptr)
                std::memcpy(scratchPointers[c], in + done, bytes);
            else
                std::memset(scratchPointers[c], 0, bytes);   // extra in-place outputs start silent
        }
        AudioBlock block{};
        block.inputs = scratchPointers.data();
        block.outputs = nullptr;
        block.sampleCount = static_cast<int32_t>(n);
        block.inPlace = 1;
        const int32_t answered = blockEntry(engine, &block);
        for (size_t c = 0; c < outs; ++c) {
            float* out = audioPorts[ins + c];
            if (out == nullptr)
                continue;
            if (answered == static_cast<int32_t>(n))
                std::memcpy(out + done, scratchPointers[c], bytes);
            else
                std::memset(out + done, 0, bytes);   // a failed block is not passed on
        }
        done += n;
    }
}

}   // namespace formats
