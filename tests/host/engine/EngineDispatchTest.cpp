// The dispatcher, driven through the EngineInterface's dispatch entry the way
// a host drives it: lifecycle opcodes, format changes, bypass, the getters,
// parameter opcodes, switches, observer events and closing.
#include "host/engine/BlockMeter.h"
#include "host/module/ModuleState.h"
#include "tests/support/TestEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_support::EngineRig;
using test_support::TestBuffers;
using test_support::ObserverEvent;
using test_support::TestObserver;
using test_support::TestOpcodes;

using Calls = std::vector<std::string>;

// A prepared (44100 Hz, stereo) engine with an observer attached by opcode 71.
class PreparedEngine : public ::testing::Test {
protected:
    // The observer is attached after the prepare and the journal cleared last, so each test starts
    // with empty records and sees only what its own opcodes cause.
    void SetUp() override {
        ASSERT_EQ(rig.Prepare(44100, 2), 0);
        rig.Dispatch(VC_OP_SET_OBSERVER, static_cast<EngineObserver*>(&observer));
        rig.journal.calls.clear();
    }
    void TearDown() override { SetMeterAllocationBudgetForTesting(-1); }

    // Brings the engine to the running state and then forgets how it got there: the engine's
    // calls, the observer's events and the host's journal are all emptied, so expectations list
    // only later steps.
    void Start() {
        ASSERT_EQ(rig.Dispatch(VC_OP_START), 0);
        rig.journal.calls.clear();
        observer.events.clear();
        rig.host.journal.clear();
    }
    Calls& calls() { return rig.journal.calls; }

    TestObserver observer;   // outlives the rig, which detaches it on close
    EngineRig rig;
};

// ---- prepare and release --------------------------------------------------

TEST(EnginePrepare, WritesTheEngineFormatBackAndPublishesTheOwnSet) {
    EngineRig rig;
    rig.engine->config.outChannels = 2;
    rig.engine->config.outRate = 88200;
    rig.engine->config.thirdAnswer = 5;
    // The record is read and then overwritten. The engine is asked for 44100 Hz and one channel
    // and answers 88200 Hz, two channels and its own third value; only the 24 bits stay as asked.
    // The input channel getter keeps the 1 that came in.
    AudioFormat format{44100, 1, 9, 24};
    EXPECT_EQ(rig.Dispatch(VC_OP_PREPARE, &format), 0);
    EXPECT_EQ(format.sampleRate, 88200);
    EXPECT_EQ(format.channelCount, 2);
    EXPECT_EQ(format.third, 5);
    EXPECT_EQ(format.bitsPerSample, 24);
    EXPECT_EQ(rig.iface->parameters, rig.engine->OwnParameters()->Interface());
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_CHANNELS), 1);
    EXPECT_EQ(rig.Dispatch(VC_OP_OUT_CHANNELS), 2);
    EXPECT_EQ(rig.Dispatch(VC_OP_OUT_SAMPLE_RATE), 88200);
    EXPECT_EQ(rig.Dispatch(VC_OP_BITS_PER_SAMPLE), 24);
    EXPECT_THAT(rig.journal.calls, ElementsAre("Prepare"));
}

// No Stop appears because the engine was never started. Report comes first, so the current
// parameters are saved before the release.
TEST(EnginePrepare, PreparingAPreparedEngineReleasesItFirst) {
    EngineRig rig;
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    rig.journal.calls.clear();
    ASSERT_EQ(rig.Prepare(48000, 1), 0);
    EXPECT_THAT(rig.journal.calls, ElementsAre("Report", "Release", "Prepare"));
}

struct PrepareFailure {
    const char* name;
    int32_t prepareStatus;
    bool prepareThrows;
    // Bytes the meter may allocate, -1 for no limit. One table takes 32 bytes, eight entries of
    // four, so 96 is used up after three.
    long long meterBudget;
    int32_t answer;
};

class EnginePrepareFails : public ::testing::TestWithParam<PrepareFailure> {
protected:
    void TearDown() override { SetMeterAllocationBudgetForTesting(-1); }
};

// The same answer is expected from the prepare and from the last-status opcode, whatever the
// cause. The own set stays unpublished and a later release must not reach the engine, so the
// failure leaves nothing that counts as prepared.
TEST_P(EnginePrepareFails, AnswersTheStatusAndStaysUnprepared) {
    const PrepareFailure& c = GetParam();
    EngineRig rig;
    rig.engine->config.prepareStatus = c.prepareStatus;
    rig.engine->config.prepareThrows = c.prepareThrows;
    SetMeterAllocationBudgetForTesting(c.meterBudget);
    AudioFormat format{44100, 2, 0, 16};
    EXPECT_EQ(rig.Dispatch(VC_OP_PREPARE, &format), c.answer);
    SetMeterAllocationBudgetForTesting(-1);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), c.answer);
    EXPECT_EQ(rig.iface->parameters, nullptr);
    rig.journal.calls.clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_RELEASE), 0);
    EXPECT_THAT(rig.journal.calls, IsEmpty()) << "not prepared: release calls nothing";
}

INSTANTIATE_TEST_SUITE_P(
    Causes, EnginePrepareFails,
    ::testing::Values(PrepareFailure{"Refused", VC_STATUS_CHANNELS_REFUSED, false, -1,
                                     VC_STATUS_CHANNELS_REFUSED},
                      PrepareFailure{"Throws", 0, true, -1, VC_STATUS_PREPARE_EXCEPTION},
                      PrepareFailure{"NoMeterTables", 0, false, 0, VC_STATUS_METER_ALLOC_FAILED},
                      // 96 bytes: the input side's three tables, none for the output side
                      PrepareFailure{"NoOutputMeterTables", 0, false, 96,
                                     VC_STATUS_METER_ALLOC_FAILED}),
    [](const ::testing::TestParamInfo<PrepareFailure>& info) { return info.param.name; });

// Unlike a failed first prepare, which leaves the pointer null, a failed second one leaves the
// pointer published by the first.
TEST(EnginePrepare, FailedRepreparationKeepsTheLastPublishedSet) {
    EngineRig rig;
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    rig.engine->config.prepareStatus = VC_STATUS_CHANNELS_REFUSED;
    EXPECT_EQ(rig.Prepare(44100, 2), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(rig.iface->parameters, rig.engine->OwnParameters()->Interface());
}

// The release first reports into the own set with the user selection, then stops, then releases,
// and hands on the status 77 of the engine's release. Parameters 0 to 5 arrive as -1 to -6; 6 and
// 7 are not admitted by that selection and keep their defaults.
TEST_F(PreparedEngine, ReleaseReportsTheUserParametersIntoTheOwnSetAndStopsARunningEngine) {
    Start();
    KOpcodes* own = rig.engine->OwnParameters();
    for (int32_t k = 0; k < 8; ++k)
        rig.engine->values[k] = -1.0f - static_cast<float>(k);
    rig.engine->config.releaseStatus = 77;
    EXPECT_EQ(rig.Dispatch(VC_OP_RELEASE), 77);
    EXPECT_THAT(calls(), ElementsAre("Report", "Stop", "Release"));
    EXPECT_THAT(observer.EventNumbers(), ElementsAre(VC_EVENT_STOPPED));
    EXPECT_EQ(own->Selection(), VC_SELECT_USER);
    auto* set = static_cast<TestOpcodes*>(own);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(set->Peek(k), -1.0f - static_cast<float>(k)) << "user parameter " << k;
    EXPECT_EQ(set->Peek(6), test_support::kTestDefault[6]);
    EXPECT_EQ(set->Peek(7), test_support::kTestDefault[7]);

    // Running survives the release: start does nothing, stop stops.
    calls().clear();
    // The run state is separate from the prepared state: the release called Stop but did not clear
    // it, so this start counts as a repeat and the later stop still reaches the engine.
    EXPECT_EQ(rig.Dispatch(VC_OP_START), 0);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(rig.Dispatch(VC_OP_STOP), 0);
    EXPECT_THAT(calls(), ElementsAre("Stop"));
    calls().clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_RELEASE), 0);
    EXPECT_THAT(calls(), IsEmpty()) << "released twice";
}

// ---- start, stop, bypass --------------------------------------------------

TEST_F(PreparedEngine, StartPassesItsArgumentsOnceAndReportsTheEvent) {
    // The pointer and the number go through to the engine's start unchanged. The second start
    // finds the engine running, so it answers 0 without a call and without an event.
    int marker = 0;
    EXPECT_EQ(rig.Dispatch(VC_OP_START, &marker, 9), 0);
    EXPECT_EQ(rig.journal.startInfo, &marker);
    EXPECT_EQ(rig.journal.startReserved, 9);
    EXPECT_EQ(rig.Dispatch(VC_OP_START), 0);
    EXPECT_THAT(calls(), ElementsAre("Start"));
    EXPECT_THAT(observer.EventNumbers(), ElementsAre(VC_EVENT_STARTED));
}

// A failed start leaves the run state clear: no event goes out, and the next start calls the
// engine again instead of being taken for a repeat. The failure is also kept as the last status.
TEST_F(PreparedEngine, FailedStartIsAnsweredAndLeavesTheEngineStopped) {
    rig.engine->config.startStatus = 42;
    EXPECT_EQ(rig.Dispatch(VC_OP_START), 42);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), 42);
    EXPECT_THAT(observer.events, IsEmpty());
    rig.engine->config.startStatus = 0;
    EXPECT_EQ(rig.Dispatch(VC_OP_START), 0);
    EXPECT_THAT(calls(), ElementsAre("Start", "Start")) << "the first start did not count";
}

// A stop clears the run state whatever the engine answers. After the failure with 43 the event is
// still sent, and the second stop answers 0 without reaching the engine.
TEST_F(PreparedEngine, StopRunsOnlyWhenRunningAndAnswersItsFailure) {
    EXPECT_EQ(rig.Dispatch(VC_OP_STOP), 0);
    EXPECT_THAT(calls(), IsEmpty());
    Start();
    rig.engine->config.stopStatus = 43;
    EXPECT_EQ(rig.Dispatch(VC_OP_STOP), 43);
    EXPECT_THAT(calls(), ElementsAre("Stop"));
    EXPECT_THAT(observer.EventNumbers(), ElementsAre(VC_EVENT_STOPPED));
    EXPECT_EQ(rig.Dispatch(VC_OP_STOP), 0) << "stopped even though Stop failed";
    EXPECT_THAT(calls(), ElementsAre("Stop"));
}

// While bypassed, neither opcode reaches the engine. The start sends no event, but the stop does,
// since the start had marked the engine as running.
TEST_F(PreparedEngine, BypassedStartAndStopOnlyTrackTheRunState) {
    rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    calls().clear();
    observer.events.clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_START), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_STOP), 0);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_THAT(observer.EventNumbers(), ElementsAre(VC_EVENT_STOPPED));
}

struct BypassCase {
    const char* name;
    int32_t initial;
    bool running;
    int32_t requested;
    // Read together, the cases give the rule: Start is expected only where the engine was running
    // and 0 is requested, Stop only where the old value was 0. A stopped engine with the value 0
    // gets a Stop even when asked for 0 again, but none when asked for 1.
    Calls calls;
    std::vector<int32_t> events;
};

class BypassChange : public PreparedEngine, public ::testing::WithParamInterface<BypassCase> {};

TEST_P(BypassChange, StopsAndRestartsAsTheOldAndNewValueSay) {
    const BypassCase& c = GetParam();
    int marker = 0;
    rig.host.infoAnswer = &marker;
    // Written directly, so the opcode under test is the only one to change bypass, and before
    // Start, since a start under bypass only marks the run state.
    rig.iface->bypassed = c.initial;
    if (c.running)
        Start();
    calls().clear();
    observer.events.clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_BYPASS, 0, c.requested), c.initial);
    EXPECT_EQ(rig.iface->bypassed, c.requested);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(observer.EventNumbers(), c.events);
    if (!c.calls.empty() && c.calls.back() == "Start") {
        EXPECT_EQ(rig.journal.startInfo, &marker) << "restart takes the host's information";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, BypassChange,
    ::testing::Values(
        BypassCase{"OnWhileRunning", 0, true, 1, {"Stop"}, {VC_EVENT_STOPPED}},
        BypassCase{"OffWhileRunning", 1, true, 0, {"Start"}, {VC_EVENT_STARTED}},
        BypassCase{"ClearAgainWhileRunning", 0, true, 0, {"Stop", "Start"},
                   {VC_EVENT_STOPPED, VC_EVENT_STARTED}},
        BypassCase{"ClearWhileStopped", 0, false, 0, {"Stop"}, {VC_EVENT_STOPPED}},
        BypassCase{"OnAgainWhileStopped", 1, false, 1, {}, {}},
        BypassCase{"OnWhileStopped", 0, false, 1, {}, {}}),
    [](const ::testing::TestParamInfo<BypassCase>& info) { return info.param.name; });
// clang-format on

// ---- format change ----------------------------------------------------------

TEST_F(PreparedEngine, UnchangedFormatWritesBackTheOutputFormatAndCallsNothing) {
    // Prepared again so that the output rate differs from the input rate: the request matches the
    // input side, 44100 Hz, yet the record comes back with 96000.
    rig.engine->config.outRate = 96000;
    ASSERT_EQ(rig.Prepare(44100, 2), 0);
    Start();
    AudioFormat format{44100, 2, 33, 32};
    EXPECT_EQ(rig.Dispatch(VC_OP_FORMAT_CHANGE, &format), 0);
    EXPECT_EQ(format.sampleRate, 96000);
    EXPECT_EQ(format.channelCount, 2);
    EXPECT_EQ(format.third, 0);
    EXPECT_EQ(format.bitsPerSample, 32);
    EXPECT_EQ(rig.Dispatch(VC_OP_BITS_PER_SAMPLE), 32);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_THAT(observer.events, IsEmpty());
    EXPECT_THAT(rig.host.journal, IsEmpty());
}

// An unchanged format normally calls nothing. Bypass or the dirty flag forces the full sequence;
// Stop is missing from it because the engine is not running. The final request, with both cleared,
// is back to no calls.
TEST_F(PreparedEngine, SameFormatIsPreparedAgainWhenBypassedOrDirty) {
    for (bool dirty : {false, true}) {
        rig.iface->bypassed = dirty ? 0 : 1;
        if (dirty)
            rig.engine->SetFormatDirty();
        calls().clear();
        AudioFormat format{44100, 2, 0, 16};
        EXPECT_EQ(rig.Dispatch(VC_OP_FORMAT_CHANGE, &format), 0);
        EXPECT_THAT(calls(), ElementsAre("CheckFormat", "Report", "Release", "Prepare"))
            << (dirty ? "format dirty" : "bypassed");
    }
    calls().clear();
    AudioFormat format{44100, 2, 0, 16};
    rig.iface->bypassed = 0;
    rig.Dispatch(VC_OP_FORMAT_CHANGE, &format);
    EXPECT_THAT(calls(), IsEmpty()) << "prepare cleared the dirty flag";
}

// The engine runs at 44100 Hz stereo and is asked for `channels`.
struct PolicyCase {
    const char* name;
    // What the cases expect of a refused format: 0 and 1 set bypass, 2 leaves it clear, and 4 goes
    // on to prepare in spite of the refusal. Accepted formats run the same sequence under 1 and 2.
    int32_t policy;
    int32_t channels;
    // Separate limits allow either step to refuse alone. With three channels, 3 here and 2 for
    // Prepare passes the check and fails later; 2 here and 3 for Prepare is refused by the check
    // yet could be prepared, which matters under policy 4.
    int32_t checkMax;     // CheckFormat refuses more
    int32_t prepareMax;   // Prepare refuses more
    int32_t answer;
    int32_t bypassed;
    int32_t inChannelsAfter;
    Calls calls;
    std::vector<int32_t> events;
};

class FormatPolicy : public PreparedEngine, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(FormatPolicy, RepreparesBypassesOrRefusesAsThePolicySays) {
    const PolicyCase& c = GetParam();
    rig.iface->formatPolicy = c.policy;
    rig.engine->config.checkMaxChannels = c.checkMax;
    rig.engine->config.prepareMaxChannels = c.prepareMax;
    Start();
    AudioFormat format{48000, c.channels, 0, 16};
    EXPECT_EQ(rig.Dispatch(VC_OP_FORMAT_CHANGE, &format), c.answer);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), c.answer);
    EXPECT_EQ(rig.iface->bypassed, c.bypassed);
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_CHANNELS), c.inChannelsAfter);
    EXPECT_EQ(calls(), c.calls);
    EXPECT_EQ(observer.EventNumbers(), c.events);
    // The event, where one is sent, carries the address of the caller's own record, not of a copy.
    for (const ObserverEvent& e : observer.events) {
        if (e.event == VC_EVENT_FORMAT_CHANGED) {
            EXPECT_EQ(e.a, reinterpret_cast<intptr_t>(&format));
        }
    }
}

// FormatPolicy starts the engine first, hence the Stop that an idle engine's sequence lacks. This
// shorter list is for a format that passed the check and then failed to prepare: no Start follows,
// under any of the policies tried.
const Calls kReprepare{"CheckFormat", "Report", "Stop", "Release", "Prepare"};
const Calls kReprepareAndStart{"CheckFormat", "Report", "Stop", "Release", "Prepare", "Start"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Policies, FormatPolicy,
    ::testing::Values(
        PolicyCase{"AcceptedPolicy1", 1, 1, 2, 2, 0, 0, 1, kReprepareAndStart,
                   {VC_EVENT_STOPPED, VC_EVENT_FORMAT_CHANGED, VC_EVENT_STARTED}},
        PolicyCase{"AcceptedPolicy2", 2, 1, 2, 2, 0, 0, 1, kReprepareAndStart,
                   {VC_EVENT_STOPPED, VC_EVENT_FORMAT_CHANGED, VC_EVENT_STARTED}},
        PolicyCase{"RefusedPolicy1", 1, 3, 2, 2, VC_STATUS_CHANNELS_REFUSED, 1, 2,
                   {"CheckFormat"}, {}},
        PolicyCase{"RefusedPolicy0", 0, 3, 2, 2, VC_STATUS_CHANNELS_REFUSED, 1, 2,
                   {"CheckFormat"}, {}},
        PolicyCase{"RefusedPolicy2", 2, 3, 2, 2, VC_STATUS_CHANNELS_REFUSED, 0, 2,
                   {"CheckFormat"}, {}},
        PolicyCase{"RefusedPolicy4PrepareTakesIt", 4, 3, 2, 3, 0, 0, 3, kReprepareAndStart,
                   {VC_EVENT_STOPPED, VC_EVENT_STARTED}},
        PolicyCase{"RefusedPolicy4PrepareFails", 4, 3, 2, 2, VC_STATUS_CHANNELS_REFUSED, 1, 2,
                   kReprepareAndStart, {VC_EVENT_STOPPED, VC_EVENT_STARTED}},
        PolicyCase{"FailedPreparePolicy1", 1, 3, 3, 2, VC_STATUS_CHANNELS_REFUSED, 1, 2,
                   kReprepare, {VC_EVENT_STOPPED}},
        PolicyCase{"FailedPreparePolicy2", 2, 3, 3, 2, VC_STATUS_CHANNELS_REFUSED, 0, 2,
                   kReprepare, {VC_EVENT_STOPPED}},
        PolicyCase{"FailedPreparePolicy4", 4, 3, 3, 2, VC_STATUS_CHANNELS_REFUSED, 1, 2,
                   kReprepare, {VC_EVENT_STOPPED}}),
    [](const ::testing::TestParamInfo<PolicyCase>& info) { return info.param.name; });
// clang-format on

TEST_F(PreparedEngine, RefusedFormatLeavesTheEnginePreparedForTheOldOne) {
    // Three channels are refused by the check, before anything is released. So the output rate is
    // still 44100, and a release still reports and releases, which an unprepared engine would not
    // do.
    AudioFormat format{48000, 3, 0, 16};
    EXPECT_EQ(rig.Dispatch(VC_OP_FORMAT_CHANGE, &format), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(rig.Dispatch(VC_OP_OUT_SAMPLE_RATE), 44100);
    calls().clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_RELEASE), 0);
    EXPECT_THAT(calls(), ElementsAre("Report", "Release")) << "still prepared";
}

TEST_F(PreparedEngine, FailedStartAfterAFormatChangeIsAnsweredWithoutTheEvent) {
    Start();
    // Set after the first start has succeeded, so it hits the restart only. The new format is in
    // place by then, so its event is sent while the started event is not.
    rig.engine->config.startStatus = 44;
    AudioFormat format{48000, 2, 0, 16};
    EXPECT_EQ(rig.Dispatch(VC_OP_FORMAT_CHANGE, &format), 44);
    EXPECT_THAT(observer.EventNumbers(), ElementsAre(VC_EVENT_STOPPED, VC_EVENT_FORMAT_CHANGED));
}

// ---- getters, parameter opcodes, switches, hooks --------------------------

TEST_F(PreparedEngine, ReportAndApplyOpcodesLeaveTheSelectionAsSet) {
    // A second set beside the engine's own. The index goes with each call: 4 admits only parameter
    // 4, so the report leaves parameter 3 at its default, and the selection is left at 4
    // afterwards rather than put back.
    TestOpcodes host;
    OpcodesInterface* set = host.Interface();
    rig.engine->values[4] = 0.5f;
    EXPECT_EQ(rig.Dispatch(VC_OP_REPORT, set, 4), 1);
    EXPECT_EQ(host.Peek(4), 0.5f);
    EXPECT_EQ(host.Peek(3), test_support::kTestDefault[3]) << "only index 4 is admitted";
    EXPECT_EQ(set->getSelection(set), 4);

    set->setValue(set, 2, 7.0f);
    EXPECT_EQ(rig.Dispatch(VC_OP_APPLY, set, 2), 1);
    EXPECT_EQ(rig.engine->values[2], 7.0f);
    EXPECT_EQ(static_cast<TestOpcodes*>(rig.engine->OwnParameters())->Peek(2), 7.0f);
    EXPECT_EQ(set->getSelection(set), 2);
    EXPECT_THAT(calls(), ElementsAre("Report", "Apply"));
}

// The first word is effect off, the second mute, and the get opcode packs them as 1 and 2: both on
// answers 3, mute alone 2. The second set repeats the mute word, so only the changed one reaches
// its hook.
TEST_F(PreparedEngine, SwitchesCallTheHooksOnlyForChangedWords) {
    int32_t words[2] = {1, 1};
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_SWITCHES, words, 5), 1);
    EXPECT_THAT(calls(), ElementsAre("EffectOffChanged 1", "MuteChanged 1"));
    int32_t read[2] = {-1, -1};
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_SWITCHES, read), 3);
    EXPECT_EQ(read[0], 1);
    EXPECT_EQ(read[1], 1);

    words[0] = 0;
    calls().clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_SWITCHES, words, 6), 1);
    EXPECT_THAT(calls(), ElementsAre("EffectOffChanged 0"));
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_SWITCHES), 2);
    const auto a = reinterpret_cast<intptr_t>(words);
    EXPECT_THAT(observer.events, ElementsAre(ObserverEvent{VC_EVENT_SWITCHES, a, 5},
                                             ObserverEvent{VC_EVENT_SWITCHES, a, 6}));
}

TEST_F(PreparedEngine, FormatCheckFillsTheRecordAndKeepsTheStatus) {
    rig.engine->config.outChannels = 2;
    // The -1 marks the output channel field as unwritten. An accepted format fills it with 2; a
    // refused one leaves the -1, and its answer becomes the last status.
    FormatCheck accepted{1, -1, 44100, 0, 16};
    EXPECT_EQ(rig.Dispatch(VC_OP_CHECK_FORMAT, &accepted), 0);
    EXPECT_EQ(accepted.outChannels, 2);
    FormatCheck refused{5, -1, 44100, 0, 16};
    EXPECT_EQ(rig.Dispatch(VC_OP_CHECK_FORMAT, &refused), VC_STATUS_CHANNELS_REFUSED);
    EXPECT_EQ(refused.outChannels, -1);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), VC_STATUS_CHANNELS_REFUSED);
}

// The last argument is the record's size in bytes and must be exactly 8, two int32_t words. The
// hook then gets a pointer to each word.
TEST_F(PreparedEngine, Opcode36CallsTheHookOnlyForEightBytes) {
    int32_t words[2] = {0, 0};
    EXPECT_EQ(rig.Dispatch(VC_OP_HOOK_36, words, 4), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_HOOK_36, words, 16), 0);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(rig.Dispatch(VC_OP_HOOK_36, words, 8), 1);
    EXPECT_THAT(calls(), ElementsAre("OnOpcode36"));
    EXPECT_EQ(rig.journal.hook36First, &words[0]);
    EXPECT_EQ(rig.journal.hook36Second, &words[1]);
}

// Nonzero answers are configured for both the extension and the hook, so each 0 after the bypass
// means the engine's own answer was not used.
TEST_F(PreparedEngine, BypassHidesTheExtensionsAndOpcode79) {
    int extension = 0;
    rig.engine->config.extension = &extension;
    rig.engine->config.hook79Status = 45;
    const auto expected = reinterpret_cast<intptr_t>(&extension);
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_EXTENSION), expected);
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_EXTENSION_2), expected) << "defaults to GetExtension";
    EXPECT_EQ(rig.Dispatch(VC_OP_HOOK_79, 0, 3), 45);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), 45);
    rig.Dispatch(VC_OP_SET_BYPASS, 0, 1);
    calls().clear();
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_EXTENSION), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_GET_EXTENSION_2), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_HOOK_79, 0, 3), 0);
    EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(PreparedEngine, UnknownOpcodesGoToDefaultOpcode) {
    for (int32_t opcode : {0, 1, 35, 39, 63, 77, 80, 1000, -1}) {
        calls().clear();
        EXPECT_EQ(rig.Dispatch(opcode, 1, 2), 0) << "opcode " << opcode;
        EXPECT_THAT(calls(), ElementsAre("DefaultOpcode " + std::to_string(opcode)));
    }
    EXPECT_THAT(observer.events, IsEmpty());
}

// ---- sole owner (opcode 80) ------------------------------------------------

struct SoleOwnerCase {
    const char* name;
    bool prepareFirst;
    intptr_t key;
    intptr_t answer;
    // Whether a guard opened after the opcode holds the lock: false only where the lock was
    // dropped.
    bool lockTaken;   // afterwards, by a guard
};

class SoleOwner : public ::testing::TestWithParam<SoleOwnerCase> {};

// Only the key before a prepare drops the lock; every other call is the plain
// unknown opcode it always was, and a guard open across the switch still
// leaves the lock free behind it.
TEST_P(SoleOwner, DropsTheLockOnlyForTheKeyBeforePrepare) {
    const SoleOwnerCase& c = GetParam();
    EngineRig rig;
    if (c.prepareFirst) {
        ASSERT_EQ(rig.Prepare(44100, 2), 0);
    }
    rig.journal.calls.clear();
    {
        // The guard is open while the opcode arrives and must close in this scope before the next
        // check: its release has to match the lock it took, even if guards stopped locking
        // meanwhile.
        KAudioElement::Guard open(*rig.engine);
        EXPECT_EQ(rig.Dispatch(VC_OP_SOLE_OWNER, 0, c.key), c.answer);
    }
    EXPECT_TRUE(rig.engine->LockFreeForAnotherThread());
    if (c.answer == 1)
        EXPECT_THAT(rig.journal.calls, IsEmpty());
    else
        EXPECT_THAT(rig.journal.calls, ElementsAre("DefaultOpcode 80"));
    {
        KAudioElement::Guard guard(*rig.engine);
        EXPECT_EQ(rig.engine->LockFreeForAnotherThread(), !c.lockTaken);
    }
    // The engine works as before.
    if (!c.prepareFirst) {
        ASSERT_EQ(rig.Prepare(44100, 2), 0);
    }
    // 0.25 comes back doubled in the last sample of the second channel, so processing reached the
    // end of the block in place, whichever way the opcode went.
    TestBuffers buffers(2, 16, 0.25f);
    AudioBlock block{};
    block.inputs = buffers.Pointers();
    block.sampleCount = 16;
    block.inPlace = 1;
    EXPECT_EQ(rig.iface->process(rig.iface, &block), 16);
    EXPECT_EQ(buffers[1][15], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SoleOwner,
    ::testing::Values(SoleOwnerCase{"KeyBeforePrepare", false, VC_SOLE_OWNER_KEY, 1, false},
                      SoleOwnerCase{"KeyAfterPrepare", true, VC_SOLE_OWNER_KEY, 0, true},
                      SoleOwnerCase{"OtherWordBeforePrepare", false, VC_SOLE_OWNER_KEY + 1, 0,
                                    true},
                      SoleOwnerCase{"ZeroBeforePrepare", false, 0, 0, true}),
    [](const ::testing::TestParamInfo<SoleOwnerCase>& info) {
        return std::string(info.param.name);
    });

// ---- null pointers --------------------------------------------------------

struct NullCase {
    int32_t opcode;
    // The count or size that goes with the null pointer: 2 entries for the meter reads, 8 for
    // opcode 36, the size its hook asks for, so there only the pointer can be the reason to ignore
    // the call.
    intptr_t b;
    intptr_t answer;
};

class NullArgument : public PreparedEngine, public ::testing::WithParamInterface<NullCase> {};

TEST_P(NullArgument, IsIgnored) {
    // The meters are switched on so that the read opcodes meet a live meter with a null buffer,
    // not the path of an off meter.
    rig.Dispatch(VC_OP_IN_PEAK_ON);
    rig.Dispatch(VC_OP_OUT_PEAK_ON);
    rig.Dispatch(VC_OP_IN_CLIP_ON);
    rig.Dispatch(VC_OP_OUT_CLIP_ON);
    EXPECT_EQ(rig.Dispatch(GetParam().opcode, 0, GetParam().b), GetParam().answer);
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_THAT(observer.events, IsEmpty());
    EXPECT_EQ(rig.iface->observer, &observer);
    EXPECT_EQ(rig.Dispatch(VC_OP_IN_CHANNELS), 2) << "still prepared for its format";
    EXPECT_EQ(rig.iface->bypassed, 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_LAST_STATUS), 0) << "the good prepare's status stays";
}

INSTANTIATE_TEST_SUITE_P(
    Opcodes, NullArgument,
    // A null format or check record after a good prepare once answered that
    // prepare's 0: a failure reported as success.
    ::testing::Values(NullCase{VC_OP_PREPARE, 0, VC_STATUS_NO_FORMAT},
                      NullCase{VC_OP_FORMAT_CHANGE, 0, VC_STATUS_NO_FORMAT},
                      NullCase{VC_OP_REPORT, -4, 1}, NullCase{VC_OP_APPLY, -4, 1},
                      NullCase{VC_OP_READ_IN_PEAKS, 2, 1}, NullCase{VC_OP_READ_IN_CLIPS, 2, 1},
                      NullCase{VC_OP_READ_OUT_PEAKS, 2, 1}, NullCase{VC_OP_READ_OUT_CLIPS, 2, 1},
                      NullCase{VC_OP_SET_SWITCHES, 0, 1},
                      NullCase{VC_OP_CHECK_FORMAT, 0, VC_STATUS_NO_FORMAT},
                      NullCase{VC_OP_GET_FLOAT_INFO, 0, 1}, NullCase{VC_OP_HOOK_36, 8, 0},
                      NullCase{VC_OP_ATTACH_OBSERVER, 0, 0},
                      NullCase{VC_OP_REPORT_VIA_OBSERVER, -4, 0}),
    [](const ::testing::TestParamInfo<NullCase>& info) {
        // Test names within a suite must be unique, so an opcode can appear in the table once.
        return "Opcode" + std::to_string(info.param.opcode);
    });

// ---- observer -------------------------------------------------------------

struct EventCase {
    int32_t opcode;
    intptr_t a;
    intptr_t b;
    intptr_t answer;
    // Number, first and second argument of each event. The forwards differ in what they let
    // through: 7 passes both arguments, 13 only the second, 25 only the first and 14 neither.
    std::vector<ObserverEvent> events;
};

class ObserverForwarding : public PreparedEngine,
                           public ::testing::WithParamInterface<EventCase> {};

TEST_P(ObserverForwarding, SendsTheEventAndAnswers) {
    const EventCase& c = GetParam();
    observer.queryAnswer = 31;
    EXPECT_EQ(rig.Dispatch(c.opcode, c.a, c.b), c.answer);
    EXPECT_EQ(observer.events, c.events);
    // With an observer attached, none of these opcodes calls the engine. For opcode 70 this means
    // the address 0x1000 is handed on, not followed.
    EXPECT_THAT(calls(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Opcodes, ObserverForwarding,
    ::testing::Values(EventCase{VC_OP_DETACH_OBSERVER, 0, 0, 0, {{3, 0, 0}, {5, 0, 0}}},
                      EventCase{VC_OP_QUERY_OBSERVER, 0, 0, 31, {{4, 0, 0}}},
                      EventCase{VC_OP_FORWARD_13, 11, 12, 0, {{13, 0, 12}}},
                      EventCase{VC_OP_FORWARD_14, 11, 12, 0, {{14, 0, 0}}},
                      EventCase{VC_OP_FORWARD_7, 11, 12, 0, {{7, 11, 12}}},
                      EventCase{VC_OP_REPORT_VIA_OBSERVER, 0x1000, -2, 0, {{8, 0x1000, -2}}},
                      EventCase{VC_OP_FORWARD_25, 11, 12, 1, {{25, 11, 0}}}),
    [](const ::testing::TestParamInfo<EventCase>& info) {
        return "Opcode" + std::to_string(info.param.opcode);
    });

// Clearing the observer sends it nothing, not even the detach events. From then on the query
// answers 1, the forwards only give their answers, and opcode 70, which would have passed the
// request on, reports parameter 1 into the given set itself.
TEST_F(PreparedEngine, WithoutAnObserverForwardsAreSilentAndOpcode70Reports) {
    EXPECT_EQ(rig.Dispatch(VC_OP_SET_OBSERVER, 0), 1);
    EXPECT_EQ(rig.iface->observer, nullptr);
    EXPECT_EQ(rig.Dispatch(VC_OP_QUERY_OBSERVER), 1);
    EXPECT_EQ(rig.Dispatch(VC_OP_FORWARD_25, 5), 1);
    EXPECT_EQ(rig.Dispatch(VC_OP_DETACH_OBSERVER), 0);
    EXPECT_EQ(rig.Dispatch(VC_OP_START), 0);
    TestOpcodes host;
    rig.engine->values[1] = 0.125f;
    EXPECT_EQ(rig.Dispatch(VC_OP_REPORT_VIA_OBSERVER, host.Interface(), 1), 0);
    EXPECT_EQ(host.Peek(1), 0.125f);
    EXPECT_EQ(host.Interface()->getSelection(host.Interface()), 1);
    EXPECT_THAT(observer.events, IsEmpty());
}

TEST_F(PreparedEngine, AttachingReplacesTheObserverAndAnnouncesTheFormat) {
    rig.engine->config.outRate = 22050;
    rig.Prepare(44100, 1);
    TestObserver next;
    // The factory is a plain function, so the observer it is to return is passed through this
    // variable; left null, it makes the factory answer null.
    test_support::stagedObserver = &next;
    EXPECT_EQ(rig.Dispatch(VC_OP_ATTACH_OBSERVER,
                           reinterpret_cast<intptr_t>(&test_support::MakeStagedObserver)),
              0);
    test_support::stagedObserver = nullptr;
    EXPECT_EQ(test_support::observerFactoryArgument, rig.engine->OwnParameters()->Interface());
    EXPECT_EQ(rig.iface->observer, &next);
    EXPECT_THAT(observer.events, IsEmpty()) << "the replaced observer hears nothing";
    ASSERT_EQ(next.events.size(), 2u);
    EXPECT_EQ(next.events[0],
              (ObserverEvent{VC_EVENT_ATTACHED, reinterpret_cast<intptr_t>(rig.iface), 0}));
    EXPECT_EQ(next.events[1].event, VC_EVENT_FORMAT_INFO);
    EXPECT_EQ(next.formatInfo[0], 22050);
    EXPECT_EQ(next.formatInfo[1], 1);

    // A factory answering null leaves no observer.
    EXPECT_EQ(rig.Dispatch(VC_OP_ATTACH_OBSERVER,
                           reinterpret_cast<intptr_t>(&test_support::MakeStagedObserver)),
              0);
    // This also matters at the end: next is a local and dies before the fixture's rig, so the
    // engine must not hold it when it closes.
    EXPECT_EQ(rig.iface->observer, nullptr);
    EXPECT_EQ(next.events.size(), 2u);
}

// ---- closing --------------------------------------------------------------

TEST(EngineClose, DetachesTheObserverAndDestroysWithoutStopOrRelease) {
    // The count is the module's, not this rig's, so the test compares against where it began.
    const int32_t enginesBefore = module_state::Read().engines;
    TestObserver observer;
    bool destroyed = false;
    {
        EngineRig rig;
        EXPECT_EQ(module_state::Read().engines, enginesBefore + 1);
        ASSERT_EQ(rig.Prepare(44100, 2), 0);
        ASSERT_EQ(rig.Dispatch(VC_OP_START), 0);
        rig.Dispatch(VC_OP_SET_OBSERVER, static_cast<EngineObserver*>(&observer));
        rig.journal.calls.clear();
        // Sent while the engine is prepared and running, so that a Stop or Release call would
        // show. Closing calls neither and only sends the two detach events, with no stopped event.
        EXPECT_EQ(rig.iface->dispatch(rig.iface, VC_OP_CLOSE, 0, 0), 1);
        rig.iface = nullptr;   // gone with the engine
        EXPECT_THAT(rig.journal.calls, IsEmpty());
        destroyed = rig.journal.destroyed;
    }
    EXPECT_TRUE(destroyed);
    EXPECT_THAT(observer.EventNumbers(), ElementsAre(VC_EVENT_DETACH_1, VC_EVENT_DETACH_2));
    EXPECT_EQ(module_state::Read().engines, enginesBefore);
}

}   // namespace
