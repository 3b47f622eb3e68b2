// The host's engine driving, against a small engine written here through the
// public header alone: which buffers it hands over, how it collects a tail,
// and that every way out closes the engine.
#include "tools/host/engine/EngineSession.h"
#include "tools/host/engine/HostKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// What the next engine built by FakeFactory does.
struct FakeBehaviour {
    bool monoToStereo = false;   // 1 input channel gives 2 outputs
    int32_t refuseAbove = 8;     // prepare refuses more channels
    int32_t tailBlocks = 0;      // delivered on stop in host mode 2
    int32_t tailBlockSize = 0;
    int32_t answerDelta = 0;   // process answers n + delta
    bool askAgain = false;     // every format change sends request 3
};

FakeBehaviour behaviour;
int liveEngines = 0;
std::vector<int32_t> lastOpcodes;   // of the most recently closed engine
// -1 means that no prepare or format change has arrived since SetUp.
int32_t policyAtPrepare = -1;

struct FakeEngine {
    EngineInterface iface{};   // first: the host holds a pointer to it
    FakeBehaviour does;
    HostRequest host = nullptr;
    void* hostData = nullptr;
    int32_t in = 0;
    int32_t out = 0;
    std::vector<int32_t> opcodes;
    float tailValue = 0.0f;

    // Works because iface is the first member, so both pointers hold the same address. Moving that
    // field would break every callback.
    static FakeEngine* Of(EngineInterface* e) { return reinterpret_cast<FakeEngine*>(e); }

    static intptr_t VC_CDECL Dispatch(EngineInterface* e, int32_t opcode, intptr_t a, intptr_t) {
        FakeEngine* self = Of(e);
        self->opcodes.push_back(opcode);
        switch (opcode) {
        case VC_OP_PREPARE:
        case VC_OP_FORMAT_CHANGE: {
            auto* format = reinterpret_cast<AudioFormat*>(a);
            policyAtPrepare = e->formatPolicy;
            if (format->channelCount > self->does.refuseAbove)
                return VC_STATUS_CHANNELS_REFUSED;
            self->in = format->channelCount;
            self->out = self->does.monoToStereo && self->in == 1 ? 2 : self->in;
            format->channelCount = self->out;
            if (self->does.askAgain && opcode == VC_OP_FORMAT_CHANGE)
                self->host(self->hostData, e, VC_REQUEST_FORMAT_CHANGED, 0, 0);
            return 0;
        }
        case VC_OP_STOP: return self->Stop();
        case VC_OP_CLOSE:
            lastOpcodes = self->opcodes;
            --liveEngines;
            delete self;
            return 1;
        default: return 0;
        }
    }

    int32_t Stop() {
        if (host(hostData, &iface, VC_REQUEST_MODE, 0, 0) != VC_HOST_MODE_2)
            return 0;
        void* info = nullptr;
        host(hostData, &iface, VC_REQUEST_INFO, reinterpret_cast<intptr_t>(&info), 0);
        if (info == nullptr || static_cast<const uint8_t*>(info)[16] != 0)
            return 0;
        std::vector<std::vector<float>> buffers(out, std::vector<float>(does.tailBlockSize));
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back(b.data());
        for (int32_t k = 0; k < does.tailBlocks; ++k) {
            for (int32_t c = 0; c < out; ++c)
                for (float& v : buffers[c])
                    v = tailValue += 1.0f;   // 1, 2, 3, ... across blocks and channels
            TailBlock block{pointers.data(), does.tailBlockSize, out, &iface, 1};
            if (host(hostData, &iface, VC_REQUEST_TAIL, reinterpret_cast<intptr_t>(&block), 0) == 0)
                return VC_STATUS_TAIL_STOPPED;
        }
        return 0;
    }

    // Adds to what the outputs hold, so a host that does not zero them shows:
    // y[c] += -x[0] for the channels beyond the inputs, nothing for the others.
    static int32_t VC_CDECL Process(EngineInterface* e, AudioBlock* block) {
        FakeEngine* self = Of(e);
        // Null outputs mean in-place processing. The inputs array must then hold a pointer for
        // every output channel, not just for every input.
        float** outputs = block->outputs ? block->outputs : block->inputs;
        for (int32_t c = self->in; c < self->out; ++c)
            for (int32_t i = 0; i < block->sampleCount; ++i)
                outputs[c][i] += -block->inputs[0][i];
        // A delta of -1 on 100 samples answers 99, which a host has to notice.
        return block->sampleCount + self->does.answerDelta;
    }

    static void VC_CDECL Parameters(EngineInterface*, OpcodesInterface*, int32_t) {}
};

// The returned pointer lies inside a heap object that frees itself on VC_OP_CLOSE, so the host
// must send that opcode and not use the pointer afterwards.
EngineInterface* VC_CDECL FakeFactory(HostRequest host, void* hostData, OpcodesInterface*) {
    auto* engine = new FakeEngine();
    engine->does = behaviour;
    engine->host = host;
    engine->hostData = hostData;
    engine->iface.formatPolicy = 1;
    engine->iface.dispatch = FakeEngine::Dispatch;
    engine->iface.process = FakeEngine::Process;
    engine->iface.processAdding = FakeEngine::Process;
    engine->iface.apply = FakeEngine::Parameters;
    engine->iface.report = FakeEngine::Parameters;
    ++liveEngines;
    return &engine->iface;
}

EngineInterface* VC_CDECL NoEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }

// Repeats every 97 frames and adds the channel number, so channels never share a value: frame 100
// of channel 1 holds 3 * 0.01 + 1 = 1.03.
AudioData Ramp(int32_t channels, int64_t frames) {
    AudioData audio = AudioData::Silence(44100, channels, frames);
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t i = 0; i < frames; ++i)
            audio.channels[c][i] = static_cast<float>(i % 97) * 0.01f + c;
    return audio;
}

class EngineSessionTest : public ::testing::Test {
protected:
    // The fake's state is global, so leftovers of an earlier test would otherwise leak into this
    // one.
    void SetUp() override {
        behaviour = FakeBehaviour();
        liveEngines = 0;
        lastOpcodes.clear();
        policyAtPrepare = -1;
    }
    // Runs after failed assertions too, so every test of the fixture also checks that its engines
    // were closed.
    void TearDown() override { EXPECT_EQ(liveEngines, 0) << "an engine was not closed"; }

    EffectFactories Fake() const { return EffectFactories{"Fake", FakeFactory, nullptr}; }
};

struct Layout {
    bool separate;
    int32_t block;
};

class EngineBuffers : public EngineSessionTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(EngineBuffers, MonoToStereoGetsSilentExtraOutputsInEveryBlock) {
    behaviour.monoToStereo = true;
    SessionOptions options;
    options.separateOutputs = GetParam().separate;
    options.blockSize = GetParam().block;
    const AudioData input = Ramp(1, 1000);
    const SessionResult result = RunEffect(Fake(), input, options);
    ASSERT_EQ(result.outChannels, 2);
    ASSERT_EQ(result.output.Frames(), 1000);
    for (int64_t i = 0; i < 1000; ++i) {
        // In place the first output is the input buffer; separate outputs start at zero.
        ASSERT_EQ(result.output.channels[0][i], GetParam().separate ? 0.0f : input.channels[0][i])
            << i;
        ASSERT_EQ(result.output.channels[1][i], -input.channels[0][i]) << i;
    }
}

// With 1000 frames, block 7 ends in a short block of 6 (142 * 7 = 994), 333 leaves a single frame,
// and 1024 exceeds the whole input.
INSTANTIATE_TEST_SUITE_P(Blocks, EngineBuffers,
                         ::testing::Values(Layout{false, 1}, Layout{false, 7}, Layout{false, 1024},
                                           Layout{true, 1}, Layout{true, 333}));

TEST_F(EngineSessionTest, TailFollowsTheProcessedFramesInDeliveryOrder) {
    behaviour.tailBlocks = 3;
    behaviour.tailBlockSize = 5;
    SessionOptions options;
    options.collectTail = true;
    const SessionResult result = RunEffect(Fake(), Ramp(2, 10), options);
    // 3 blocks of 5 frames give 15, placed behind the 10 processed frames for 25 in all.
    ASSERT_EQ(result.tailFrames, 15);
    ASSERT_EQ(result.output.Frames(), 25);
    // Block k, channel c, sample i held 1 + (k * 2 + c) * 5 + i.
    for (int32_t k = 0; k < 3; ++k)
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 5; ++i)
                EXPECT_EQ(result.output.channels[c][10 + k * 5 + i], 1.0f + (k * 2 + c) * 5 + i);
}

TEST_F(EngineSessionTest, NoTailOutsideHostMode2) {
    behaviour.tailBlocks = 3;
    behaviour.tailBlockSize = 5;
    const SessionResult result = RunEffect(Fake(), Ramp(2, 10), SessionOptions());
    EXPECT_EQ(result.tailFrames, 0);
    EXPECT_EQ(result.output.Frames(), 10);
}

TEST_F(EngineSessionTest, OverlongTailIsCutByTheHostWithoutFailing) {
    behaviour.tailBlocks = 100;
    behaviour.tailBlockSize = 441;   // 10 ms each
    SessionOptions options;
    options.collectTail = true;
    options.maxTailSeconds = 0.1;
    const SessionResult result = RunEffect(Fake(), Ramp(1, 10), options);
    EXPECT_EQ(result.tailFrames, 4410);
    ASSERT_EQ(result.notes.size(), 1u);
    EXPECT_NE(result.notes[0].find("tail cut"), std::string::npos);
}

TEST_F(EngineSessionTest, PolicyIsSetBeforeTheFirstPrepare) {
    SessionOptions options;
    // FakeFactory presets the policy to 1; the host has to write this one into the interface
    // before it prepares the engine.
    options.formatPolicy = VC_POLICY_REPREPARE;
    RunEffect(Fake(), Ramp(1, 10), options);
    EXPECT_EQ(policyAtPrepare, VC_POLICY_REPREPARE);
    // Observer, prepare, format change, start, process..., stop, release, close.
    const std::vector<int32_t> head(lastOpcodes.begin(), lastOpcodes.begin() + 4);
    EXPECT_EQ(head, (std::vector<int32_t>{VC_OP_SET_OBSERVER, VC_OP_PREPARE, VC_OP_FORMAT_CHANGE,
                                          VC_OP_START}));
    // Process calls go through their own function pointer and leave no opcode, so only the two
    // ends of the list are compared.
    const std::vector<int32_t> tail(lastOpcodes.end() - 3, lastOpcodes.end());
    EXPECT_EQ(tail, (std::vector<int32_t>{VC_OP_STOP, VC_OP_RELEASE, VC_OP_CLOSE}));
}

// name becomes the test's suffix, so it may hold only letters, digits and underscores; expected is
// a part of the error text.
struct Failure {
    const char* name;
    FakeBehaviour does;
    int32_t channels;
    const char* expected;
};

class EngineFailure : public EngineSessionTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(EngineFailure, IsReportedAndTheEngineClosed) {
    behaviour = GetParam().does;
    try {
        RunEffect(Fake(), Ramp(GetParam().channels, 100), SessionOptions());
        FAIL() << "no error";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().expected), std::string::npos) << e.what();
    }
    // Guards the index below, which would wrap around on a shorter list.
    ASSERT_GE(lastOpcodes.size(), 2u);
    // Stop is not asked for, because a refused prepare fails before the engine was ever started.
    EXPECT_EQ(lastOpcodes[lastOpcodes.size() - 2], VC_OP_RELEASE);
    EXPECT_EQ(lastOpcodes.back(), VC_OP_CLOSE);
}

// The limit of 2 meets 3 channels in the case list, so the very first prepare fails.
FakeBehaviour Refusing() {
    FakeBehaviour b;
    b.refuseAbove = 2;
    return b;
}
FakeBehaviour AsksAgain() {
    FakeBehaviour b;
    b.askAgain = true;
    return b;
}
FakeBehaviour ShortAnswer() {
    FakeBehaviour b;
    b.answerDelta = -1;
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailure,
    ::testing::Values(
        Failure{"refused_format", Refusing(), 3,
                "Fake refused 3 channels at 44100 Hz (prepare): status 0x20031002"},
        Failure{"short_process", ShortAnswer(), 1, "Fake processed 99 of 100 samples"},
        Failure{"endless_format_requests", AsksAgain(), 1, "Fake keeps asking for a new format"}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

// No engine is ever built here, so the host must report the null factory result without
// dispatching anything to it.
TEST_F(EngineSessionTest, MissingEngineIsNamed) {
    try {
        RunEffect(EffectFactories{"Reverb", NoEngine, nullptr}, Ramp(1, 10), SessionOptions());
        FAIL();
    } catch (const HostError& e) {
        EXPECT_STREQ(e.what(), "effect Reverb has no engine in this module build");
    }
}

}   // namespace
