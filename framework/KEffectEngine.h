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
// an EffectFrame table (with an ApplyPlan where a host's values are taken in
// another order, together, or by a rule of the effect's own), and an engine
// derived from KEffectEngine<ItsSet> that maps parameters to its state
// (TakeValue, ValueInEffect; AfterApply, Held where the plan asks), renders a block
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
#include <cstring>
#include <iterator>
#include <memory>
#include <type_traits>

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
    // After every apply, AfterApply runs under the engine lock.
    kSettlesAfterApply = 1u << 3,
};

// How the frame's apply takes one step (ApplyStep::rules). Without a rule a
// step reads its value just before the lock, ignores one that is not finite,
// and takes it and mirrors it as read under the lock.
enum ApplyRules : uint32_t {
    // The value is read from the host's set inside the lock.
    kReadInLock = 1u << 0,
    // The own set mirrors the value in effect after the take, not the one read.
    kMirrorInEffect = 1u << 1,
    // A value that is not finite still has the own set mirror the value in effect.
    kMirrorIgnored = 1u << 2,
    // With its partner: when either is admitted both are read, and each
    // finite one is taken, under one lock.
    kTakenTogether = 1u << 3,
    // Once this value is taken, the partner's is read and taken as well,
    // admitted or not, under the same lock.
    kPartnerFollows = 1u << 4,
    // Left unread (and so still marked in the host's set) while Held says so.
    kMayBeHeld = 1u << 5,
    // A new value changes the output format: after the lock the engine marks
    // its format dirty and asks the host to negotiate again.
    kChangesFormat = 1u << 6,
};

struct ApplyStep {
    int32_t index;     // below kMaxStepIndex
    int32_t partner;   // for kTakenTogether and kPartnerFollows, else -1
    uint32_t rules;    // ApplyRules
};

// The steps of an apply, in order; null steps stand for every index in turn
// without a rule.
struct ApplyPlan {
    const ApplyStep* steps = nullptr;
    int32_t count = 0;
};

template <size_t N>
constexpr ApplyPlan PlanOf(const ApplyStep (&steps)[N]) {
    return {steps, static_cast<int32_t>(N)};
}

struct EffectFrame {
    const char* name;
    int32_t kindWord;            // EngineInterface::kindWord
    KOpcodes* (*defaultSet)();   // the effect's static default set; may answer null
    IndexOrder takeOrder;        // copied values taken into effect
    IndexOrder storeOrder;       // settings written back into the default set
    IndexOrder reportOrder;      // values the default ReportParameters writes
    uint32_t traits;             // EffectTraits
    ApplyPlan applyPlan = {};    // how ApplyParameters takes a host's values
};

template <class Set>
class KEffectEngine : public KAudioElement {
public:
    // [audio thread] a null block answers 0 and a negative count is taken as 0.
    int32_t Process(AudioBlock* block, int32_t) override { return RunBlock(block, false); }
    int32_t ProcessAdding(AudioBlock* block) override { return RunBlock(block, true); }

    // The admitted values by the frame's apply plan, each step under the
    // lock. A selection that names one index runs that index's step alone;
    // the settling after it then shares the step's lock.
    void ApplyParameters(OpcodesInterface* set) override {
        if (set == nullptr || set->admitsRead == nullptr || set->getValue == nullptr)
            return;
        const parameter_access::Admission admission(set);
        const bool settles = (frame.traits & kSettlesAfterApply) != 0;
        if (admission.Lone()) {
            const int32_t only = admission.Only();
            const int32_t step = only >= 0 && only < kMaxStepIndex ? stepOf[only] : -1;
            if (step >= 0 && RunStep(admission, StepAt(step), settles))
                return;
        } else {
            for (int32_t i = 0; i < StepCount(); ++i)
                RunStep(admission, StepAt(i), false);
        }
        if (settles) {
            Guard guard(*this);
            AfterApply();
        }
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
        std::fill(std::begin(stepOf), std::end(stepOf), int8_t{-1});
        for (int32_t i = StepCount() - 1; i >= 0; --i) {
            const ApplyStep step = StepAt(i);
            if (step.index >= 0 && step.index < kMaxStepIndex)
                stepOf[step.index] = static_cast<int8_t>(i);
            if ((step.rules & kTakenTogether) != 0 && step.partner >= 0 &&
                step.partner < kMaxStepIndex)
                stepOf[step.partner] = static_cast<int8_t>(i);
        }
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
    // Under the lock after every apply, for an effect with kSettlesAfterApply.
    virtual void AfterApply() {}
    // For a kMayBeHeld step: whether the engine holds the index's value now.
    virtual bool Held(int32_t) const { return false; }
    // [audio thread] one block of `count` samples while the effect is on, under
    // the engine lock when the effect locks blocks; the buffers may be null.
    virtual void RenderBlock(const AudioBlock& block, int32_t count, bool adding) = 0;

    KOpcodes* DefaultSet() const {
        return frame.defaultSet != nullptr ? frame.defaultSet() : nullptr;
    }

    static constexpr int32_t kMaxStepIndex = 32;

    int32_t StepCount() const {
        return frame.applyPlan.steps != nullptr ? frame.applyPlan.count
                                                : ownParameters->ParameterCount();
    }
    ApplyStep StepAt(int32_t i) const {
        return frame.applyPlan.steps != nullptr ? frame.applyPlan.steps[i] : ApplyStep{i, -1, 0};
    }

    // Into the own set, whose class is known here: no call through its table.
    void Mirror(int32_t index, float value) { Own().Set::SetValue(index, value); }

    // The host's value of an index. A host's set of this effect's own class
    // (the wrappers' set) is read without the call through its table.
    float ReadHost(const parameter_access::Admission& admission, int32_t index) const {
        KOpcodes* direct = admission.DirectSet();
        // Compared with the own set's word (a member for it would move the
        // effects' state, and the Reverb's lines' placement with it).
        if (direct != nullptr && ClassWord(*direct) == ClassWord(*ownParameters))
            return static_cast<Set*>(direct)->Set::GetValue(index);
        return admission.Read(index);
    }

    // The word at the start of a set, its table of virtual functions under the
    // C++ ABI both builds use: one word, one class. (A type_info comparison
    // falls back to comparing names where the library's types are hidden.)
    static const void* ClassWord(const KOpcodes& s) {
        static_assert(std::is_polymorphic<KOpcodes>::value, "a set starts with its class word");
        const void* word = nullptr;
        std::memcpy(&word, &s, sizeof word);
        return word;
    }

    // Takes a value read for a step and mirrors it; false when it is not finite.
    bool TakeRead(int32_t index, float value, uint32_t rules) {
        if (!std::isfinite(value)) {
            if ((rules & kMirrorIgnored) != 0)
                Mirror(index, ValueInEffect(index));
            return false;
        }
        TakeValue(index, value);
        Mirror(index, (rules & kMirrorInEffect) != 0 ? ValueInEffect(index) : value);
        return true;
    }

    // One step of an apply; answers whether AfterApply ran inside its lock
    // (asked for with settle, and never for a step that may change the format).
    bool RunStep(const parameter_access::Admission& admission, const ApplyStep& step, bool settle) {
        const uint32_t rules = step.rules;
        const bool together = (rules & kTakenTogether) != 0;
        if (!admission.Admits(step.index) && !(together && admission.Admits(step.partner)))
            return false;
        if ((rules & kMayBeHeld) != 0 && Held(step.index))
            return false;
        settle = settle && (rules & kChangesFormat) == 0;
        const bool inLock = (rules & kReadInLock) != 0;
        float value = 0.0f;
        float partnerValue = 0.0f;
        if (!inLock) {
            value = ReadHost(admission, step.index);   // the host's set: read before the lock
            if (together)
                partnerValue = ReadHost(admission, step.partner);
            // A lone value that is not finite leaves nothing to take or mirror.
            if (!together && !std::isfinite(value) && (rules & kMirrorIgnored) == 0)
                return false;
        }
        bool formatChanged = false;
        {
            Guard guard(*this);
            if (inLock) {
                value = ReadHost(admission, step.index);
                if (together)
                    partnerValue = ReadHost(admission, step.partner);
            }
            const float before = (rules & kChangesFormat) != 0 ? ValueInEffect(step.index) : 0.0f;
            const bool taken = TakeRead(step.index, value, rules);
            formatChanged = taken && (rules & kChangesFormat) != 0 && value != before;
            if (together)
                TakeRead(step.partner, partnerValue, rules);
            else if (taken && (rules & kPartnerFollows) != 0)
                TakeRead(step.partner, ReadHost(admission, step.partner), rules);
            if (settle)
                AfterApply();
        }
        // Outside the lock: the host may answer by negotiating the format at once.
        if (formatChanged) {
            formatDirty = 1;
            RequestHost(VC_REQUEST_FORMAT_CHANGED, 0);
        }
        return settle;
    }

protected:
    // Inlined into WholeEngine's Process, where the engine's class is final:
    // RenderBlock is then called directly, not through the table.
    __attribute__((always_inline)) int32_t RunBlock(AudioBlock* block, bool adding) {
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

private:
    void CopyMonoToSecondOutput(const AudioBlock& block, int32_t count) const {
        float* const* ins = block.inputs;
        float* const* outs = OutputChannels(block);
        if (InChannels() == 1 && ins != nullptr && ins[0] != nullptr && outs != nullptr &&
            outs[1] != nullptr && outs[1] != ins[0])
            std::copy(ins[0], ins[0] + count, outs[1]);
    }

    const EffectFrame& frame;
    int8_t stepOf[kMaxStepIndex];   // the step a lone selection of an index runs, -1 for none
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

    // The frame's block, one call from the process entry to the effect's
    // RenderBlock. ProcessAdding stays the engine's: an effect may answer it
    // on its own (PseudoStereo).
    int32_t Process(AudioBlock* block, int32_t) override { return this->RunBlock(block, false); }
};
