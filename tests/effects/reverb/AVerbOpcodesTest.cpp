#include "effects/reverb/AVerbOpcodes.h"
#include "host/EffectRegistry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The table's positions are those of the i686 module, whose values begin at byte 152.
const int32_t kFirstValueByte = static_cast<int32_t>(sizeof(KOpcodes));

struct Row {
    int32_t index;
    const char* shortId;
    const char* name;
    float minimum, maximum, step;
    const char* unit;
    int32_t position;
    float initial;
};

class AVerbOpcodesRow : public ::testing::TestWithParam<Row> {};

TEST_P(AVerbOpcodesRow, DescribesTheParameter) {
    const Row& r = GetParam();
    std::unique_ptr<KOpcodes> set(NewReverbParameters());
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
    EXPECT_EQ(info.flags, 1);
    float stored = 0.0f;
    std::memcpy(&stored, reinterpret_cast<const char*>(set.get()) + info.valuePosition, sizeof stored);
    EXPECT_EQ(stored, r.initial);
    char text[8] = "#######";
    set->GetValueText(r.index, text, 8);
    EXPECT_STREQ(text, "#######");   // the editor prints the number
}

INSTANTIATE_TEST_SUITE_P(Table, AVerbOpcodesRow, ::testing::Values(
    Row{0, "width", "Size", 0.0f, 250.0f, 0.5f, "ms", 152, 50.0f},
    Row{1, "spread", "Width", 0.0f, 0.98f, 0.01f, "amount", 156, 0.33f},
    Row{2, "feed", "Time", 0.0f, 1.0f, 0.01f, "amount", 160, 0.85f},
    Row{3, "fwidth", "ER Start", 0.0f, 250.0f, 0.5f, "millisec", 164, 25.0f},
    Row{4, "fspread", "ER Width", 0.0f, 0.98f, 0.01f, "amount", 168, 0.6f},
    Row{5, "gain", "ER Gain", -40.0f, 0.0f, 0.5f, "ER/Direc", 172, -20.0f},
    Row{6, "gaind", "ER Decay", 0.0f, 1.0f, 0.01f, "amount", 176, 0.9f},
    Row{7, "ear", "ER Outp", -40.0f, 0.0f, 0.5f, "dB", 180, -20.0f},
    Row{8, "out", "Out Level", -40.0f, 0.0f, 0.5f, "dB", 184, -20.0f}),
    [](const auto& info) { return "Index" + std::to_string(info.param.index); });

TEST(AVerbOpcodes, OutsideIndicesAreIgnoredAndCloneCopies) {
    std::unique_ptr<KOpcodes> set(NewReverbParameters());
    EXPECT_EQ(std::string(set->Interface()->name), "Reverb");
    EXPECT_EQ(set->Interface()->changedCount, 9);
    for (int32_t index : {-1, 9}) {
        set->SetValue(index, 3.0f);
        EXPECT_EQ(set->GetValue(index), 0.0f);
        EXPECT_EQ(set->GetName(index), nullptr);
        EXPECT_EQ(set->GetShortId(index), nullptr);
        EXPECT_FALSE(set->IsUserParameter(index));
    }
    set->SetValue(1, 7.0f);   // not clamped
    std::unique_ptr<KOpcodes> copy(KOpcodes::FromInterface(set->Clone()));
    EXPECT_EQ(std::string(copy->Interface()->name), "Reverb");
    EXPECT_EQ(copy->GetValue(1), 7.0f);
}

}  // namespace
