// The slider's input rules without a window: press, drag and shown values as
// tables over the editor's geometry (a 180 x 28 track, a 10 x 24 knob, so
// 1.7 pixels per step) and an upright one. Builds natively and for win32.
#include "controls/SliderModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kLeftButton = 0x0001;   // the key flags of a plain left press

SliderModel Flat() {
    SliderModel m;
    m.Layout(180, 28, 10, 24);
    return m;
}

SliderModel Upright() {
    SliderModel m;
    m.Layout(30, 120, 30, 10);
    return m;
}

int32_t KnobLeft(int32_t position) {
    return static_cast<int32_t>(static_cast<float>(position) * 1.7f);
}

TEST(SliderModelGeometry, FlatAndUprightTracks) {
    const SliderModel flat = Flat();
    EXPECT_EQ(flat.vertical, 0);
    EXPECT_EQ(flat.travel, 170);
    EXPECT_EQ(flat.knobY, 2);
    const SliderModel upright = Upright();
    EXPECT_EQ(upright.vertical, 1);
    EXPECT_EQ(upright.travel, 110);
    EXPECT_EQ(upright.knobSourceX, 5);   // the knob cut to its middle 19 columns
    EXPECT_EQ(upright.knobX, 5);
    // A knob as long as the track leaves nowhere to go: every press lands on 0.
    SliderModel stuck;
    stuck.Layout(10, 4, 10, 4);
    EXPECT_EQ(stuck.travel, 0);
    EXPECT_EQ(stuck.PositionAt(7), 0);
}

struct PressCase {
    const char* name;
    bool upright;
    float start;   // shown before the press
    int32_t x;
    int32_t y;
    int32_t keyFlags;
    bool control;
    int32_t stepMask;
    bool taken;
    int32_t position;   // after the press
};

class SliderModelPress : public ::testing::TestWithParam<PressCase> {};

TEST_P(SliderModelPress, StepsJumpsOrLeavesThePosition) {
    const PressCase& c = GetParam();
    SliderModel m = c.upright ? Upright() : Flat();
    m.stepMask = c.stepMask;
    m.Show(c.start, nullptr);
    EXPECT_EQ(m.Press(c.x, c.y, c.keyFlags, c.control), c.taken);
    EXPECT_EQ(m.position, c.position);
    EXPECT_EQ(m.dragging, c.taken ? 1 : 0);
    // The knob is drawn where the position puts it.
    const SliderRect knob = m.KnobAt();
    EXPECT_EQ(c.upright ? knob.top : knob.left, c.upright ? m.knobY : m.knobX);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderModelPress,
    ::testing::Values(
        PressCase{"LeftHalfStepsDown", false, 0.37f, KnobLeft(37) + 1, 14, kLeftButton, false, -1,
                  true, 36},
        PressCase{"RightHalfStepsUp", false, 0.37f, KnobLeft(37) + 7, 14, kLeftButton, false, -1,
                  true, 38},
        PressCase{"RightHalfAtTheEndStays", false, 1.0f, KnobLeft(100) + 8, 14, kLeftButton, false,
                  -1, true, 100},
        PressCase{"LeftHalfAtZeroStays", false, 0.0f, 2, 14, kLeftButton, false, -1, true, 0},
        PressCase{"TrackJumpCentresTheKnob", false, 0.0f, 100, 14, kLeftButton, false, -1, true,
                  56},
        PressCase{"NearTheLeftEnd", false, 0.5f, 4, 14, kLeftButton, false, -1, true, 0},
        PressCase{"NearTheRightEnd", false, 0.5f, 177, 14, kLeftButton, false, -1, true, 100},
        PressCase{"CtrlMovesNothing", false, 0.37f, 150, 14, kLeftButton | 0x0008, true, -1, true,
                  37},
        // Without a flag in the step mask a press on the knob jumps instead of stepping.
        PressCase{"MaskedStepJumps", false, 0.37f, KnobLeft(37) + 1, 14, kLeftButton, false, 0x0010,
                  true, 34},
        PressCase{"LeftOfTheWindow", false, 0.37f, -3, 14, kLeftButton, false, -1, false, 37},
        PressCase{"BelowTheWindow", false, 0.37f, 50, 40, kLeftButton, false, -1, false, 37},
        // Upright: position 0 at the bottom; the upper half of the knob steps up.
        PressCase{"UprightTopJumpsToTheEnd", true, 0.5f, 15, 2, kLeftButton, false, -1, true, 100},
        PressCase{"UprightUpperHalfStepsUp", true, 0.5f, 15, 57, kLeftButton, false, -1, true, 51},
        PressCase{"UprightLowerHalfStepsDown", true, 0.5f, 15, 63, kLeftButton, false, -1, true,
                  49}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

TEST(SliderModelDrag, FirstMoveIsSilentLaterMovesNotifyUntilTheRelease) {
    SliderModel m = Flat();
    EXPECT_EQ(m.Drag(120, 14, kLeftButton, true, false),
              SliderModel::Move::Ignored);   // no press yet
    ASSERT_TRUE(m.Press(100, 14, kLeftButton, false));
    EXPECT_EQ(m.Drag(120, 14, kLeftButton, true, false), SliderModel::Move::Silent);
    EXPECT_EQ(m.position, 68);   // (120 - 5) / 1.7 + 0.499
    EXPECT_EQ(m.Drag(120, 14, kLeftButton, true, false),
              SliderModel::Move::Notify);   // even unchanged
    EXPECT_EQ(m.Drag(30, 14, kLeftButton | 0x0008, true, true), SliderModel::Move::Ignored);
    EXPECT_EQ(m.Drag(30, 14, 0, false, false), SliderModel::Move::Ignored);
    EXPECT_EQ(m.position, 68);
    EXPECT_EQ(m.Drag(30, 14, kLeftButton, true, false), SliderModel::Move::Notify);
    EXPECT_FLOAT_EQ(m.Value(), 0.15f);
    EXPECT_EQ(m.knobX, KnobLeft(15));
    EXPECT_TRUE(m.Release());
    EXPECT_FALSE(m.Release());
    EXPECT_EQ(m.Drag(90, 14, kLeftButton, true, false), SliderModel::Move::Ignored);
}

struct ShowCase {
    float value;
    float limited;
    int32_t position;
};

TEST(SliderModelShow, LimitsToTheRangeAndLandsNonFiniteValuesOnAnEnd) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const ShowCase cases[] = {
        {1.7f, 1.0f, 100},    {-3.0f, 0.0f, 0}, {0.374f, 0.374f, 37},
        {0.376f, 0.376f, 38}, {inf, 1.0f, 100}, {-inf, 0.0f, 0},
    };
    for (const ShowCase& c : cases) {
        SliderModel m = Flat();
        m.position = 50;
        EXPECT_FLOAT_EQ(m.Show(c.value, nullptr), c.limited) << c.value;
        EXPECT_EQ(m.position, c.position) << c.value;
    }
    SliderModel m = Flat();
    m.Show(nan, nullptr);
    EXPECT_EQ(m.position, 0);
    bool changed = true;
    m.Show(0.0f, &changed);
    EXPECT_FALSE(changed);
    m.Show(0.01f, &changed);
    EXPECT_TRUE(changed);
}

TEST(SliderModelTable, NearestEntryWinsAndATieGoesUp) {
    SliderModel m = Flat();
    m.stepCount = 4;
    m.Layout(180, 28, 10, 24);
    m.hasTable = 1;
    m.valueTable = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f};
    const struct {
        float value;
        int32_t position;
    } cases[] = {{-1.0f, 0}, {0.4f, 0}, {0.5f, 1}, {2.9f, 2}, {3.0f, 3}, {6.1f, 4}, {99.0f, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(m.NearestPosition(c.value), c.position) << c.value;
    EXPECT_FLOAT_EQ(m.ValueOf(3), 4.0f);
    // A table shorter than the steps is ignored rather than read past its end.
    m.valueTable.resize(3);
    EXPECT_FLOAT_EQ(m.ValueOf(2), 0.5f);
}

}   // namespace
