// The engine base as the host sees it: the interface header, the name, the
// default hooks and the engine's calls back into the host.
#include "framework/DenormalScope.h"
#include "tests/support/TestEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using test_support::EngineRig;
using test_support::TestEngine;
using test_support::TestHost;

// Nothing has been prepared, so the channel counts and the rate are still 0, while the bits per
// sample already answer 16.
TEST(KAudioElement, FreshEngineAnswersItsInitialState) {
    EngineRig rig;
    EngineInterface* i = rig.iface;
    EXPECT_EQ(i->formatPolicy, 1) << "named engines start at policy 1";
    EXPECT_EQ(i->engine, rig.engine);
    EXPECT_EQ(i->engine2, rig.engine);
    EXPECT_EQ(i->observer, nullptr);
    EXPECT_EQ(i->parameters, nullptr) << "published only by the first prepare";
    EXPECT_EQ(i->bypassed, 0);
    EXPECT_EQ(i->kindWord, 3);
    EXPECT_EQ(i->version, 4096);
    // The tag is checked as four bytes, since it need not end with a zero as a string would.
    EXPECT_EQ(std::memcmp(i->tag, "kWvC", 4), 0);
    EXPECT_STREQ(i->name, "Test Engine");
    EXPECT_EQ(i->reserved, 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_CHANNELS), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_OUT_CHANNELS), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_OUT_SAMPLE_RATE), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_BITS_PER_SAMPLE), 16);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_SWITCHES), 0);
}

TEST(KAudioElement, UnnamedEngineHasPolicyZeroAndAnEmptyHeader) {
    // Without a name the version and tag stay zero as well, so a host cannot expect them from
    // every engine.
    EngineRig rig(nullptr);
    EXPECT_EQ(rig.iface->formatPolicy, 0);
    EXPECT_EQ(rig.iface->version, 0);
    EXPECT_EQ(std::memcmp(rig.iface->tag, "\0\0\0\0", 4), 0);
    EXPECT_EQ(rig.iface->name[0], 0);
}

class EngineName : public ::testing::TestWithParam<size_t> {};

// Lengths around the limit show where the cut happens: 39 characters are kept whole, and 40 lose
// the last one.
TEST_P(EngineName, KeepsAtMostThirtyNineCharactersAndAZero) {
    EngineRig rig;
    const std::string name(GetParam(), 'n');
    rig.engine->SetName(name.c_str());
    const size_t kept = std::min<size_t>(GetParam(), 39);
    EXPECT_EQ(std::string(rig.iface->name), name.substr(0, kept));
    // The rig's engine already carries the name "Test Engine", so a shorter name must also clear
    // what is left of the old one. With length 1, bytes 1 onwards have to be zero.
    for (size_t k = kept; k < sizeof rig.iface->name; ++k)
        EXPECT_EQ(rig.iface->name[k], 0) << "byte " << k;
    EXPECT_EQ(rig.iface->reserved, 0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, EngineName, ::testing::Values(0u, 1u, 38u, 39u, 40u, 41u, 80u));

// An opcode with its two arguments and the answer expected from the base class.
struct HookCase {
    int32_t opcode;
    intptr_t a;
    intptr_t b;
    intptr_t answer;
};

class DefaultHooks : public ::testing::TestWithParam<HookCase> {};

TEST_P(DefaultHooks, AnswerTheBaseDefaults) {
    EngineRig rig;
    rig.Prepare(44100, 2);
    // The prepare may leave entries of its own, so the journal is emptied to show only what the
    // dispatched opcode causes.
    rig.journal.calls.clear();
    EXPECT_EQ(rig.Dispatch(GetParam().opcode, GetParam().a, GetParam().b), GetParam().answer);
    EXPECT_TRUE(rig.journal.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Opcodes, DefaultHooks,
    ::testing::Values(HookCase{VC_OP_GET_EXTENSION, 0, 0, 0},
                      HookCase{VC_OP_GET_EXTENSION_2, 0, 0, 0}, HookCase{VC_OP_HOOK_30, 0, 5, 0},
                      HookCase{VC_OP_HOOK_33, 5, 0, 0}, HookCase{VC_OP_HOOK_37, 0, 5, 1},
                      HookCase{VC_OP_HOOK_38, 0, 0, 0}, HookCase{VC_OP_HOOK_73, 0, 5, 1},
                      HookCase{VC_OP_HOOK_74, 5, 0, 1}, HookCase{VC_OP_HOOK_76, 0, 0, 0}),
    [](const ::testing::TestParamInfo<HookCase>& info) {
        // Tests are named after the opcode number, so each opcode may appear only once in the
        // list.
        return "Opcode" + std::to_string(info.param.opcode);
    });

TEST(KAudioElement, Opcode31WritesMinusOne) {
    EngineRig rig;
    // Starts at a value other than the expected one, so a missing write is noticed.
    float info = 123.0f;
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_FLOAT_INFO, &info), 1);
    EXPECT_EQ(info, -1.0f);
}

TEST(KAudioElement, ReservedSlotsAnswerTheirStatus) {
    EngineRig rig;
    EXPECT_EQ(rig.engine->Reserved4(0, 0, 0), VC_STATUS_RESERVED4);
    EXPECT_EQ(rig.engine->Reserved5(0, 0, 0), VC_STATUS_RESERVED5);
}

// The host answers are set by hand before each call, and the host's records then show what the
// engine sent along.
TEST(KAudioElement, HostCallsCarryHostDataEngineAndZero) {
    EngineRig rig;
    rig.host.modeAnswer = 2;
    EXPECT_TRUE(rig.engine->IsHostMode2());
    // Only the answer 2 counts as mode 2; another non-zero answer such as 1 does not.
    rig.host.modeAnswer = 1;
    EXPECT_FALSE(rig.engine->IsHostMode2());
    EXPECT_EQ(rig.host.last.engine, rig.iface);
    EXPECT_EQ(rig.host.last.zero, 0);

    // Only the address of marker matters: it must come back unchanged as the host's info pointer.
    int marker = 0;
    rig.host.infoAnswer = &marker;
    EXPECT_EQ(rig.engine->RequestHostInfo(), &marker);
    rig.host.infoAnswer = nullptr;
    EXPECT_EQ(rig.engine->RequestHostInfo(), nullptr);

    float samples[4] = {};
    float* channels[1] = {samples};
    rig.host.tailAnswer = 0;
    // DeliverTail takes a DenormalScope as an argument, so a caller has to hold one while it hands
    // the tail to the host.
    const DenormalScope rendering;
    EXPECT_EQ(rig.engine->DeliverTail(rendering, channels, 4, 1), 0);
    EXPECT_EQ(rig.host.lastTail.buffers, channels);
    EXPECT_EQ(rig.host.lastTail.sampleCount, 4);
    EXPECT_EQ(rig.host.lastTail.channelCount, 1);
    EXPECT_EQ(rig.host.lastTail.engine, rig.iface);
    EXPECT_EQ(rig.host.lastTail.one, 1);
    // Two mode requests, two info requests and one tail make five entries, so the info requests
    // start at index 2 and the tail is at index 4.
    ASSERT_EQ(rig.host.journal.size(), 5u);
    EXPECT_EQ(rig.host.journal[0].request, VC_REQUEST_MODE);
    EXPECT_EQ(rig.host.journal[0].value, 0);
    EXPECT_EQ(rig.host.journal[2].request, VC_REQUEST_INFO);
    EXPECT_EQ(rig.host.journal[4].request, VC_REQUEST_TAIL);
}

TEST(KAudioElement, WithoutAHostCallbackEveryRequestAnswersZero) {
    // With no callback to ask, a request answers 0. That reads as not mode 2 and as a null info
    // pointer, and a tail with null buffers also returns 0.
    TestEngine engine(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(engine.RequestHost(VC_REQUEST_MODE, 0), 0);
    EXPECT_FALSE(engine.IsHostMode2());
    EXPECT_EQ(engine.RequestHostInfo(), nullptr);
    const DenormalScope rendering;
    EXPECT_EQ(engine.DeliverTail(rendering, nullptr, 0, 0), 0);
}

}   // namespace
