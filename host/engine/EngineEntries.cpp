#include "host/engine/EngineEntries.h"

#include "framework/DenormalScope.h"
#include "framework/KAudioElement.h"
#include "framework/ProcessorFeatures.h"
#include "host/engine/ModuleContext.h"

#include <algorithm>

namespace {

// [host thread, engine lock not held] opcode 2 destroys the engine; the interface dies with it.
intptr_t VC_CDECL DispatchEntry(EngineInterface* i, int32_t opcode, intptr_t a,
                                intptr_t b) noexcept {
    KAudioElement* self = KAudioElement::FromInterface(i);
    if (self == nullptr)
        return 0;
    if (opcode != VC_OP_CLOSE)
        return self->Dispatch(opcode, a, b);
    self->Dispatch(VC_OP_CLOSE, a, b);
    delete self;
    module_context::EngineClosed();
    return 1;
}

// The block as the engine sees it: a negative count becomes 0. Only the fields
// engines read are copied, each at its own width, and the reserved words are
// left unset (nothing reads them): a host has just stored the count, and a copy
// of the whole record loaded it inside a wider word, which has to wait for that
// store to reach the cache.
void Normalise(const AudioBlock& block, AudioBlock& local) {
    local.inputs = block.inputs;
    local.outputs = block.outputs;
    local.sampleCount = std::max(block.sampleCount, 0);
    local.inPlace = block.inPlace;
}

// A block without output channels (inPlace 0 and null outputs, or no buffers at
// all) has nowhere to put a frame: it is answered with 0 frames and left alone,
// so that a host never counts frames that were not written.
bool HasOutputs(const AudioBlock& block) { return KAudioElement::OutputChannels(block) != nullptr; }

// Before-pass channel count: the input side, but never more buffers than the block
// holds when its outputs are separate from its inputs.
int32_t BeforePassChannels(const KAudioElement& e, const AudioBlock& block) {
    if (KAudioElement::OutputChannels(block) == block.inputs)
        return e.InChannels();
    return std::min(e.InChannels(), e.OutChannels());
}

void MeterLocked(KAudioElement& e, float* const* channels, int32_t count, int32_t n,
                 BlockMeter::Pass pass) {
    KAudioElement::Guard guard(e);
    e.Meters().Stage(channels, count, n, pass);
}

inline void Meter(KAudioElement& e, float* const* channels, int32_t count, int32_t n,
                  BlockMeter::Pass pass) {
    if (e.Meters().Metering(pass))   // meters off: no lock to take
        MeterLocked(e, channels, count, n, pass);
}

// Bypassed mono-in, wider-out engine: input channel 0 fills the extra outputs.
void CopyBypassed(const KAudioElement& e, const AudioBlock& block, float** outs, int32_t n) {
    if (e.InChannels() >= e.OutChannels() || outs == nullptr || block.inputs == nullptr ||
        block.inputs[0] == nullptr)
        return;
    const float* source = block.inputs[0];
    for (int32_t k = 1; k < e.OutChannels(); ++k)
        if (outs[k] != nullptr && outs[k] != source)
            std::copy(source, source + n, outs[k]);
}

void Silence(const KAudioElement& e, float** outs, int32_t n) {
    if (outs == nullptr)
        return;
    for (int32_t k = 0; k < e.OutChannels(); ++k)
        if (outs[k] != nullptr)
            std::fill(outs[k], outs[k] + n, 0.0f);
}

// [audio thread] one block; the engine takes its own lock inside Process.
// An engine that is not prepared has no state to run: the block stays as it is.
int32_t VC_CDECL ProcessEntry(EngineInterface* i, AudioBlock* block) noexcept {
    KAudioElement* self = KAudioElement::FromInterface(i);
    if (self == nullptr || block == nullptr || !HasOutputs(*block))
        return 0;
    ClearUpperHalves();
    AudioBlock local;
    Normalise(*block, local);
    int32_t n = local.sampleCount;
    if (!self->Prepared())
        return n;
    DenormalScope flushed(self->FlushesDenormals(), self->FlushMemo());
    float** outs = KAudioElement::OutputChannels(local);
    Meter(*self, outs, BeforePassChannels(*self, local), n, BlockMeter::Pass::Before);
    if (self->Bypassed() != 0)
        CopyBypassed(*self, local, outs, n);
    else if (self->Muted())
        Silence(*self, outs, n);
    else
        n = self->Process(&local, 0);
    if (n >= 0)
        Meter(*self, outs, self->OutChannels(), std::min(n, local.sampleCount),
              BlockMeter::Pass::After);
    return n;
}

// [audio thread] ProcessEntry for a host that owns the engine alone, on its
// usual path: the host's block goes to Process as it is, with no copy and no
// meter or switch branch around it. Any other case (no vow, a null block or
// engine, a negative count, not prepared, bypassed, muted, a meter on, no
// output channels) is ProcessEntry's own, so the answers are the same.
int32_t VC_CDECL SoleProcessEntry(EngineInterface* i, AudioBlock* block) noexcept {
    KAudioElement* self = KAudioElement::FromInterface(i);
    if (self == nullptr || block == nullptr || block->sampleCount < 0 || !self->RunsPlainBlocks() ||
        !HasOutputs(*block))
        return ProcessEntry(i, block);
    ClearUpperHalves();
    DenormalScope flushed(self->FlushesDenormals(), self->FlushMemo());
    return self->Process(block, 0);
}

// [audio thread] like ProcessEntry, adding to the outputs; mute does not apply.
int32_t VC_CDECL ProcessAddingEntry(EngineInterface* i, AudioBlock* block) noexcept {
    KAudioElement* self = KAudioElement::FromInterface(i);
    if (self == nullptr || block == nullptr || !HasOutputs(*block))
        return 0;
    ClearUpperHalves();
    AudioBlock local;
    Normalise(*block, local);
    int32_t n = local.sampleCount;
    if (!self->Prepared()) {
        // An empty block touches nothing and still tells an engine without an
        // adding process (its failure status) from one that has it.
        local.sampleCount = 0;
        return self->ProcessAdding(&local) < 0 ? -1 : n;
    }
    DenormalScope flushed(self->FlushesDenormals(), self->FlushMemo());
    float** outs = KAudioElement::OutputChannels(local);
    Meter(*self, outs, BeforePassChannels(*self, local), n, BlockMeter::Pass::Before);
    if (self->Bypassed() != 0) {
        CopyBypassed(*self, local, outs, n);
    } else {
        n = self->ProcessAdding(&local);
        if (n < 0)
            return -1;
    }
    Meter(*self, outs, self->OutChannels(), std::min(n, local.sampleCount),
          BlockMeter::Pass::After);
    return n;
}

// [host or editor thread] set -> engine for the selection; the set is left at -1.
void VC_CDECL ApplyEntry(EngineInterface* i, OpcodesInterface* set, int32_t selection) noexcept {
    KAudioElement* self = KAudioElement::FromInterface(i);
    if (self == nullptr)
        return;
    if (KOpcodes* direct = KOpcodes::Direct(set)) {   // a set of ours: no calls through its table
        direct->SetSelection(selection);
        self->ApplyParameters(set);
        direct->SetSelection(VC_SELECT_CHANGED);
        return;
    }
    if (set == nullptr || set->setSelection == nullptr)
        return;
    set->setSelection(set, selection);
    self->ApplyParameters(set);
    set->setSelection(set, VC_SELECT_CHANGED);
}

// [host or editor thread] engine -> set for the selection; the set is left at -1.
void VC_CDECL ReportEntry(EngineInterface* i, OpcodesInterface* set, int32_t selection) noexcept {
    KAudioElement* self = KAudioElement::FromInterface(i);
    if (self == nullptr || set == nullptr || set->setSelection == nullptr)
        return;
    set->setSelection(set, selection);
    self->ReportParameters(set);
    set->setSelection(set, VC_SELECT_CHANGED);
}

}   // namespace

void engine_entries::Fill(EngineInterface& iface) {
    iface.dispatch = DispatchEntry;
    iface.process = ProcessEntry;
    iface.processAdding = ProcessAddingEntry;
    iface.processSole = SoleProcessEntry;
    iface.apply = ApplyEntry;
    iface.report = ReportEntry;
}
