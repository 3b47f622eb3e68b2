/*
 * Checks the reverb's parameter set from the outside. Each table row fixes the strings and numbers
 * reported for one index, and a further test covers indices outside the table and cloning. Both
 * tests build their set through NewReverbParameters and own it through a unique_ptr.
 */
#include "effects/reverb/AVerbOpcodes.h"
#include "effects/EffectRegistry.h"
#include "tests/effects/ParameterRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using parameter_rows::Row;

class AVerbOpcodesRow : public ::testing::TestWithParam<Row> {};

TEST_P(AVerbOpcodesRow, DescribesTheParameter) {
    const Row& r = GetParam();
    std::unique_ptr<KOpcodes> set(NewReverbParameters());
    ASSERT_NE(set, nullptr);
    parameter_rows::ExpectRow(*set, r);
    // Seven marks and the terminator fill the buffer, so a text written here, even an empty one,
    // would show.
    char text[8] = "#######";
    set->GetValueText(r.index, text, 8);
    EXPECT_STREQ(text, "#######");   // the editor prints the number
}

INSTANTIATE_TEST_SUITE_P(
    Table, AVerbOpcodesRow,
    ::testing::Values(Row{0, "width", "Size", 2, 0.0f, 250.0f, 0.5f, "ms", 152, 1, 50.0f},
                      Row{1, "spread", "Width", 2, 0.0f, 0.98f, 0.01f, "amount", 156, 1, 0.33f},
                      Row{2, "feed", "Time", 2, 0.0f, 1.0f, 0.01f, "amount", 160, 1, 0.85f},
                      Row{3, "fwidth", "ER Start", 2, 0.0f, 250.0f, 0.5f, "millisec", 164, 1,
                          25.0f},
                      Row{4, "fspread", "ER Width", 2, 0.0f, 0.98f, 0.01f, "amount", 168, 1, 0.6f},
                      Row{5, "gain", "ER Gain", 2, -40.0f, 0.0f, 0.5f, "ER/Direc", 172, 1, -20.0f},
                      Row{6, "gaind", "ER Decay", 2, 0.0f, 1.0f, 0.01f, "amount", 176, 1, 0.9f},
                      Row{7, "ear", "ER Outp", 2, -40.0f, 0.0f, 0.5f, "dB", 180, 1, -20.0f},
                      Row{8, "out", "Out Level", 2, -40.0f, 0.0f, 0.5f, "dB", 184, 1, -20.0f}),
    [](const auto& info) { return "Index" + std::to_string(info.param.index); });

TEST(AVerbOpcodes, OutsideIndicesAreIgnoredAndCloneCopies) {
    std::unique_ptr<KOpcodes> set(NewReverbParameters());
    EXPECT_EQ(std::string(set->Interface()->name), "Reverb");
    EXPECT_EQ(set->Interface()->changedCount, 9);
    parameter_rows::ExpectOutsideIndicesIgnored(*set, 9);
    // 7.0 lies beyond the 0.98 in the table's row for Width, so a copy that clamped or fell back
    // to the default of 0.33 would be seen.
    set->SetValue(1, 7.0f);   // not clamped
    // Clone hands out an interface, which FromInterface turns back into the object that the
    // unique_ptr then owns.
    std::unique_ptr<KOpcodes> copy(KOpcodes::FromInterface(set->Clone()));
    EXPECT_EQ(std::string(copy->Interface()->name), "Reverb");
    EXPECT_EQ(copy->GetValue(1), 7.0f);
}

}   // namespace
