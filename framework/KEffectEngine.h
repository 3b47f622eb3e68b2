// KEffectEngine: the frame every effect engine shares, typed over the effect's
// parameter-set class. From the effect's EffectFrame table it names the
// engine, makes and owns the engine's own set as a copy of the set the host
// handed over (or else of the effect's default set), takes the copied values
// into effect once the engine is whole, and writes the settings in effect back
// into the default set when the engine is destroyed, unless the host is in
// mode 2. It answers the slots most effects leave alone and runs the common
// start of both process entries.
//
// How to add an effect: a parameter set (a KParameterSet over its ParamTable),
// an EffectFrame table, and an engine derived from KEffectEngine<ItsSet> that
// maps parameters to its state (TakeValue, ValueInEffect), renders a block
// (RenderBlock) and negotiates its format (CheckFormat, Prepare, and Release
// for what Prepare took). Its factory builds it with BuildEngine, which makes
// a WholeEngine<Engine>; the engine's constructor is protected so that no
// other path can skip the take and the store-back.
#pragma once

#include "framework/KAudioElement.h"
#include "framework/KOpcodes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>

// Parameter indices in the order a step visits them; null indices stand for
// 0 .. count - 1.
struct IndexOrder {
    const int32_t* indices = nullptr;
    int32_t count = 0;
    int32_t At(int32_t i) const { return indices != nullptr ? indices[i] : i; }
};

template <size_t N>
constexpr IndexOrder OrderOf(const int32_t (&indices)[N]) {
    return {indices, static_cast<int32_t>(N)};
}
constexpr IndexOrder InIndexOrder(int32_t count) { return {nullptr, count}; }

// What sets one effect's frame apart from another's.
enum EffectTraits : uint32_t {
    // Blocks run with subnormals flushed (KAudioElement::flushesDenormals).
    kFlushesDenormals = 1u << 0,
    // Each block runs under the engine lock.
    kLocksBlocks = 1u << 1,
    // While the effect is off a mono input is still copied to output 1, which
    // a mono-in, stereo-out effect would otherwise leave as the host gave it.
    kMonoReachesBothOutputs = 1u << 2,
};

struct EffectFrame {
    const char* name;
    int32_t kindWord;            // EngineInterface::kindWord
    KOpcodes* (*defaultSet)();   // the effect's static default set; may answer null
    IndexOrder takeOrder;        // copied values taken into effect
    IndexOrder storeOrder;       // settings written back into the default set
    IndexOrder reportOrder;      // values the default ReportParameters writes
    uint32_t traits;             // EffectTraits
};

template <class Set>
class KEffectEngine : public KAudioElement {
public:
    // [audio thread] a null block answers 0 and a negative count is taken as 0.
    int32_t Process(AudioBlock* block, int32_t) override { return RunBlock(block, false); }
    int32_t ProcessAdding(AudioBlock* block) override { return RunBlock(block, true); }

    // Each admitted finite value in index order, taken and mirrored under the lock.
    void ApplyParameters(OpcodesInterface* set) override {
        ApplyEachAdmitted(set, Own().ParameterCount(), [this](int32_t index, float value) {
            TakeValue(index, value);
            Own().SetValue(index, value);
        });
    }
    // Each admitted value in effect, in the report order, under the lock.
    void ReportParameters(OpcodesInterface* set) override {
        ReportEachAdmitted(set, frame.reportOrder.indices, frame.reportOrder.count,
                           [this](int32_t index) { return ValueInEffect(index); });
    }

    int32_t Release() override { return 0; }
    int32_t Start(void*, intptr_t) override { return 0; }
    int32_t Stop(intptr_t, intptr_t) override { return 0; }
    void* GetExtension() override { return nullptr; }
    float GetFloatInfo() override { return -1.0f; }

protected:
    KEffectEngine(const EffectFrame& effect, HostRequest hostRequest, void* hostData,
                  OpcodesInterface* initialSet)
        : KAudioElement(hostRequest, hostData, effect.kindWord), frame(effect) {
        flushesDenormals = (frame.traits & kFlushesDenormals) != 0;
        SetName(frame.name);
        ownParameters = std::make_unique<Set>();
        if (initialSet == nullptr)
            if (KOpcodes* defaults = DefaultSet())
                initialSet = defaults->Interface();
        ownParameters->CopyFrom(initialSet);
    }

    Set& Own() { return static_cast<Set&>(*ownParameters); }

    // Whether every value the own set mirrors lies within its parameter's
    // range: such values keep an effect's loops numbers (StateWatch).
    bool OwnValuesInRange() { return Own().ValuesInRange(); }

    // Takes the own set's finite values into effect in the take order, then
    // calls ValuesTaken. readMarks reads through GetValue, which clears the marks.
    void TakeOwnValues(bool readMarks) {
        for (int32_t i = 0; i < frame.takeOrder.count; ++i) {
            const int32_t index = frame.takeOrder.At(i);
            const float value = readMarks ? Own().GetValue(index) : Own().Peek(index);
            if (std::isfinite(value))
                TakeValue(index, value);
        }
        ValuesTaken();
    }

    // Writes the settings in effect into the default set in the store order,
    // unless the host is in mode 2. Needs the whole engine: WholeEngine's
    // destructor calls it before the effect's own members are gone.
    void StoreSettings() {
        if (IsHostMode2())
            return;
        KOpcodes* defaults = DefaultSet();
        if (defaults == nullptr)
            return;
        for (int32_t i = 0; i < frame.storeOrder.count; ++i) {
            const int32_t index = frame.storeOrder.At(i);
            defaults->SetValue(index, ValueInEffect(index));
        }
    }

private:
    // Brings one finite value into effect.
    virtual void TakeValue(int32_t index, float value) = 0;
    virtual float ValueInEffect(int32_t index) const = 0;
    // After TakeOwnValues: for settings that depend on more than one value.
    virtual void ValuesTaken() {}
    // [audio thread] one block of `count` samples while the effect is on, under
    // the engine lock when the effect locks blocks; the buffers may be null.
    virtual void RenderBlock(const AudioBlock& block, int32_t count, bool adding) = 0;

    KOpcodes* DefaultSet() const { return frame.defaultSet != nullptr ? frame.defaultSet() : nullptr; }

    int32_t RunBlock(AudioBlock* block, bool adding) {
        if (block == nullptr)
            return 0;
        const int32_t count = std::max(block->sampleCount, 0);
        if (EffectOff()) {
            if ((frame.traits & kMonoReachesBothOutputs) != 0)
                CopyMonoToSecondOutput(*block, count);
            return count;
        }
        if ((frame.traits & kLocksBlocks) == 0) {
            RenderBlock(*block, count, adding);
            return count;
        }
        Guard guard(*this);
        RenderBlock(*block, count, adding);
        return count;
    }

    void CopyMonoToSecondOutput(const AudioBlock& block, int32_t count) const {
        float* const* ins = block.inputs;
        float* const* outs = OutputChannels(block);
        if (InChannels() == 1 && ins != nullptr && ins[0] != nullptr && outs != nullptr &&
            outs[1] != nullptr && outs[1] != ins[0])
            std::copy(ins[0], ins[0] + count, outs[1]);
    }

    const EffectFrame& frame;
};

// The engine as its factory builds it. The copied values are taken once the
// engine is whole, and the settings are stored back before the engine's own
// members are destroyed: a base destructor could no longer read them.
template <class Engine>
class WholeEngine final : public Engine {
public:
    WholeEngine(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
        : Engine(hostRequest, hostData, initialSet) {
        // Until Prepare the engine holds the copied values, so that an engine
        // destroyed before it stores back what it was given.
        this->TakeOwnValues(false);
    }
    ~WholeEngine() override { this->StoreSettings(); }
};
