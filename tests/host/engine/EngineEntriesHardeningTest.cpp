// What the process entries and the dispatcher guarantee a host whatever the
// engine does: an engine that is not prepared leaves a block alone, and
// subnormals are flushed while an engine renders (a block or a tail) without
// the caller's floating-point mode changing, not even inside the host's own
// callbacks.
#include "framework/DenormalScope.h"
#include "host/module/ModuleState.h"
#include "tests/support/TestEngine.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define HAS_MXCSR 1
#endif

namespace {

using test_support::EngineJournal;
using test_support::MakeBlock;
using test_support::TestBuffers;
using test_support::TestEngine;

constexpr int32_t kFrames = 16;

// ---- an engine that is not prepared -----------------------------------------

enum class When { BeforePrepare, AfterRelease };
enum class Mode { Plain, Bypassed, Muted };

struct UnpreparedCase {
    When when;
    Mode mode;
    bool adding;
};

void PrintTo(const UnpreparedCase& c, std::ostream* os) {
    *os << (c.when == When::BeforePrepare ? "before prepare" : "after release")
        << (c.mode == Mode::Bypassed ? ", bypassed"
            : c.mode == Mode::Muted  ? ", muted"
                                     : "")
        << (c.adding ? ", adding" : "");
}

class UnpreparedBlock : public ::testing::TestWithParam<UnpreparedCase> {};

TEST_P(UnpreparedBlock, IsLeftAloneAndItsCountAnswered) {
    const UnpreparedCase c = GetParam();
    test_support::EngineRig rig;
    rig.engine->config.outChannels = 2;   // a mono-in, stereo-out engine copies when bypassed
    if (c.when == When::AfterRelease) {
        ASSERT_EQ(rig.Prepare(44100, 1), 0);
        ASSERT_EQ(rig.Dispatch(VC_OP_RELEASE), 0);
    }
    if (c.mode == Mode::Bypassed)
        rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    int32_t switches[2] = {0, c.mode == Mode::Muted ? 1 : 0};
    rig.Dispatch(VC_OP_SET_SWITCHES, switches);
    rig.Dispatch(VC_OP_OUT_PEAK_ON, 0, 0);
    TestBuffers inputs(2, kFrames, 0.25f);
    TestBuffers outputs(2, kFrames, 0.5f);
    AudioBlock block = MakeBlock(inputs.Pointers(), outputs.Pointers(), kFrames, 0);
    const int32_t answer = c.adding ? rig.iface->processAdding(rig.iface, &block)
                                    : rig.iface->process(rig.iface, &block);
    EXPECT_EQ(answer, kFrames);
    // The adding entry may ask with an empty block whether the engine adds at all.
    EXPECT_EQ(rig.journal.processCalls, 0);
    EXPECT_LE(rig.journal.lastSampleCount, 0);
    for (int32_t k = 0; k < 2; ++k) {
        EXPECT_EQ(inputs.Channel(k), std::vector<float>(kFrames, 0.25f)) << "input " << k;
        EXPECT_EQ(outputs.Channel(k), std::vector<float>(kFrames, 0.5f)) << "output " << k;
    }
    EXPECT_TRUE(inputs.GuardsIntact() && outputs.GuardsIntact());
}

INSTANTIATE_TEST_SUITE_P(Cases, UnpreparedBlock,
                         ::testing::Values(UnpreparedCase{When::BeforePrepare, Mode::Plain, false},
                                           UnpreparedCase{When::BeforePrepare, Mode::Plain, true},
                                           UnpreparedCase{When::BeforePrepare, Mode::Bypassed,
                                                          false},
                                           UnpreparedCase{When::BeforePrepare, Mode::Muted, false},
                                           UnpreparedCase{When::AfterRelease, Mode::Plain, false},
                                           UnpreparedCase{When::AfterRelease, Mode::Plain, true},
                                           UnpreparedCase{When::AfterRelease, Mode::Bypassed, true},
                                           UnpreparedCase{When::AfterRelease, Mode::Muted, false}));

// An engine without an adding process keeps answering its failure, prepared or not.
class NoAddingEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    int32_t ProcessAdding(AudioBlock*) override { return VC_STATUS_ADDING_UNSUPPORTED; }
};

TEST(UnpreparedAdding, KeepsTheFailureOfAnEngineWithoutIt) {
    test_support::TestHost host;
    EngineJournal journal;
    auto* engine = new NoAddingEngine(&hostkit::AnswerHostRequest, &host, nullptr, &journal);
    EngineInterface* iface = engine->Interface();
    module_state::EngineCreated();
    TestBuffers inputs(1, kFrames, 0.25f);
    AudioBlock block = MakeBlock(inputs.Pointers(), nullptr, kFrames, 1);
    EXPECT_EQ(iface->processAdding(iface, &block), -1);
    EXPECT_EQ(inputs.Channel(0), std::vector<float>(kFrames, 0.25f));
    iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
}

// Opcode 27 stores whatever words the host hands over; opcode 28's sum of them
// must not overflow (the fuzzer found 2 x INT32_MAX).
TEST(SwitchWords, OfAnyValueAnswerTheirSumWithoutOverflow) {
    test_support::EngineRig rig;
    int32_t words[2] = {INT32_MAX, INT32_MAX};
    rig.Dispatch(VC_OP_SET_SWITCHES, words);
    int32_t read[2] = {0, 0};
    const auto answer = static_cast<int32_t>(rig.Dispatch(VC_OP_GET_SWITCHES, read));
    EXPECT_EQ(read[0], INT32_MAX);
    EXPECT_EQ(read[1], INT32_MAX);
    EXPECT_EQ(static_cast<uint32_t>(answer), 3u * static_cast<uint32_t>(INT32_MAX));
    int32_t usual[2] = {1, 1};
    rig.Dispatch(VC_OP_SET_SWITCHES, usual);
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_SWITCHES), 3);
}

#ifdef HAS_MXCSR

// ---- subnormals and the caller's MXCSR --------------------------------------

constexpr uint32_t kFlushToZero = 0x8000;
constexpr uint32_t kDenormalsAreZero = 0x0040;
constexpr uint32_t kRoundTowardZero = 0x6000;

// Records the MXCSR it runs under and computes a subnormal product.
class ProbeEngine : public TestEngine {
public:
    using TestEngine::TestEngine;
    void KeepHostMode() { flushesDenormals = false; }
    int32_t Process(AudioBlock* block, int32_t reserved) override {
        processMxcsr = _mm_getcsr();
        return TestEngine::Process(block, reserved);
    }
    // Renders its tail as the effects do: in a scope of its own, delivered through it.
    int32_t Stop(intptr_t, intptr_t) override {
        DenormalScope rendering;
        stopMxcsr = _mm_getcsr();
        float* buffers[1] = {&tailSample};
        volatile float tiny = 1e-30f;
        tailSample = tiny * 1e-10f;   // 1e-40 is subnormal
        DeliverTail(rendering, buffers, 1, 1);
        afterTailMxcsr = _mm_getcsr();
        return 0;
    }
    uint32_t processMxcsr = 0;
    uint32_t stopMxcsr = 0;
    uint32_t afterTailMxcsr = 0;
    float tailSample = 1.0f;
};

uint32_t hostCallbackMxcsr = 0;
float deliveredTail = 1.0f;
// When set, the host runs a block of this engine inside each tail request.
EngineInterface* nestedEngine = nullptr;
uint32_t afterNestedMxcsr = 0;

int32_t VC_CDECL RecordingHost(void*, EngineInterface*, int32_t request, intptr_t value, intptr_t) {
    hostCallbackMxcsr = _mm_getcsr();
    if (request == VC_REQUEST_MODE)
        return VC_HOST_MODE_2;
    if (request == VC_REQUEST_TAIL) {
        deliveredTail = reinterpret_cast<TailBlock*>(value)->buffers[0][0];
        if (nestedEngine != nullptr) {
            TestBuffers buffers(1, kFrames, 1e-10f);
            AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
            nestedEngine->process(nestedEngine, &block);
            afterNestedMxcsr = _mm_getcsr();
        }
    }
    return 1;
}

// Sets the caller's MXCSR for one test and puts the old one back.
class CallerMxcsr {
public:
    explicit CallerMxcsr(uint32_t value) : saved(_mm_getcsr()) { _mm_setcsr(value); }
    ~CallerMxcsr() { _mm_setcsr(saved); }

private:
    uint32_t saved;
};

// A mono probe multiplying by 1e-30, prepared and started; closed at the end.
class Probe {
public:
    explicit Probe(bool flushes)
        : engine(new ProbeEngine(RecordingHost, nullptr, nullptr, &journal)) {
        if (!flushes)
            engine->KeepHostMode();
        iface = engine->Interface();
        module_state::EngineCreated();
        engine->config.gain = 1e-30f;
        AudioFormat format{44100, 1, 0, 16};
        prepared = iface->dispatch(iface, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0) ==
                   0;
        iface->dispatch(iface, VC_OP_START, 0, 0);
    }
    ~Probe() {
        iface->dispatch(iface, VC_OP_RELEASE, 0, 0);
        iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
    }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    EngineJournal journal;
    ProbeEngine* engine;
    EngineInterface* iface = nullptr;
    bool prepared = false;
};

// An unusual mode of the caller's: round toward zero, the flags cleared.
uint32_t UnusualCallerMode() {
    return (_mm_getcsr() & ~0x3Fu & ~(kFlushToZero | kDenormalsAreZero)) | kRoundTowardZero;
}

TEST(FloatEnvironment, SubnormalsFlushWhileRenderingAndTheCallersModeComesBack) {
    Probe probe(true);
    ASSERT_TRUE(probe.prepared);
    ProbeEngine* engine = probe.engine;
    EngineInterface* iface = probe.iface;
    const uint32_t caller = UnusualCallerMode();
    TestBuffers buffers(1, kFrames, 1e-10f);
    {
        CallerMxcsr mode(caller);
        AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
        iface->process(iface, &block);
        EXPECT_EQ(_mm_getcsr(), caller) << "after process";
        iface->processAdding(iface, &block);
        EXPECT_EQ(_mm_getcsr(), caller) << "after process-adding";
        iface->processSole(iface, &block);
        EXPECT_EQ(_mm_getcsr(), caller) << "after the sole owner's process";
        iface->dispatch(iface, VC_OP_STOP, 0, 0);
        EXPECT_EQ(_mm_getcsr(), caller) << "after a stop that delivered a tail";
    }
    const uint32_t flushing = kFlushToZero | kDenormalsAreZero;
    EXPECT_EQ(engine->processMxcsr & flushing, flushing);
    EXPECT_EQ(engine->processMxcsr & kRoundTowardZero, kRoundTowardZero) << "rounding kept";
    EXPECT_EQ(engine->stopMxcsr & flushing, flushing);
    EXPECT_EQ(hostCallbackMxcsr & ~0x3Fu, caller & ~0x3Fu)
        << "the host ran under the module's mode";
    EXPECT_EQ(engine->afterTailMxcsr & ~0x3Fu, engine->stopMxcsr & ~0x3Fu)
        << "the engine's mode did not come back after the host call";
    // 1e-30 x 1e-10 is 1e-40, a subnormal: flushed to exactly 0.
    EXPECT_EQ(buffers.Channel(0), std::vector<float>(kFrames, 0.0f));
    EXPECT_EQ(deliveredTail, 0.0f);
    EXPECT_FALSE(std::signbit(deliveredTail));
}

// A caller that flushes already keeps its whole mode through a block of either
// process entry, and the engine runs in it: nothing to switch.
TEST(FloatEnvironment, CallerThatFlushesKeepsItsModeThroughEveryEntry) {
    Probe probe(true);
    ASSERT_TRUE(probe.prepared);
    const uint32_t flushing = kFlushToZero | kDenormalsAreZero;
    const uint32_t caller = UnusualCallerMode() | flushing;
    TestBuffers buffers(1, kFrames, 1e-10f);
    CallerMxcsr mode(caller);
    AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
    for (EngineProcessFn entry : {probe.iface->process, probe.iface->processSole}) {
        probe.engine->processMxcsr = 0;
        entry(probe.iface, &block);
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, caller);
        EXPECT_EQ(probe.engine->processMxcsr & ~0x3Fu, caller)
            << "the engine ran in the caller's mode";
    }
    probe.iface->processAdding(probe.iface, &block);
    EXPECT_EQ(_mm_getcsr() & ~0x3Fu, caller) << "after process-adding";
    EXPECT_EQ(buffers.Channel(0), std::vector<float>(kFrames, 0.0f)) << "1e-40 flushed";
}

// The entries remember the mode the last block ran in; a caller that changes
// its mode between blocks still has each block run in its new mode, flushed,
// and gets exactly its own MXCSR back after every entry.
TEST(FloatEnvironment, CallerChangingItsModeBetweenBlocksIsFollowed) {
    Probe probe(true);
    ASSERT_TRUE(probe.prepared);
    const uint32_t flushing = kFlushToZero | kDenormalsAreZero;
    const uint32_t nearest = UnusualCallerMode() & ~kRoundTowardZero;
    const uint32_t towardZero = UnusualCallerMode();
    // Each mode twice in a row (remembered the second time), then the next.
    const uint32_t modes[] = {nearest,
                              nearest,
                              towardZero,
                              towardZero,
                              nearest | flushing,
                              nearest | flushing,
                              towardZero,
                              nearest | flushing,
                              nearest,
                              towardZero | flushing,
                              towardZero};
    TestBuffers buffers(1, kFrames, 1e-10f);
    AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
    for (EngineProcessFn entry : {probe.iface->process, probe.iface->processSole}) {
        for (const uint32_t caller : modes) {
            CallerMxcsr mode(caller);
            probe.engine->processMxcsr = 0;
            entry(probe.iface, &block);
            const uint32_t after = _mm_getcsr();
            const uint32_t inBlock = probe.engine->processMxcsr;
            if ((caller & flushing) == flushing) {
                EXPECT_EQ(after & ~0x3Fu, caller) << std::hex << caller;
            } else {
                EXPECT_EQ(after, caller) << std::hex << caller;
            }
            EXPECT_EQ(inBlock & ~0x3Fu, caller | flushing) << std::hex << caller;
        }
    }
    EXPECT_EQ(buffers.Channel(0), std::vector<float>(kFrames, 0.0f)) << "1e-40 flushed";
}

// Scopes nest: a block the host runs from inside another engine's tail request
// flushes, hands the host its own mode back, and the tail goes on flushed.
TEST(FloatEnvironment, BlockInsideATailRequestRestoresEachCallersMode) {
    Probe outer(true);
    Probe inner(true);
    ASSERT_TRUE(outer.prepared && inner.prepared);
    const uint32_t caller = UnusualCallerMode();
    const uint32_t flushing = kFlushToZero | kDenormalsAreZero;
    nestedEngine = inner.iface;
    {
        CallerMxcsr mode(caller);
        outer.iface->dispatch(outer.iface, VC_OP_STOP, 0, 0);
        EXPECT_EQ(_mm_getcsr(), caller) << "after the stop";
    }
    nestedEngine = nullptr;
    EXPECT_EQ(inner.engine->processMxcsr & flushing, flushing);
    EXPECT_EQ(afterNestedMxcsr & ~0x3Fu, caller & ~0x3Fu)
        << "the nested block left the host in the module's mode";
    EXPECT_EQ(outer.engine->afterTailMxcsr & ~0x3Fu, outer.engine->stopMxcsr & ~0x3Fu)
        << "the tail went on outside the module's mode";
}

// A gain-only engine leaves the caller's mode alone: it sees it unchanged and
// its subnormal product reaches the host as computed.
TEST(FloatEnvironment, EngineWithoutStateRunsInTheCallersMode) {
    Probe probe(false);
    ASSERT_TRUE(probe.prepared);
    ProbeEngine* engine = probe.engine;
    EngineInterface* iface = probe.iface;
    const uint32_t caller = UnusualCallerMode();
    TestBuffers buffers(1, kFrames, 1e-10f);
    float product = 0.0f;
    {
        CallerMxcsr mode(caller);
        AudioBlock block = MakeBlock(buffers.Pointers(), nullptr, kFrames, 1);
        iface->process(iface, &block);
        EXPECT_EQ(engine->processMxcsr, caller);
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, caller) << "after process";
        volatile float tiny = 1e-30f;
        product = tiny * 1e-10f;   // in the caller's mode: subnormal
    }
    ASSERT_NE(product, 0.0f);
    EXPECT_EQ(buffers.Channel(0)[0], product);
}

#endif

}   // namespace
