// An apply whose selection names one index: the engine asks the set about
// that index only (a changed control in a plug-in wrapper costs its own
// parameter, not a walk over all), and still asks it: a set that refuses the
// index has nothing read. Every effect, every index.
#include "tests/effects/HostedEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using hosted::Engine;
using ::testing::Each;

struct LoneCase {
    const char* name;
    NewEngineFn make;
    NewParametersFn makeSet;
    int32_t channels;
};

const LoneCase kCases[] = {
    {"Leveler", NewLevelerEngine, NewLevelerParameters, 2},
    {"LevelerMulti", NewLevelerMultiEngine, NewLevelerMultiParameters, 2},
    {"Reverb", NewReverbEngine, NewReverbParameters, 2},
    {"AutoPanner", NewAutoPannerEngine, NewAutoPannerParameters, 2},
    {"Chorus", NewChorusEngine, NewChorusParameters, 2},
    {"Echo", NewEchoEngine, NewEchoParameters, 2},
    {"StereoExpander", NewStereoExpanderEngine, NewStereoExpanderParameters, 2},
};

// The indices admitsRead was asked about, and whether it refuses every index.
std::vector<int32_t> asked;
bool refusing = false;

int32_t VC_CDECL RecordingAdmitsRead(OpcodesInterface* self, int32_t index) {
    asked.push_back(index);
    return refusing ? 0 : KOpcodes::FromInterface(self)->AdmitsRead(index) ? 1 : 0;
}

// Calls to the host's own reading and selection entries, by entry.
int32_t calledGetValue = 0, calledGetSelection = 0, calledSetSelection = 0;

float VC_CDECL CountingGetValue(OpcodesInterface* self, int32_t index) {
    ++calledGetValue;
    return KOpcodes::FromInterface(self)->GetValue(index);
}
int32_t VC_CDECL CountingGetSelection(OpcodesInterface* self) {
    ++calledGetSelection;
    return KOpcodes::FromInterface(self)->Selection();
}
void VC_CDECL CountingSetSelection(OpcodesInterface* self, int32_t value) {
    ++calledSetSelection;
    KOpcodes::FromInterface(self)->SetSelection(value);
}

class LoneSelectionApply : public ::testing::TestWithParam<LoneCase> {
protected:
    void SetUp() override {
        asked.clear();
        refusing = false;
        set = GetParam().makeSet();
        ASSERT_NE(set, nullptr);
        recording = *set->Interface();   // the same set behind a copy of its entries
        recording.admitsRead = RecordingAdmitsRead;
    }
    void TearDown() override { set->Destroy(); }

    // Every index marked as changed, with the value it holds.
    void MarkAll() {
        for (int32_t k = 0; k < set->ParameterCount(); ++k)
            set->SetValue(k, set->GetValue(k));
    }

    KOpcodes* set = nullptr;
    OpcodesInterface recording{};
};

TEST_P(LoneSelectionApply, AsksTheNamedIndexAloneAndReadsNothingTheSetRefuses) {
    Engine engine(GetParam().make);
    ASSERT_NE(engine.Interface(), nullptr);
    AudioFormat format{44100, GetParam().channels, 0, 16};
    ASSERT_EQ(engine.Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)), 0);
    const int32_t count = set->ParameterCount();
    for (int32_t k = 0; k < count; ++k) {
        MarkAll();
        asked.clear();
        engine.Interface()->apply(engine.Interface(), &recording, k);
        EXPECT_THAT(asked, Each(k)) << "index " << k;

        MarkAll();
        asked.clear();
        refusing = true;
        engine.Interface()->apply(engine.Interface(), &recording, k);
        refusing = false;
        EXPECT_EQ(set->Interface()->changedCount, count) << "index " << k << ": refused, yet read";
        EXPECT_THAT(asked, Each(k)) << "index " << k;
    }
}

// A set of ours in which the host put functions of its own: the apply goes
// through them, each one alone in the table, as through any host's set.
TEST_P(LoneSelectionApply, CallsTheEntriesAHostPutIntoASetOfOurs) {
    Engine engine(GetParam().make);
    ASSERT_NE(engine.Interface(), nullptr);
    AudioFormat format{44100, GetParam().channels, 0, 16};
    ASSERT_EQ(engine.Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)), 0);
    OpcodesInterface* own = set->Interface();
    const OpcodesInterface entries = *own;
    struct Replaced {
        int32_t* calls;
        void (*put)(OpcodesInterface&);
    };
    const Replaced kReplaced[] = {
        {&calledGetValue, [](OpcodesInterface& i) { i.getValue = CountingGetValue; }},
        {&calledGetSelection, [](OpcodesInterface& i) { i.getSelection = CountingGetSelection; }},
        {&calledSetSelection, [](OpcodesInterface& i) { i.setSelection = CountingSetSelection; }},
    };
    for (const Replaced& r : kReplaced) {
        r.put(*own);
        *r.calls = 0;
        set->SetValue(0, set->GetValue(0));
        engine.Interface()->apply(engine.Interface(), own, 0);
        *own = entries;
        EXPECT_GT(*r.calls, 0) << "entry " << (&r - kReplaced);
        EXPECT_EQ(set->Selection(), VC_SELECT_CHANGED);
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, LoneSelectionApply, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LoneCase>& info) {
                             return info.param.name;
                         });

}   // namespace
