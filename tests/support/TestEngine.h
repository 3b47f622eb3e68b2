// A small engine over KAudioElement for the framework and host tests, with
// the host side a test needs around it: the host kit's answers, a
// recording observer and a rig that creates and closes the engine the way
// the plug-in table's factory and the host do.
#pragma once

#include "framework/KAudioElement.h"
#include "tests/support/TestOpcodes.h"
#include "tools/hostkit/HostAnswers.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

constexpr char kTestEngineName[] = "Test Engine";
constexpr int32_t kEngineKindWord = 3;

// What a TestEngine did; kept outside the engine so it outlives opcode 2.
struct EngineJournal {
    std::vector<std::string> calls;   // host-thread virtuals, in call order
    int32_t processCalls = 0;
    int32_t processAddingCalls = 0;
    int32_t lastSampleCount = -1;   // the count the last Process/ProcessAdding saw
    void* startInfo = nullptr;      // Start's arguments
    intptr_t startReserved = -1;
    int32_t* hook36First = nullptr;
    int32_t* hook36Second = nullptr;
    bool destroyed = false;
};

// Process: out[k] = gain * in[min(k, in - 1)]; ProcessAdding adds the same.
class TestEngine : public KAudioElement {
public:
    static constexpr int32_t kAnswerCount = INT32_MIN;   // processAnswer: the block's count

    struct Config {
        int32_t checkMaxChannels = 2;     // CheckFormat refuses more
        int32_t prepareMaxChannels = 2;   // Prepare refuses more
        int32_t outChannels = 0;          // 0: as many as come in
        int32_t outRate = 0;              // 0: the input rate
        int32_t thirdAnswer = 0;          // what Prepare writes into the third word
        int32_t prepareStatus = 0;        // nonzero: Prepare fails with it
        bool prepareThrows = false;
        int32_t startStatus = 0;
        int32_t stopStatus = 0;
        int32_t releaseStatus = 0;
        int32_t processAnswer = kAnswerCount;
        float gain = 2.0f;
        void* extension = nullptr;   // GetExtension's answer; real engines answer null
        int32_t hook79Status = 0;
    };

    // name null: the engine stays unnamed (formatPolicy 0).
    TestEngine(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet,
               EngineJournal* journal, const char* name = kTestEngineName);
    ~TestEngine() override;

    intptr_t DefaultOpcode(int32_t opcode, intptr_t a, intptr_t b) override;
    int32_t Process(AudioBlock* block, int32_t reserved) override;
    int32_t ProcessAdding(AudioBlock* block) override;
    void ApplyParameters(OpcodesInterface* set) override;
    void ReportParameters(OpcodesInterface* set) override;
    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t Stop(intptr_t a, intptr_t b) override;
    int32_t CheckFormat(int32_t in, int32_t* out, int32_t* sampleRate, int32_t* third,
                        int32_t* bits) override;
    void MeterDelayChanged(int32_t samples) override;
    void* GetExtension() override { return config.extension; }
    int32_t OnOpcode79(intptr_t value) override;
    float GetFloatInfo() override { return -1.0f; }
    int32_t EffectOffChanged(int32_t value) override;
    int32_t MuteChanged(int32_t value) override;
    int32_t OnOpcode36(int32_t* first, int32_t* second) override;

    void SetFormatDirty() { formatDirty = 1; }
    // Whether another thread would find the engine lock free now.
    bool LockFreeForAnotherThread();
    int32_t FormatPolicy() const { return iface.formatPolicy; }

    Config config;
    float values[kTestParameterCount] = {};   // the values in effect, by index
    std::function<void()> duringBlock;        // called inside each block, under its guard

private:
    void Log(std::string call);
    int32_t Render(AudioBlock* block, bool adding);

    EngineJournal* journal;
};

// The host's side: the host kit's answers with the tests' defaults, every
// request journaled, request 18 answered with `infoAnswer` (null unless a
// test sets it), tails answered with tailAnswer without being read.
struct TestHost : hostkit::HostAnswers {
    TestHost() {
        handOutRecord = false;
        formatChangeAnswer = 0;
        tails = Tails::AnswerOnly;
        keepJournal = true;
    }
};

struct ObserverEvent {
    int32_t event;
    intptr_t a;
    intptr_t b;
    bool operator==(const ObserverEvent& o) const {
        return event == o.event && a == o.a && b == o.b;
    }
};

// An EngineObserver whose first word is the recording function.
struct TestObserver : EngineObserver {
    TestObserver() : EngineObserver{Notify} {}
    std::vector<ObserverEvent> events;
    intptr_t queryAnswer = 7;           // answer to event 4
    int32_t formatInfo[2] = {-1, -1};   // the two words event 2 pointed at
    std::vector<int32_t> EventNumbers() const;

    static intptr_t VC_CDECL Notify(EngineObserver* self, int32_t event, intptr_t a, intptr_t b);
};

// Opcode 64's argument: answers `stagedObserver` and keeps the set it was given.
extern TestObserver* stagedObserver;
extern OpcodesInterface* observerFactoryArgument;
EngineObserver* VC_CDECL MakeStagedObserver(OpcodesInterface* parameters);

// Creates an engine as the plug-in table's factory does (counted) and closes it
// with opcode 2 at the end unless the test closed it.
class EngineRig {
public:
    explicit EngineRig(const char* name = kTestEngineName, OpcodesInterface* initialSet = nullptr);
    ~EngineRig();
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0);
    template <class T>
    intptr_t Dispatch(int32_t opcode, T* a, intptr_t b = 0) {
        return Dispatch(opcode, reinterpret_cast<intptr_t>(a), b);
    }
    // Opcode 3 with {rate, channels, 0, 16}; answers its status.
    int32_t Prepare(int32_t sampleRate, int32_t channels);
    void Close();   // opcode 2

    TestHost host;
    EngineJournal journal;
    TestEngine* engine = nullptr;
    EngineInterface* iface = nullptr;
};

// Channel buffers with guard values on both sides of each channel.
class TestBuffers {
public:
    static constexpr float kGuard = 1234.5f;
    static constexpr int32_t kGuardSamples = 4;

    TestBuffers(int32_t channels, int32_t frames, float fill = 0.0f);
    float* operator[](int32_t k) { return pointers[k]; }
    float** Pointers() { return pointers.data(); }
    std::vector<float> Channel(int32_t k) const;
    bool GuardsIntact() const;

private:
    int32_t frames;
    std::vector<std::vector<float>> storage;
    std::vector<float*> pointers;
};

AudioBlock MakeBlock(float** inputs, float** outputs, int32_t sampleCount, int32_t inPlace);

}   // namespace test_support
