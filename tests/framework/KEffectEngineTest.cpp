// The frame every effect engine shares: where the engine's values come from,
// what it stores back when it dies, that a throwing effect constructor leaks
// nothing, and the common start of the process entries.
#include "framework/KEffectEngine.h"
#include "framework/KParameterSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Drives a three-value probe engine through the shared frame and checks what the frame calls, in
// which order and with which values. The fixture owns the default set, the frame and the host;
// Make passes the host as the callback data, and the probe's constructor reads its frame and its
// throw flag from there. The probe logs takes, renders and applies, ProbeSet logs writes, and the
// tests compare these logs with tables of cases. The default set reaches the engine through the
// global probeDefaults, so that pointer, the frame and the host are set up before Make is called.
constexpr ParamSpec kProbeParams[3] = {
    {"a", "A", VC_PARAM_NUMBER, 0.0f, 10.0f, 0.1f, "", 0, 1.0f, 0, true},
    {"b", "B", VC_PARAM_NUMBER, 0.0f, 10.0f, 0.1f, "", 1, 2.0f, 0, true},
    {"c", "C", VC_PARAM_NUMBER, 0.0f, 10.0f, 0.1f, "", 2, 3.0f, 0, true},
};
constexpr int32_t kProbeDefaultOrder[3] = {0, 1, 2};
constexpr ParamTable kProbeTable = {"Probe", 3, kProbeParams, kProbeDefaultOrder};

// Counts the live sets and logs the indices written into it.
class ProbeSet : public KParameterSet<ProbeSet, 3> {
public:
    // Shared by all tests and never reset, so a test compares it with a count taken earlier, not
    // with zero.
    static int live;
    ProbeSet() : KParameterSet(kProbeTable) { ++live; }
    // A copy has to be counted too, since its destructor counts it out. The log is not copied:
    // written starts empty in the new set.
    ProbeSet(const ProbeSet& source) : KParameterSet(source) { ++live; }
    ~ProbeSet() override { --live; }
    // Logs before the base class sees the index, so the log shows each attempted write in call
    // order, whatever the base does with it.
    void SetValue(int32_t index, float value) override {
        written.push_back(index);
        KParameterSet::SetValue(index, value);
    }
    std::vector<int32_t> written;
};
int ProbeSet::live = 0;

// The frame takes the default set from a plain function without arguments, so the fixture can only
// hand its set over through a global. Null means there is no default set, and the engine then
// starts from the 1, 2, 3 of kProbeParams.
ProbeSet* probeDefaults = nullptr;
KOpcodes* ProbeDefaults() { return probeDefaults; }

// Neither ascending nor descending, so a frame that simply counted through the indices would fail
// the order checks.
constexpr int32_t kTakeOrder[] = {2, 0, 1};
constexpr int32_t kStoreOrder[] = {2, 1};   // A is not stored back

// Only the traits differ between callers. The plan tests replace the apply plan in their own copy
// of the frame.
EffectFrame FrameWith(uint32_t traits) {
    return {"Probe",         3,     ProbeDefaults, OrderOf(kTakeOrder), OrderOf(kStoreOrder),
            InIndexOrder(3), traits};
}
const EffectFrame kLockedFrame = FrameWith(kFlushesDenormals | kLocksBlocks);

// What the probe's host answers and what its constructor does.
struct ProbeHost {
    int32_t mode = 1;
    bool throwInConstructor = false;
    // Read by the probe's constructor while it initialises its base, so it has to point to a live
    // frame before the engine is made.
    const EffectFrame* frame = &kLockedFrame;

    // The data pointer is the ProbeHost given to Make. Requests other than the mode are answered
    // with 0.
    static int32_t VC_CDECL Request(void* data, EngineInterface*, int32_t request, intptr_t,
                                    intptr_t) {
        return request == VC_REQUEST_MODE ? static_cast<ProbeHost*>(data)->mode : 0;
    }
};

struct RenderCall {
    int32_t count;
    bool adding;
    bool locked;
};

class ProbeEngine : public KEffectEngine<ProbeSet> {
public:
    int32_t Prepare(int32_t*, int32_t* channels, int32_t*, int32_t*) override {
        // The channel counts are the only thing kept. With one input and two outputs the frame has
        // a second output to copy a mono input to.
        inChannels = *channels;
        outChannels = 2;
        return 0;
    }
    int32_t CheckFormat(int32_t, int32_t*, int32_t*, int32_t*, int32_t*) override { return 0; }

    float Taken(int32_t index) const { return values[index]; }
    std::vector<int32_t> takeOrder;
    std::vector<RenderCall> renders;
    bool holds = false;   // Held's answer
    int afterApplies = 0;

protected:
    // The throw comes after the base is complete, so unwinding runs the base destructor but not
    // the probe's own. This is the state in which the own set must be freed and nothing stored
    // back.
    ProbeEngine(HostRequest request, void* data, OpcodesInterface* initialSet)
        : KEffectEngine(*static_cast<ProbeHost*>(data)->frame, request, data, initialSet) {
        if (static_cast<ProbeHost*>(data)->throwInConstructor)
            throw std::runtime_error("effect constructor failed");
    }

private:
    // Logs the index and keeps the value unchanged, so Taken shows exactly what the frame handed
    // over.
    void TakeValue(int32_t index, float value) override {
        takeOrder.push_back(index);
        values[index] = value;
    }
    // Not what the own set holds, so that a store-back from the set shows.
    float ValueInEffect(int32_t index) const override { return values[index] + 0.5f; }
    void AfterApply() override { ++afterApplies; }
    // Gives the same answer for each index. Which values are really held back is therefore decided
    // by the plan: with holds true, A and B are still taken because their step lacks kMayBeHeld.
    bool Held(int32_t) const override { return holds; }
    void RenderBlock(const AudioBlock&, int32_t count, bool adding) override {
        bool heldHere = false;
        // The lock is tried from a second thread, because the thread that already holds a mutex
        // cannot test it: that is undefined for a plain mutex and succeeds for a recursive one.
        // The join comes before heldHere is read, so the two threads do not race on it.
        std::thread([&] {
            heldHere = !lock.try_lock();
            if (!heldHere)
                lock.unlock();
        }).join();
        renders.push_back({count, adding, heldHere});
    }

    // Lies outside the 0 to 10 range of the parameters and matches no value used by the tests, so
    // an index that was never taken can be recognised.
    float values[3] = {-1.0f, -1.0f, -1.0f};
};

using Probe = WholeEngine<ProbeEngine>;

class EffectFrameTest : public ::testing::Test {
protected:
    EffectFrameTest() {
        // 4, 5, 6 differ from the set's built-in 1, 2, 3, so a test can tell which of the two an
        // engine started from.
        defaults.SetValue(0, 4.0f);
        defaults.SetValue(1, 5.0f);
        defaults.SetValue(2, 6.0f);
        // The three writes above were logged as well. Without this the store test would find 0, 1,
        // 2 ahead of the engine's own writes.
        defaults.written.clear();
        probeDefaults = &defaults;
        // Points to the fixture's copy, so a test can change traits or plan without touching
        // kLockedFrame.
        host.frame = &frame;
    }
    // The global must not outlive the set it points to. Engines held by a test body are gone by
    // now, so their store-back still found the set alive.
    ~EffectFrameTest() override { probeDefaults = nullptr; }

    std::unique_ptr<Probe> Make(OpcodesInterface* handed = nullptr) {
        return std::make_unique<Probe>(ProbeHost::Request, &host, handed);
    }

    ProbeSet defaults;
    EffectFrame frame = kLockedFrame;
    ProbeHost host;
};

TEST_F(EffectFrameTest, TheHandedSetWinsOverTheDefaultSet) {
    ProbeSet handed;
    handed.SetValue(0, 7.0f);
    handed.SetValue(1, 8.0f);
    handed.SetValue(2, 9.0f);
    // The default set is available here too, so 7, 8, 9 in this engine proves precedence and not
    // just a lack of alternatives.
    auto fromHanded = Make(handed.Interface());
    auto fromDefaults = Make();
    probeDefaults = nullptr;
    auto fromFactory = Make();
    for (int32_t index = 0; index < 3; ++index) {
        EXPECT_EQ(fromHanded->Taken(index), 7.0f + index);
        EXPECT_EQ(fromDefaults->Taken(index), 4.0f + index);
        EXPECT_EQ(fromFactory->Taken(index), 1.0f + index) << "the set's own defaults";
        EXPECT_EQ(static_cast<ProbeSet*>(fromHanded->OwnParameters())->Peek(index), 7.0f + index);
    }
}

TEST_F(EffectFrameTest, CopiedValuesAreTakenInTheTakeOrderAndNonFiniteOnesSkipped) {
    ProbeSet handed;
    // The skipped values do not fall back to the default set either: index 0 stays at -1, not at
    // the default 4.
    handed.SetValue(0, std::numeric_limits<float>::quiet_NaN());
    handed.SetValue(1, std::numeric_limits<float>::infinity());
    handed.SetValue(2, 9.0f);
    auto engine = Make(handed.Interface());
    EXPECT_EQ(engine->takeOrder, std::vector<int32_t>{2});
    EXPECT_EQ(engine->Taken(0), -1.0f) << "the engine's own initial value stays";
    // The new engine is built before the assignment destroys the old one, so the old engine's
    // store-back cannot influence what the new one copies.
    engine = Make();
    EXPECT_EQ(engine->takeOrder, (std::vector<int32_t>{2, 0, 1}));
}

// C is mirrored as in effect and may be held; A and B are taken together.
constexpr ApplyStep kPlanSteps[] = {{2, -1, kMirrorInEffect | kMayBeHeld}, {0, 1, kTakenTogether}};

struct PlanCase {
    // Becomes part of the test name, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    int32_t selection;
    bool holds;
    float valueOfA;
    std::vector<int32_t> taken;
    std::vector<float> mirrored;   // the own set's A, B, C after the apply
    int32_t stillMarked;           // in the host's set
};

// Lets a failure report show the case's name; otherwise googletest prints the raw bytes of the
// struct.
void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class EffectFramePlan : public EffectFrameTest, public ::testing::WithParamInterface<PlanCase> {};

// The host's set holds A 7 (or the case's), B 8, C 9, all marked; the engine
// the defaults 4, 5, 6 (in effect 4.5, 5.5, 6.5).
TEST_P(EffectFramePlan, TakesWhatThePlanSaysWhetherTheSelectionNamesOneIndexOrAll) {
    const PlanCase& c = GetParam();
    // With this trait AfterApply is expected once per apply, even when nothing was taken, as in
    // NoStepForTheIndex.
    frame.traits |= kSettlesAfterApply;
    frame.applyPlan = PlanOf(kPlanSteps);
    auto engine = Make();
    // Make has already logged 2, 0, 1 for the starting values; only the takes of the apply should
    // remain.
    engine->takeOrder.clear();
    engine->holds = c.holds;
    ProbeSet set;
    set.SetValue(0, c.valueOfA);
    set.SetValue(1, 8.0f);
    set.SetValue(2, 9.0f);
    set.SetSelection(c.selection);
    engine->ApplyParameters(set.Interface());
    EXPECT_EQ(engine->takeOrder, c.taken);
    auto* own = static_cast<ProbeSet*>(engine->OwnParameters());
    EXPECT_EQ((std::vector<float>{own->Peek(0), own->Peek(1), own->Peek(2)}), c.mirrored);
    // Each value read from the host's set loses its mark. A NaN counts as read although it is
    // ignored: in NotFiniteIsIgnored A and B are both read, so of three marks only C's is left.
    EXPECT_EQ(set.ChangedCount(), c.stillMarked);
    EXPECT_EQ(engine->afterApplies, 1);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// In All the steps run in plan order: C first, then A and B, giving 2, 0, 1. C is mirrored as 9 +
// 0.5 = 9.5, while A and B are mirrored as handed over. Selecting only B still starts the pair
// with A, giving 0, 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, EffectFramePlan,
    ::testing::Values(
        PlanCase{"All", VC_SELECT_ALL, false, 7.0f, {2, 0, 1}, {7.0f, 8.0f, 9.5f}, 0},
        PlanCase{"AloneTakesItsPartner", 0, false, 7.0f, {0, 1}, {7.0f, 8.0f, 6.0f}, 1},
        PlanCase{"PartnerAloneTakesBoth", 1, false, 7.0f, {0, 1}, {7.0f, 8.0f, 6.0f}, 1},
        PlanCase{"AloneMirroredInEffect", 2, false, 7.0f, {2}, {4.0f, 5.0f, 9.5f}, 2},
        PlanCase{"HeldIsLeftUnread", 2, true, 7.0f, {}, {4.0f, 5.0f, 6.0f}, 3},
        PlanCase{"HeldInAll", VC_SELECT_ALL, true, 7.0f, {0, 1}, {7.0f, 8.0f, 6.0f}, 1},
        PlanCase{"NotFiniteIsIgnored", 0, false, kNaN, {1}, {4.0f, 8.0f, 6.0f}, 1},
        PlanCase{"NoStepForTheIndex", 5, false, 7.0f, {}, {4.0f, 5.0f, 6.0f}, 3}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

struct StoreCase {
    int32_t hostMode;
    bool stores;
};

class EffectFrameStore : public EffectFrameTest, public ::testing::WithParamInterface<StoreCase> {};

TEST_P(EffectFrameStore, ClosedEngineStoresItsSettingsInEffectUnlessHostMode2) {
    host.mode = GetParam().hostMode;
    // The engine is destroyed at once, so anything written to the default set comes from its
    // closing.
    Make().reset();
    if (!GetParam().stores) {
        EXPECT_TRUE(defaults.written.empty());
        EXPECT_EQ(defaults.Peek(2), 6.0f);
        return;
    }
    // The engine's values (the copies plus 0.5), read while the engine is whole.
    EXPECT_EQ(defaults.written, (std::vector<int32_t>{2, 1}));
    // The copy was 6 and the value in effect is 6 + 0.5. A plain 6 would mean the own set had been
    // stored instead.
    EXPECT_EQ(defaults.Peek(2), 6.5f);
    EXPECT_EQ(defaults.Peek(1), 5.5f);
    EXPECT_EQ(defaults.Peek(0), 4.0f) << "not in the store order";
}

INSTANTIATE_TEST_SUITE_P(HostModes, EffectFrameStore,
                         ::testing::Values(StoreCase{1, true}, StoreCase{0, true},
                                           StoreCase{2, false}));

TEST_F(EffectFrameTest, AThrowingEffectConstructorFreesTheOwnSetAndStoresNothing) {
    // The fixture's default set is alive as well, so the count is not zero here.
    const int liveBefore = ProbeSet::live;
    host.throwInConstructor = true;
    EXPECT_THROW(Make(), std::runtime_error);
    EXPECT_EQ(ProbeSet::live, liveBefore);
    EXPECT_TRUE(defaults.written.empty());
}

struct BlockCase {
    const char* name;
    uint32_t traits;
    bool effectOff;
    int32_t inChannels;
    int32_t sampleCount;
    // The sample count the entry returns; it is 0 for a negative count and stays the full count
    // when the effect is off.
    int32_t answer;
    bool rendered;
    bool locked;
    bool monoCopied;
};

class EffectFrameBlock : public EffectFrameTest, public ::testing::WithParamInterface<BlockCase> {};

TEST_P(EffectFrameBlock, RunsTheCommonStartOfBothProcessEntries) {
    const BlockCase& c = GetParam();
    frame = FrameWith(c.traits);
    // Each entry gets a fresh engine, so renders holds at most the one block under test.
    for (bool adding : {false, true}) {
        auto engine = Make();
        int32_t rate = 44100, channels = c.inChannels, third = 0, bits = 16;
        engine->Prepare(&rate, &channels, &third, &bits);
        // A first word of 1 turns the effect off. The array's address travels as an integer
        // argument.
        int32_t words[2] = {c.effectOff ? 1 : 0, 0};
        engine->Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words), 0);
        // The outputs start at zero, so a copied 0.25 looks the same whether the entry adds or
        // replaces.
        std::vector<float> in(8, 0.25f), out0(8, 0.0f), out1(8, 0.0f);
        float* ins[2] = {in.data(), in.data()};
        float* outs[2] = {out0.data(), out1.data()};
        AudioBlock block{};
        block.inputs = ins;
        block.outputs = outs;
        block.sampleCount = c.sampleCount;
        const int32_t answer = adding ? engine->ProcessAdding(&block) : engine->Process(&block, 0);
        EXPECT_EQ(answer, c.answer);
        // Has to stop the test on failure, since renders[0] is read next.
        ASSERT_EQ(engine->renders.size(), c.rendered ? 1u : 0u);
        if (c.rendered) {
            // For a count of -5 the block is still rendered, but with a count of 0.
            EXPECT_EQ(engine->renders[0].count, c.answer);
            EXPECT_EQ(engine->renders[0].adding, adding);
            EXPECT_EQ(engine->renders[0].locked, c.locked);
        }
        EXPECT_EQ(out1[0], c.monoCopied ? 0.25f : 0.0f);
        EXPECT_EQ(out0[0], 0.0f) << "only the second output gets the copy";
        EXPECT_EQ(engine->Process(nullptr, 0), 0);
        EXPECT_EQ(engine->ProcessAdding(nullptr), 0);
    }
}

// The last three cases have the effect off and differ in trait and channels: the copy needs both
// kMonoReachesBothOutputs and a single input channel.
INSTANTIATE_TEST_SUITE_P(
    Traits, EffectFrameBlock,
    ::testing::Values(
        BlockCase{"LockedOn", kLocksBlocks, false, 1, 8, 8, true, true, false},
        BlockCase{"UnlockedOn", kFlushesDenormals, false, 1, 8, 8, true, false, false},
        BlockCase{"NegativeCount", kLocksBlocks, false, 2, -5, 0, true, true, false},
        BlockCase{"OffTouchesNothing", kLocksBlocks, true, 1, 8, 8, false, false, false},
        BlockCase{"OffMonoReachesBoth", kMonoReachesBothOutputs, true, 1, 8, 8, false, false, true},
        BlockCase{"OffStereoCopiesNothing", kMonoReachesBothOutputs, true, 2, 8, 8, false, false,
                  false}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return std::string(info.param.name); });

}   // namespace
