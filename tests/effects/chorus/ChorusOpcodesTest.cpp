/*
 * Checks the Chorus parameter set by itself, without an engine: the descriptions row by row, the
 * state of a new set, its treatment of outside indices and out-of-range values, and cloning. Each
 * test builds its own set through NewChorusParameters(), so a value set in one test does not reach
 * another.
 */
#include "effects/chorus/ChorusOpcodes.h"
#include "effects/EffectRegistry.h"
#include "tests/effects/ParameterRows.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using parameter_rows::Row;

class ChorusOpcodesRow : public ::testing::TestWithParam<Row> {};

TEST_P(ChorusOpcodesRow, DescribesTheParameter) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    ASSERT_NE(set, nullptr);
    parameter_rows::ExpectRow(*set, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChorusOpcodesRow,
    ::testing::Values(Row{0, "Dly", "Delay", 2, 0.1f, 60.0f, 0.1f, "ms", 152, 0, 3.0f},
                      Row{1, "frq", "Frequency", 2, 0.01f, 25.0f, 0.01f, "Hz ", 164, 1, 0.2f},
                      Row{2, "wdth", "Width", 2, 0.0f, 1.0f, 0.01f, "%", 180, 1, 1.0f},
                      Row{3, "Fdb", "Feedback", 2, 0.0f, 1.0f, 0.01f, "%", 156, 1, 0.75f},
                      Row{4, "Fbal", "Fb Balance", 2, 0.0f, 1.0f, 0.01f, "%", 160, 1, 0.75f},
                      Row{5, "gl1", "Glimmer", 2, 0.0f, 1.0f, 0.01f, "%", 168, 1, 0.33f},
                      Row{6, "gl2", "Glimmer 2", 2, 0.0f, 1.0f, 0.01f, "%", 172, 1, 0.5f},
                      Row{7, "spr", "Stereo Spread", 2, 0.0f, 1.0f, 0.01f, "%", 188, 1, 1.0f},
                      Row{8, "mix", "Mix", 2, 0.0f, 1.0f, 0.01f, "%", 176, 1, 1.0f},
                      Row{9, "out", "Output Lev", 2, -48.0f, 0.0f, 0.5f, "dB", 184, 0, -6.0f}),
    [](const auto& info) { return "Index" + std::to_string(info.param.index); });

TEST(ChorusOpcodes, NewSetIsNamedAndMarked) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    OpcodesInterface* i = set->Interface();
    EXPECT_EQ(std::string(i->name), "Chorus");
    EXPECT_EQ(i->parameterCount, 10);
    // A new set counts all ten parameters as changed, though no value has been set yet.
    EXPECT_EQ(i->changedCount, 10);
}

TEST(ChorusOpcodes, OutsideIndicesAreIgnoredAndValuesAreNotClamped) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    parameter_rows::ExpectOutsideIndicesIgnored(*set, 10);
    // Parameter 0 is described with a range of 0.1 to 60, yet 500 is stored as it is; a limit has
    // to be applied where the value is used.
    set->SetValue(0, 500.0f);
    EXPECT_EQ(set->GetValue(0), 500.0f);
}

TEST(ChorusOpcodes, CloneHoldsTheSameValues) {
    std::unique_ptr<KOpcodes> set(NewChorusParameters());
    // Moves one value away from its start, so that a clone made of fresh defaults would not match.
    set->SetValue(7, 0.25f);
    // Clone() returns an interface; FromInterface() leads back to the object, which the unique_ptr
    // then deletes.
    std::unique_ptr<KOpcodes> copy(KOpcodes::FromInterface(set->Clone()));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::string(copy->Interface()->name), "Chorus");
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(copy->GetValue(i), set->GetValue(i)) << i;
}

}   // namespace
