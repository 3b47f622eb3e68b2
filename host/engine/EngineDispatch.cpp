// KAudioElement::Dispatch: one switch from host opcodes to the engine's virtuals.
#include "framework/KAudioElement.h"

#include "framework/ProcessorFeatures.h"

#include <exception>

namespace {

// Calls an OpcodesInterface entry only when the set and the entry are present.
void SelectOn(OpcodesInterface* set, intptr_t selection) {
    if (set && set->setSelection)
        set->setSelection(set, static_cast<int32_t>(selection));
}

}   // namespace

// Gives back the observer's own answer, or 0 when there is no observer or it has no notify entry,
// so callers need no test before they send an event.
intptr_t KAudioElement::Notify(int32_t event, intptr_t a, intptr_t b) {
    if (observer == nullptr || observer->notify == nullptr)
        return 0;
    return observer->notify(observer, event, a, b);
}

// A null format or check record is refused and changes nothing, lastStatus
// included: answering lastStatus would report an earlier success for it.
int32_t KAudioElement::DoPrepare(AudioFormat* format) {
    if (format == nullptr)
        return VC_STATUS_NO_FORMAT;
    // A second prepare goes through the whole release first. DoRelease stops a running engine but
    // leaves `running` set, which is how DoFormatChange knows to start it again.
    if (prepared)
        DoRelease();
    meters.FreeTables();
    formatDirty = 0;
    // Keeps the rate that was asked for, while Prepare may change the local copy. DoFormatChange
    // compares later requests with this value.
    inSampleRate = format->sampleRate;
    // Prepare works on copies, so the host's record stays as it was unless both Prepare and the
    // meter tables succeed. bitsPerSample is the exception: it is the member itself, and what
    // Prepare writes there stays even after a failure.
    int32_t rate = format->sampleRate;
    int32_t channels = format->channelCount;
    int32_t third = format->third;
    bitsPerSample = format->bitsPerSample;
    try {
        lastStatus = Prepare(&rate, &channels, &third, &bitsPerSample);
    } catch (...) {
        // An exception becomes a status here because DispatchEntry is noexcept: one that got that
        // far would end the process.
        lastStatus = VC_STATUS_PREPARE_EXCEPTION;
    }
    if (lastStatus != 0)
        return lastStatus;
    if (!meters.AllocateTables()) {
        lastStatus = VC_STATUS_METER_ALLOC_FAILED;
        return lastStatus;
    }
    format->sampleRate = rate;
    format->channelCount = channels;
    format->third = third;
    format->bitsPerSample = bitsPerSample;
    // Published only after success, and null for an engine without a set of its own.
    iface.parameters = ownParameters ? ownParameters->Interface() : nullptr;
    prepared = 1;
    return lastStatus;
}

int32_t KAudioElement::DoRelease() {
    if (!prepared)
        return 0;
    // The engine's values are written to its own set first, while it is still prepared and before
    // Release runs.
    if (ownParameters) {
        ownParameters->SetSelection(VC_SELECT_USER);
        ReportParameters(ownParameters->Interface());
    }
    prepared = 0;
    // The status of this Stop is dropped, since lastStatus takes the result of Release below.
    // `running` stays set on purpose of the restart in DoFormatChange; DoStop is what clears it.
    if (running) {
        StopEngine();
        Notify(VC_EVENT_STOPPED, 0, 0);
    }
    lastStatus = Release();
    meters.FreeTables();
    return lastStatus;
}

// An engine that renders a tail opens its own DenormalScope around it and
// hands it to DeliverTail; its questions to the host come before, outside.
int32_t KAudioElement::StopEngine() {
    ClearUpperHalves();
    return Stop(0, 0);
}

// For restarts the engine makes itself, which have no host arguments as DoStart has: the info is
// requested anew and the second argument is 0. It touches neither lastStatus nor `running` and
// tells no observer; the callers do that.
int32_t KAudioElement::StartFromHostInfo() {
    void* info = RequestHostInfo();
    return Start(info, 0);
}

int32_t KAudioElement::DoFormatChange(AudioFormat* format) {
    if (format == nullptr)
        return VC_STATUS_NO_FORMAT;
    bitsPerSample = format->bitsPerSample;
    if (format->sampleRate == inSampleRate && format->channelCount == inChannels &&
        Bypassed() == 0 && formatDirty == 0) {
        format->sampleRate = outSampleRate;
        format->channelCount = outChannels;
        format->third = 0;
        format->bitsPerSample = bitsPerSample;
        return lastStatus;
    }
    int32_t c1 = outChannels;
    int32_t c2 = format->sampleRate;
    int32_t c3 = format->third;
    lastStatus = CheckFormat(format->channelCount, &c1, &c2, &c3, &bitsPerSample);
    if (lastStatus == 0) {
        if (prepared)
            DoRelease();
        lastStatus = DoPrepare(format);
        if (lastStatus != 0) {
            if (iface.formatPolicy != VC_POLICY_REFUSE)
                SetBypassed(1);
            return lastStatus;
        }
        Notify(VC_EVENT_FORMAT_CHANGED, reinterpret_cast<intptr_t>(format), 0);
        if (running && Bypassed() == 0) {
            lastStatus = StartFromHostInfo();
            if (lastStatus == 0)
                Notify(VC_EVENT_STARTED, 0, 0);
        }
        return lastStatus;
    }
    const int32_t refusal = lastStatus;
    switch (iface.formatPolicy) {
    case VC_POLICY_REPREPARE:
        if (prepared)
            DoRelease();
        lastStatus = DoPrepare(format);
        if (lastStatus != 0)
            SetBypassed(1);
        if (running) {
            StartFromHostInfo();
            Notify(VC_EVENT_STARTED, 0, 0);
        }
        return lastStatus;
    case VC_POLICY_REFUSE: return refusal;
    default: SetBypassed(1); return refusal;
    }
}

// A bypassed engine is only marked as running; the real Start follows in DoSetBypass when bypass
// goes off. A failed Start leaves `running` at 0, so the host can try again.
int32_t KAudioElement::DoStart(intptr_t a, intptr_t b) {
    if (running)
        return 0;
    if (Bypassed() == 0) {
        lastStatus = Start(reinterpret_cast<void*>(a), b);
        if (lastStatus != 0)
            return lastStatus;
        Notify(VC_EVENT_STARTED, 0, 0);
    }
    running = 1;
    return 0;
}

int32_t KAudioElement::DoStop() {
    if (!running)
        return 0;
    // The observer hears of the stop before the engine does, and also when the engine is bypassed,
    // where DoStart sends nothing.
    Notify(VC_EVENT_STOPPED, 0, 0);
    // Cleared before Stop runs, so a Stop that fails still counts as stopped and a second call
    // returns 0 at once.
    running = 0;
    if (Bypassed() == 0) {
        lastStatus = StopEngine();
        if (lastStatus != 0)
            return lastStatus;
    }
    return 0;
}

// The change itself runs under the engine lock: the host may toggle bypass
// while its audio thread is inside a block, and the Start or Stop it causes
// clears or reads the same delay memory that the block is using. A tail the
// Stop renders in host mode 2 is therefore handed to the host with the lock
// held. The observer hears of it after the lock is released: an observer that
// then calls into the editor would otherwise wait for the editor's lock while
// holding the engine's, the reverse of a slider move, which holds the editor's
// lock while it applies to the engine.
int32_t KAudioElement::DoSetBypass(intptr_t value) {
    const auto requested = static_cast<int32_t>(value);   // the word the host sees
    // Two places are enough. While running, 0 to 0 stops and starts again (two events), 0 to 1
    // stops, and 1 to 0 starts. While not running, a request for 0 gives one stop event and other
    // requests give none.
    int32_t events[2] = {};
    int32_t eventCount = 0;
    int32_t old = 0;
    {
        Guard guard(*this);
        old = Bypassed();
        // Set before Stop and Start, so an engine that reads the word inside them finds the new
        // value, not `old`.
        SetBypassed(requested);
        if (old == 0 && running) {
            lastStatus = StopEngine();
            events[eventCount++] = VC_EVENT_STOPPED;
        }
        if (requested == 0) {
            if (running) {
                lastStatus = StartFromHostInfo();
                events[eventCount++] = VC_EVENT_STARTED;
            } else {
                lastStatus = StopEngine();
                events[eventCount++] = VC_EVENT_STOPPED;
            }
        }
    }
    for (int32_t i = 0; i < eventCount; ++i)
        Notify(events[i], 0, 0);
    return old;
}

// Only while not prepared: no block runs and no tail is pending. A guard open
// at the switch still unlocks what it locked. Any other call of opcode 80 goes
// where it went before there was one.
bool KAudioElement::TakeSoleOwnership(intptr_t key) {
    if (key != VC_SOLE_OWNER_KEY || prepared)
        return false;
    soleOwner.store(true, std::memory_order_relaxed);
    return true;
}

intptr_t KAudioElement::Dispatch(int32_t opcode, intptr_t a, intptr_t b) {
    auto* set = reinterpret_cast<OpcodesInterface*>(a);
    switch (opcode) {
    case VC_OP_CLOSE: Dispatch(VC_OP_DETACH_OBSERVER, 0, 0); return 1;
    case VC_OP_PREPARE: return DoPrepare(reinterpret_cast<AudioFormat*>(a));
    case VC_OP_RELEASE: return DoRelease();
    case VC_OP_FORMAT_CHANGE: return DoFormatChange(reinterpret_cast<AudioFormat*>(a));
    case VC_OP_START: return DoStart(a, b);
    case VC_OP_STOP: return DoStop();
    case VC_OP_GET_EXTENSION: return Bypassed() ? 0 : reinterpret_cast<intptr_t>(GetExtension());
    case VC_OP_SET_METER_DELAY: {
        if (Bypassed())
            return 1;
        if (!meters.SetDelay(static_cast<int32_t>(b), inChannels, outChannels))
            return 0;
        MeterDelayChanged(static_cast<int32_t>(b));
        return 1;
    }
    case VC_OP_IN_CHANNELS: return inChannels;
    case VC_OP_OUT_CHANNELS: return outChannels;
    case VC_OP_OUT_SAMPLE_RATE: return outSampleRate;
    case VC_OP_REPORT:
        if (set == nullptr)
            return 1;
        SelectOn(set, b);
        ReportParameters(set);
        return 1;
    case VC_OP_APPLY:
        if (set == nullptr)
            return 1;
        SelectOn(set, b);
        ApplyParameters(set);
        return 1;
    case VC_OP_READ_IN_PEAKS: {
        Guard guard(*this);
        return meters.ReadPeaks(false, reinterpret_cast<float*>(a), b, inChannels);
    }
    case VC_OP_READ_IN_CLIPS: {
        Guard guard(*this);
        return meters.ReadClips(false, reinterpret_cast<int32_t*>(a), b, inChannels);
    }
    case VC_OP_READ_OUT_PEAKS: {
        Guard guard(*this);
        return meters.ReadPeaks(true, reinterpret_cast<float*>(a), b, outChannels);
    }
    case VC_OP_READ_OUT_CLIPS: {
        Guard guard(*this);
        return meters.ReadClips(true, reinterpret_cast<int32_t*>(a), b, outChannels);
    }
    case VC_OP_IN_PEAK_ON: {
        Guard guard(*this);
        return meters.PeakOn(false, b != 0, inChannels);
    }
    case VC_OP_IN_PEAK_OFF: {
        Guard guard(*this);
        return meters.PeakOff(false);
    }
    case VC_OP_IN_CLIP_ON: {
        Guard guard(*this);
        return meters.ClipOn(false, b != 0);
    }
    case VC_OP_IN_CLIP_OFF: {
        Guard guard(*this);
        return meters.ClipOff(false);
    }
    case VC_OP_OUT_PEAK_ON: {
        Guard guard(*this);
        return meters.PeakOn(true, b != 0, outChannels);
    }
    case VC_OP_OUT_PEAK_OFF: {
        Guard guard(*this);
        return meters.PeakOff(true);
    }
    case VC_OP_OUT_CLIP_ON: {
        Guard guard(*this);
        return meters.ClipOn(true, b != 0);
    }
    case VC_OP_OUT_CLIP_OFF: {
        Guard guard(*this);
        return meters.ClipOff(true);
    }
    case VC_OP_SET_SWITCHES: {
        const auto* words = reinterpret_cast<const int32_t*>(a);
        if (words == nullptr)
            return 1;   // no record: nothing to store, and nothing for the observer to read
        if (words[0] != EffectOffWord()) {
            SetEffectOffWord(words[0]);
            EffectOffChanged(words[0]);
        }
        if (words[1] != MutedWord()) {
            SetMutedWord(words[1]);
            MuteChanged(words[1]);
        }
        Notify(VC_EVENT_SWITCHES, a, b);
        return 1;
    }
    case VC_OP_GET_SWITCHES: {
        Guard guard(*this);
        const int32_t off = EffectOffWord();
        const int32_t mute = MutedWord();
        if (auto* words = reinterpret_cast<int32_t*>(a)) {
            words[0] = off;
            words[1] = mute;
        }
        // The host stores any words with opcode 27: the sum wraps, never overflows.
        return static_cast<int32_t>(static_cast<uint32_t>(off) + 2u * static_cast<uint32_t>(mute));
    }
    case VC_OP_CHECK_FORMAT: {
        auto* check = reinterpret_cast<FormatCheck*>(a);
        if (check == nullptr)
            return VC_STATUS_NO_FORMAT;
        lastStatus = CheckFormat(check->inChannels, &check->outChannels, &check->sampleRate,
                                 &check->third, &check->bitsPerSample);
        return lastStatus;
    }
    case VC_OP_HOOK_30: return OnOpcode30(b);
    case VC_OP_GET_FLOAT_INFO:
        if (auto* out = reinterpret_cast<float*>(a))
            *out = GetFloatInfo();
        return 1;
    case VC_OP_SET_BYPASS: return DoSetBypass(b);
    case VC_OP_HOOK_33: return OnOpcode33(a);
    case VC_OP_LAST_STATUS: return lastStatus;
    case VC_OP_HOOK_36: {
        auto* words = reinterpret_cast<int32_t*>(a);
        if (b != 8 || words == nullptr)
            return 0;
        OnOpcode36(words, words + 1);
        return 1;
    }
    case VC_OP_HOOK_37: return OnOpcode37(b);
    case VC_OP_HOOK_38: return OnOpcode38() ? 1 : 0;
    case VC_OP_ATTACH_OBSERVER: {
        auto factory = reinterpret_cast<ObserverFactory>(a);
        if (factory == nullptr)
            return 0;   // nothing to call: the attached observer stays
        EngineObserver* made = factory(ownParameters ? ownParameters->Interface() : nullptr);
        if (made) {
            observer = made;
            Notify(VC_EVENT_ATTACHED, reinterpret_cast<intptr_t>(&iface), 0);
            int32_t info[2] = {outSampleRate, inChannels};
            Notify(VC_EVENT_FORMAT_INFO, reinterpret_cast<intptr_t>(info), 0);
        }
        observer = made;
        iface.observer = made;
        return 0;
    }
    case VC_OP_DETACH_OBSERVER:
        if (observer) {
            Notify(VC_EVENT_DETACH_1, 0, 0);
            Notify(VC_EVENT_DETACH_2, 0, 0);
            observer = nullptr;
            iface.observer = nullptr;
        }
        return 0;
    case VC_OP_QUERY_OBSERVER: return observer ? Notify(VC_EVENT_QUERY, 0, 0) : 1;
    case VC_OP_FORWARD_13: Notify(VC_EVENT_FORWARD_13, 0, b); return 0;
    case VC_OP_FORWARD_14: Notify(VC_EVENT_FORWARD_14, 0, 0); return 0;
    case VC_OP_FORWARD_7: Notify(VC_EVENT_FORWARD_7, a, b); return 0;
    case VC_OP_REPORT_VIA_OBSERVER:
        if (set == nullptr)
            return 0;
        if (observer) {
            Notify(VC_EVENT_REPORT_REQUEST, a, b);
        } else {
            SelectOn(set, b);
            ReportParameters(set);
        }
        return 0;
    case VC_OP_SET_OBSERVER:
        observer = reinterpret_cast<EngineObserver*>(a);
        iface.observer = observer;
        return 1;
    case VC_OP_FORWARD_25: Notify(VC_EVENT_FORWARD_25, a, 0); return 1;
    case VC_OP_HOOK_73: OnOpcode73(b); return 1;
    case VC_OP_HOOK_74: OnOpcode74(a); return 1;
    case VC_OP_BITS_PER_SAMPLE: return bitsPerSample;
    case VC_OP_HOOK_76: OnOpcode76(); return 0;
    case VC_OP_GET_EXTENSION_2: return Bypassed() ? 0 : reinterpret_cast<intptr_t>(GetExtension2());
    case VC_OP_SOLE_OWNER: return TakeSoleOwnership(b) ? 1 : DefaultOpcode(opcode, a, b);
    case VC_OP_HOOK_79:
        if (Bypassed())
            return 0;
        lastStatus = OnOpcode79(b);
        return lastStatus;
    default: return DefaultOpcode(opcode, a, b);
    }
}
