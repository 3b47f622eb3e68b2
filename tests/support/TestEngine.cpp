/*
 * Simulates an engine under test: a block is scaled by a gain, and host calls leave entries in a
 * journal that the test owns. Prepare must succeed before audio flows, because it sets the channel
 * counts that Render loops over. Parameter values are kept twice, in values and in ownParameters,
 * and ApplyParameters changes both together under the engine's guard. The rig builds the engine,
 * sends it opcodes through its interface and ends it with the close opcode, while the observer and
 * the guarded buffers record what came back.
 */
#include "tests/support/TestEngine.h"

#include "host/module/ModuleState.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace test_support {

TestEngine::TestEngine(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet,
                       EngineJournal* journalOut, const char* name)
    : KAudioElement(hostRequest, hostData, kEngineKindWord), journal(journalOut) {
    if (name != nullptr)
        SetName(name);
    auto own = std::make_unique<TestOpcodes>();
    if (initialSet != nullptr)
        own->CopyFrom(initialSet);
    // Read after the copy, so values starts equal to the set the engine keeps; own is empty once
    // it is moved below.
    for (int32_t i = 0; i < kTestParameterCount; ++i)
        values[i] = own->Peek(i);
    ownParameters = std::move(own);
}

TestEngine::~TestEngine() {
    // The journal must outlive the engine, since it is still written here.
    if (journal)
        journal->destroyed = true;
}

void TestEngine::Log(std::string call) {
    if (journal)
        journal->calls.push_back(std::move(call));
}

// Tries the lock from a second thread, because a try on the calling thread would say nothing
// useful if that thread already held it. The thread that gets the lock also releases it, and join
// makes its answer visible before it is read.
bool TestEngine::LockFreeForAnotherThread() {
    bool free = false;
    std::thread other([this, &free] {
        free = lock.try_lock();
        if (free)
            lock.unlock();
    });
    other.join();
    return free;
}

intptr_t TestEngine::DefaultOpcode(int32_t opcode, intptr_t a, intptr_t b) {
    Log("DefaultOpcode " + std::to_string(opcode));
    return KAudioElement::DefaultOpcode(opcode, a, b);
}

int32_t TestEngine::Render(AudioBlock* block, bool adding) {
    // Held for the whole block, so duringBlock also runs with the guard taken.
    Guard guard(*this);
    if (duringBlock)
        duringBlock();
    const int32_t n = block->sampleCount;
    // Noted before the tests below, so a block that is skipped still leaves its count.
    if (journal)
        journal->lastSampleCount = n;
    float** outs = OutputChannels(*block);
    if (!EffectOff() && outs != nullptr && block->inputs != nullptr && inChannels > 0) {
        for (int32_t k = 0; k < outChannels; ++k) {
            // Outputs beyond the last input repeat it: with 2 inputs and 3 outputs, the outputs
            // read inputs 0, 1 and 1.
            const float* in = block->inputs[std::min(k, inChannels - 1)];
            float* out = outs[k];
            if (in == nullptr || out == nullptr)
                continue;
            for (int32_t s = 0; s < n; ++s) {
                const float x = in[s];
                // With gain 2, x = 0.25 and out[s] = 0.5, adding gives 1.0 and replacing gives
                // 0.5.
                out[s] = adding ? out[s] + config.gain * x : config.gain * x;
            }
        }
    }
    // The marker is INT32_MIN, so a test can force 0 or a small negative answer; the samples are
    // written either way.
    return config.processAnswer == kAnswerCount ? n : config.processAnswer;
}

int32_t TestEngine::Process(AudioBlock* block, int32_t) {
    if (journal)
        ++journal->processCalls;
    return Render(block, false);
}

int32_t TestEngine::ProcessAdding(AudioBlock* block) {
    if (journal)
        ++journal->processAddingCalls;
    return Render(block, true);
}

void TestEngine::ApplyParameters(OpcodesInterface* set) {
    Log("Apply");
    if (set == nullptr)
        return;
    for (int32_t i = 0; i < kTestParameterCount; ++i) {
        if (!set->admitsRead(set, i))
            continue;
        // Fetched before the guard is taken, so the foreign set's functions run outside it; the
        // guard covers one value at a time, not the whole set.
        const float value = set->getValue(set, i);
        Guard guard(*this);
        values[i] = value;
        ownParameters->SetValue(i, value);
    }
}

void TestEngine::ReportParameters(OpcodesInterface* set) {
    Log("Report");
    if (set == nullptr)
        return;
    for (int32_t i = 0; i < kTestParameterCount; ++i) {
        if (!set->admitsWrite(set, i))
            continue;
        Guard guard(*this);
        set->setValue(set, i, values[i]);
    }
}

// Failures are tried in a fixed order: the exception, the configured status, then the channel
// range. The host's words and the engine's channel counts change only on success.
int32_t TestEngine::Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t*) {
    Log("Prepare");
    if (config.prepareThrows)
        throw std::runtime_error("prepare");
    if (config.prepareStatus != 0)
        return config.prepareStatus;
    if (*channels < 1 || *channels > config.prepareMaxChannels)
        return VC_STATUS_CHANNELS_REFUSED;
    // Must be read before *channels is overwritten with the output count: 1 channel in with
    // outChannels = 2 leaves inChannels 1 and answers 2.
    inChannels = *channels;
    outChannels = config.outChannels > 0 ? config.outChannels : *channels;
    outSampleRate = config.outRate > 0 ? config.outRate : *sampleRate;
    *sampleRate = outSampleRate;
    *channels = outChannels;
    *third = config.thirdAnswer;
    return 0;
}

int32_t TestEngine::Release() {
    Log("Release");
    return config.releaseStatus;
}

int32_t TestEngine::Start(void* hostInfo, intptr_t reserved) {
    Log("Start");
    if (journal) {
        journal->startInfo = hostInfo;
        journal->startReserved = reserved;
    }
    return config.startStatus;
}

int32_t TestEngine::Stop(intptr_t, intptr_t) {
    Log("Stop");
    return config.stopStatus;
}

// Answers a question only: no engine state changes, and *out stays untouched on refusal.
int32_t TestEngine::CheckFormat(int32_t in, int32_t* out, int32_t*, int32_t*, int32_t*) {
    Log("CheckFormat");
    if (in < 1 || in > config.checkMaxChannels)
        return VC_STATUS_CHANNELS_REFUSED;
    *out = config.outChannels > 0 ? config.outChannels : in;
    return 0;
}

void TestEngine::MeterDelayChanged(int32_t samples) {
    Log("MeterDelayChanged " + std::to_string(samples));
}

int32_t TestEngine::OnOpcode79(intptr_t value) {
    Log("OnOpcode79 " + std::to_string(value));
    return config.hook79Status;
}

int32_t TestEngine::EffectOffChanged(int32_t value) {
    Log("EffectOffChanged " + std::to_string(value));
    return 0;
}

int32_t TestEngine::MuteChanged(int32_t value) {
    Log("MuteChanged " + std::to_string(value));
    return 0;
}

int32_t TestEngine::OnOpcode36(int32_t* first, int32_t* second) {
    Log("OnOpcode36");
    if (journal) {
        journal->hook36First = first;
        journal->hook36Second = second;
    }
    return 0;
}

std::vector<int32_t> TestObserver::EventNumbers() const {
    std::vector<int32_t> numbers;
    for (const ObserverEvent& e : events)
        numbers.push_back(e.event);
    return numbers;
}

intptr_t VC_CDECL TestObserver::Notify(EngineObserver* self, int32_t event, intptr_t a,
                                       intptr_t b) {
    auto* observer = static_cast<TestObserver*>(self);
    observer->events.push_back({event, a, b});
    // The two words are copied during the call, so a test need not follow the pointer later; a
    // null pointer leaves the previous pair.
    if (event == VC_EVENT_FORMAT_INFO && a != 0) {
        observer->formatInfo[0] = reinterpret_cast<const int32_t*>(a)[0];
        observer->formatInfo[1] = reinterpret_cast<const int32_t*>(a)[1];
    }
    return event == VC_EVENT_QUERY ? observer->queryAnswer : 0;
}

// Shared by all tests in the process and not reset here, so a test must stage its own observer
// before the factory is called.
TestObserver* stagedObserver = nullptr;
OpcodesInterface* observerFactoryArgument = nullptr;

EngineObserver* VC_CDECL MakeStagedObserver(OpcodesInterface* parameters) {
    observerFactoryArgument = parameters;
    return stagedObserver;
}

EngineRig::EngineRig(const char* name, OpcodesInterface* initialSet) {
    engine = new TestEngine(&hostkit::AnswerHostRequest, &host, initialSet, &journal, name);
    iface = engine->Interface();
    // Counted after construction, so a constructor that throws is not counted.
    module_state::EngineCreated();
}

EngineRig::~EngineRig() { Close(); }

intptr_t EngineRig::Dispatch(int32_t opcode, intptr_t a, intptr_t b) {
    return iface->dispatch(iface, opcode, a, b);
}

int32_t EngineRig::Prepare(int32_t sampleRate, int32_t channels) {
    AudioFormat format{sampleRate, channels, 0, 16};
    return static_cast<int32_t>(Dispatch(VC_OP_PREPARE, &format));
}

// A null iface marks the rig as closed, which lets the destructor call this again after a test
// did. Dispatch has no such check and must not be used afterwards.
void EngineRig::Close() {
    if (iface == nullptr)
        return;
    iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
    iface = nullptr;
    engine = nullptr;
}

// Each channel holds frameCount + 8 samples. The pointers lead into storage, which must not be
// resized once they are taken.
TestBuffers::TestBuffers(int32_t channels, int32_t frameCount, float fill)
    : frames(frameCount),
      storage(static_cast<size_t>(channels),
              std::vector<float>(static_cast<size_t>(frameCount + 2 * kGuardSamples), kGuard)) {
    for (std::vector<float>& channel : storage) {
        std::fill(channel.begin() + kGuardSamples, channel.end() - kGuardSamples, fill);
        pointers.push_back(channel.data() + kGuardSamples);
    }
}

std::vector<float> TestBuffers::Channel(int32_t k) const {
    const std::vector<float>& channel = storage[static_cast<size_t>(k)];
    return std::vector<float>(channel.begin() + kGuardSamples, channel.end() - kGuardSamples);
}

// For 8 frames it compares samples 0-3 and 12-15; writes further out are not seen.
bool TestBuffers::GuardsIntact() const {
    for (const std::vector<float>& channel : storage)
        for (int32_t i = 0; i < kGuardSamples; ++i)
            if (channel[static_cast<size_t>(i)] != kGuard ||
                channel[static_cast<size_t>(kGuardSamples + frames + i)] != kGuard)
                return false;
    return true;
}

AudioBlock MakeBlock(float** inputs, float** outputs, int32_t sampleCount, int32_t inPlace) {
    AudioBlock block{};
    block.inputs = inputs;
    block.outputs = outputs;
    block.sampleCount = sampleCount;
    block.inPlace = inPlace;
    return block;
}

}   // namespace test_support
