// KAudioElement: base of every effect engine. Carries the host-visible
// EngineInterface, the link back to the host, the engine lock, the negotiated
// format, the run state and the block meters. Dispatch turns host opcodes
// into the virtual operations below; an effect overrides what it needs.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/DenormalScope.h"
#include "framework/KOpcodes.h"
#include "framework/ParameterAccess.h"
#include "host/engine/BlockMeter.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

class KAudioElement {
public:
    KAudioElement(HostRequest hostCallback, void* hostData, int32_t kindWord);
    KAudioElement(const KAudioElement&) = delete;
    KAudioElement& operator=(const KAudioElement&) = delete;

    // Virtual slots, in slot order.
    virtual intptr_t DefaultOpcode(int32_t opcode, intptr_t a, intptr_t b);   // 0
    virtual ~KAudioElement();                                                 // 1
    virtual int32_t Process(AudioBlock* block, int32_t reserved) = 0;         // 2
    virtual int32_t ProcessAdding(AudioBlock* block) = 0;                     // 3
    virtual int32_t Reserved4(intptr_t a, intptr_t b, intptr_t c);            // 4
    virtual int32_t Reserved5(intptr_t a, intptr_t b, intptr_t c);            // 5
    virtual void ApplyParameters(OpcodesInterface* set) = 0;                  // 6
    virtual void ReportParameters(OpcodesInterface* set) = 0;                 // 7
    virtual void OnOpcode74(intptr_t value);                                  // 8
    virtual int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third,
                            int32_t* bits) = 0;                     // 9
    virtual int32_t Release() = 0;                                  // 10
    virtual int32_t Start(void* hostInfo, intptr_t reserved) = 0;   // 11
    virtual int32_t Stop(intptr_t a, intptr_t b) = 0;               // 12
    virtual int32_t OnOpcode79(intptr_t value);                     // 13
    virtual int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                                int32_t* third, int32_t* bits) = 0;   // 14
    virtual intptr_t OnOpcode33(intptr_t value);                      // 15
    virtual void OnOpcode76();                                        // 16
    virtual void MeterDelayChanged(int32_t samples);                  // 17
    virtual void* GetExtension() = 0;                                 // 18
    virtual void* GetExtension2();                                    // 19
    virtual intptr_t OnOpcode30(intptr_t value);                      // 20
    virtual float GetFloatInfo() = 0;                                 // 21
    virtual int32_t EffectOffChanged(int32_t effectOff);              // 22
    virtual int32_t MuteChanged(int32_t muted);                       // 23
    virtual int32_t OnOpcode36(int32_t* first, int32_t* second);      // 24
    virtual int32_t OnOpcode37(intptr_t value);                       // 25
    virtual bool OnOpcode38();                                        // 26
    virtual void OnOpcode73(intptr_t value);                          // 27

    // [host threads] the numbered-opcode dispatcher shared by all engines.
    intptr_t Dispatch(int32_t opcode, intptr_t a, intptr_t b);

    EngineInterface* Interface() { return &iface; }
    // Null-safe: null for a null interface or a null engine word.
    static KAudioElement* FromInterface(EngineInterface* iface) {
        return iface ? static_cast<KAudioElement*>(iface->engine) : nullptr;
    }

    void SetName(const char* name);

    // The engine lock; re-entrant. Not taken once the host owns the engine
    // alone (opcode 80); a guard unlocks only what it locked.
    void Lock() { lock.lock(); }
    void Unlock() { lock.unlock(); }
    class Guard {
    public:
        explicit Guard(KAudioElement& e)
            : engine(e), locked(!e.soleOwner.load(std::memory_order_relaxed)) {
            if (locked)
                engine.Lock();
        }
        ~Guard() {
            if (locked)
                engine.Unlock();
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    private:
        KAudioElement& engine;
        const bool locked;
    };

    // Calls to the host; each answers 0 (false) without a host callback. They
    // run in the caller's floating-point mode: outside any DenormalScope.
    int32_t RequestHost(int32_t request, intptr_t value);
    bool IsHostMode2();
    // Request 4 from inside the scope the tail is rendered in: the host runs
    // in its own mode meanwhile.
    int32_t DeliverTail(const DenormalScope& rendering, float** buffers, int32_t sampleCount,
                        int32_t channelCount);
    // Request 18: the host's information pointer (null when it stores none).
    void* RequestHostInfo();

    // The usual report loop: each admitted index in turn, one at a time
    // under the engine lock, written as valueOf(index).
    template <class ValueOf>
    void ReportEachAdmitted(OpcodesInterface* set, const int32_t* order, int32_t count,
                            ValueOf valueOf) {
        if (set == nullptr || set->admitsWrite == nullptr || set->setValue == nullptr)
            return;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t index = order ? order[i] : i;
            if (set->admitsWrite(set, index) == 0)
                continue;
            Guard guard(*this);
            set->setValue(set, index, valueOf(index));
        }
    }

    // Used by the process entries.
    BlockMeter& Meters() { return meters; }
    int32_t InChannels() const { return inChannels; }
    int32_t OutChannels() const { return outChannels; }
    // Opcode 27's switches: written by opcode 27 on a host or editor thread
    // without the engine lock, read by the process entries and Process on the
    // audio thread and by opcode 28 on any thread. Each word stands alone and
    // orders nothing else, so relaxed access is enough.
    bool Muted() const { return muted.load(std::memory_order_relaxed) != 0; }
    bool EffectOff() const { return effectOff.load(std::memory_order_relaxed) != 0; }
    // The host-visible bypass word: written by opcode 32 (under the engine
    // lock) and by opcode 5 when the new format cannot run (without it), both
    // on a host thread; read by the process entries on the audio thread, by
    // the dispatcher and by the host straight from the interface. Relaxed like
    // the switches: only the word itself is shared.
    int32_t Bypassed() const { return __atomic_load_n(&iface.bypassed, __ATOMIC_RELAXED); }
    bool Prepared() const { return prepared != 0; }
    // A block of a sole owner's (opcode 80) with nothing around Process: the
    // engine prepared, neither bypassed nor muted, no meter on.
    bool RunsPlainBlocks() const {
        return soleOwner.load(std::memory_order_relaxed) && prepared != 0 && Bypassed() == 0 &&
               !Muted() && meters.Idle();
    }
    bool FlushesDenormals() const { return flushesDenormals; }
    // The mode the process entries' last block of this engine wrote.
    DenormalScope::Memo& FlushMemo() { return flushMemo; }
    bool Running() const { return running != 0; }
    int32_t InSampleRate() const { return inSampleRate; }
    int32_t OutSampleRate() const { return outSampleRate; }
    int32_t LastStatus() const { return lastStatus; }
    KOpcodes* OwnParameters() { return ownParameters.get(); }

    // The output channel buffers of a block (null when it has none).
    static float** OutputChannels(const AudioBlock& block) {
        return block.inPlace != 0 && block.outputs == nullptr ? block.inputs : block.outputs;
    }

protected:
    EngineInterface iface;
    EngineObserver* observer = nullptr;
    HostRequest hostCallback = nullptr;
    void* hostData = nullptr;
    std::recursive_mutex lock;
    // Set once by opcode 80, before a prepare, on the thread that then owns
    // the engine; atomic only so that a host breaking its vow is no data race.
    std::atomic<bool> soleOwner{false};
    int32_t prepared = 0;
    int32_t running = 0;
    BlockMeter meters;
    // Blocks run with subnormal numbers flushed (DenormalScope). An engine
    // whose output is each input sample times a gain keeps none of its own,
    // so it runs in the host's mode and spares the two mode switches a block.
    bool flushesDenormals = true;
    DenormalScope::Memo flushMemo;
    int32_t inChannels = 0;
    int32_t outChannels = 0;
    int32_t inSampleRate = 0;
    int32_t outSampleRate = 0;
    int32_t lastStatus = 0;
    int32_t formatDirty = 0;
    // The engine's own set, made by its effect's frame (KEffectEngine); it mirrors the values in effect.
    std::unique_ptr<KOpcodes> ownParameters;
    int32_t bitsPerSample = 16;

private:
    void SetBypassed(int32_t value) { __atomic_store_n(&iface.bypassed, value, __ATOMIC_RELAXED); }
    int32_t EffectOffWord() const { return effectOff.load(std::memory_order_relaxed); }
    int32_t MutedWord() const { return muted.load(std::memory_order_relaxed); }
    void SetEffectOffWord(int32_t value) { effectOff.store(value, std::memory_order_relaxed); }
    void SetMutedWord(int32_t value) { muted.store(value, std::memory_order_relaxed); }
    intptr_t Notify(int32_t event, intptr_t a, intptr_t b);
    int32_t DoPrepare(AudioFormat* format);
    int32_t DoRelease();
    int32_t DoFormatChange(AudioFormat* format);
    int32_t DoStart(intptr_t a, intptr_t b);
    int32_t DoStop();
    int32_t DoSetBypass(intptr_t value);
    bool TakeSoleOwnership(intptr_t key);
    int32_t StartFromHostInfo();
    // Stop (0, 0) with subnormals flushed: a tail may be rendered inside.
    int32_t StopEngine();

    // Reached only through the accessors above.
    std::atomic<int32_t> effectOff{0};
    std::atomic<int32_t> muted{0};
};
