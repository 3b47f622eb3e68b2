#include "effects/chorus/ChorusOpcodes.h"
#include "host/EffectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The table's positions are those of the i686 module, whose values begin at
// byte 152; the native build has a wider base.
const int32_t kFirstValueByte = static_cast<int32_t>(sizeof(KOpcodes));

struct Row {
    int32_t index;
    const char* shortId;
    const char* name;
    float minimum, maximum, step;
    const char* unit;
    int32_t position;
    int32_t flags;
    float initial;
};

class ChorusOpcodesRow : public ::testing::TestWithParam<Row> {};

TEST_P(ChorusOpcodesRow, DescribesTheParameter) {
    const Row& r = GetParam();
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->GetShortId(r.index), r.shortId);
    EXPECT_STREQ(set->GetName(r.index), r.name);
    EXPECT_TRUE(set->IsUserParameter(r.index));
    ParamInfo info{};
    info.untouched = 77;
    set->GetInfo(r.index, &info);
    EXPECT_EQ(info.kind, VC_PARAM_NUMBER);
    EXPECT_EQ(info.minimum, r.minimum);
    EXPECT_EQ(info.maximum, r.maximum);
    EXPECT_EQ(info.step, r.step);
    EXPECT_STREQ(info.unit, r.unit);
    EXPECT_EQ(info.valuePosition, r.position - 152 + kFirstValueByte);
    EXPECT_EQ(info.untouched, 77);
    EXPECT_EQ(info.flags, r.flags);
    float stored = 0.0f;
    std::memcpy(&stored, reinterpret_cast<const char*>(set.get()) + info.valuePosition, sizeof stored);
    EXPECT_EQ(stored, r.initial);
    EXPECT_EQ(set->GetValue(r.index), r.initial);
}

INSTANTIATE_TEST_SUITE_P(Table, ChorusOpcodesRow, ::testing::Values(
    Row{0, "Dly", "Delay", 0.1f, 60.0f, 0.1f, "ms", 152, 0, 3.0f},
    Row{1, "frq", "Frequency", 0.01f, 25.0f, 0.01f, "Hz ", 164, 1, 0.2f},
    Row{2, "wdth", "Width", 0.0f, 1.0f, 0.01f, "%", 180, 1, 1.0f},
    Row{3, "Fdb", "Feedback", 0.0f, 1.0f, 0.01f, "%", 156, 1, 0.75f},
    Row{4, "Fbal", "Fb Balance", 0.0f, 1.0f, 0.01f, "%", 160, 1, 0.75f},
    Row{5, "gl1", "Glimmer", 0.0f, 1.0f, 0.01f, "%", 168, 1, 0.33f},
    Row{6, "gl2", "Glimmer 2", 0.0f, 1.0f, 0.01f, "%", 172, 1, 0.5f},
    Row{7, "spr", "Stereo Spread", 0.0f, 1.0f, 0.01f, "%", 188, 1, 1.0f},
    Row{8, "mix", "Mix", 0.0f, 1.0f, 0.01f, "%", 176, 1, 1.0f},
    Row{9, "out", "Output Lev", -48.0f, 0.0f, 0.5f, "dB", 184, 0, -6.0f}),
    [](const auto& info) { return "Index" + std::to_string(info.param.index); });

TEST(ChorusOpcodes, NewSetIsNamedAndMarked) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    OpcodesInterface* i = set->Interface();
    EXPECT_EQ(std::string(i->name), "Chorus");
    EXPECT_EQ(i->parameterCount, 10);
    EXPECT_EQ(i->changedCount, 10);
}

TEST(ChorusOpcodes, OutsideIndicesAreIgnoredAndValuesAreNotClamped) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    for (int32_t index : {-1, 10}) {
        set->SetValue(index, 5.0f);
        EXPECT_EQ(set->GetValue(index), 0.0f);
        EXPECT_EQ(set->GetName(index), nullptr);
        EXPECT_EQ(set->GetShortId(index), nullptr);
        EXPECT_FALSE(set->IsUserParameter(index));
        ParamInfo info{};
        info.kind = 42;
        set->GetInfo(index, &info);
        EXPECT_EQ(info.kind, 42);
    }
    set->SetValue(0, 500.0f);
    EXPECT_EQ(set->GetValue(0), 500.0f);
}

TEST(ChorusOpcodes, CloneHoldsTheSameValues) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    set->SetValue(7, 0.25f);
    std::unique_ptr<KOpcodes> copy(KOpcodes::FromInterface(set->Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->Interface()->name), "Chorus");
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(copy->GetValue(i), set->GetValue(i)) << i;
}

}  // namespace
