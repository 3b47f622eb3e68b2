// The slider through its window: presses, drags and the value it shows, with
// a recording parent window and pictures made in the test.
#include "controls/WSlider.h"
#include "tests/controls/support/ControlHarness.h"
#include "tools/host/platform/WindowPixels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kSliderId = 3007;
constexpr int32_t kKnobWidth = 10;
constexpr int32_t kKnobHeight = 24;
constexpr COLORREF kTrackColour = RGB(0, 0, 200);
constexpr COLORREF kKnobColour = RGB(250, 250, 0);
// The size of this rectangle becomes the slider's size. With a knob 10 wide it leaves 180 - 10 =
// 170 pixels of travel, and 28 - 24 = 4 spare rows above and below the knob.
constexpr RECT kSource = {168, 2, 348, 30};   // 180 x 28, as in the editor's rows

struct Command {
    WPARAM wParam;
    LPARAM lParam;
    // A copy, because lParam points at the slider's own notification, whose contents change with
    // later moves.
    WSlider::Notification notification;
};

std::vector<Command> commands;

LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        Command c{wParam, lParam, {}};
        // The pointer is followed for this id alone: right and disabled presses carry the slider's
        // id in lParam, which is no address to read from.
        if (wParam == static_cast<WPARAM>(kSliderId))
            c.notification = *reinterpret_cast<const WSlider::Notification*>(lParam);
        commands.push_back(c);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

using control_harness::FilledBitmap;

LPARAM At(int32_t x, int32_t y) { return MAKELPARAM(x, y); }

// Knob left edge at a position: truncate(position * 170 / 100).
int32_t KnobLeft(int32_t position) {
    // Position 37 gives 62.9, so 62; position 100 gives 170, the last left edge, where the knob
    // ends at column 179.
    return static_cast<int32_t>(static_cast<float>(position) * 1.7f);
}

// Pixels of a window's client area read back from its DC.
std::vector<COLORREF> ReadBack(HWND window, int32_t w, int32_t h) {
    const std::vector<uint32_t> read = ReadWindowPixels(window, w, h);
    std::vector<COLORREF> pixels(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        pixels[i] = ColorOfPixel(read[i]);
    return pixels;
}

class SliderTest : public ::testing::Test {
protected:
    // One visible parent for the suite: mapping and unmapping a window costs Wine
    // a round trip to the X server each time.
    static void SetUpTestSuite() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "SliderTestParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "SliderTestParent", "slider", WS_POPUP | WS_VISIBLE, 10, 10,
                                 400, 60, nullptr, nullptr, wc.hInstance, nullptr);
    }
    static void TearDownTestSuite() {
        // A class cannot be unregistered while a window of it exists, so the window goes first.
        DestroyWindow(parent);
        parent = nullptr;
        UnregisterClassA("SliderTestParent", GetModuleHandleA(nullptr));
    }
    void SetUp() override {
        ASSERT_NE(parent, nullptr);
        background = FilledBitmap(349, 33, kTrackColour);
        knob = FilledBitmap(kKnobWidth, kKnobHeight, kKnobColour);
        slider = new WSlider(control_harness::TestModule(), parent, kSliderId, nullptr, 20, 3,
                             background, knob, &kSource);
        // Runs after the slider is built, so anything sent during construction or left by the
        // previous test is not counted.
        commands.clear();
    }
    void TearDown() override {
        delete slider;
        DeleteObject(background);
        DeleteObject(knob);
    }
    void Send(UINT message, WPARAM wParam, LPARAM lParam) {
        SendMessageA(slider->Window(), message, wParam, lParam);
    }
    void PressAndRelease(int32_t x, WPARAM flags = MK_LBUTTON) {
        Send(WM_LBUTTONDOWN, flags, At(x, 14));
        Send(WM_LBUTTONUP, 0, At(x, 14));
    }
    static HWND parent;
    HBITMAP background = nullptr;
    HBITMAP knob = nullptr;
    WSlider* slider = nullptr;
};

TEST_F(SliderTest, TakesTheSourceRectangleSizeAndCentresTheKnob) {
    RECT r{};
    GetWindowRect(slider->Window(), &r);
    POINT origin{r.left, r.top};
    ScreenToClient(parent, &origin);
    EXPECT_EQ(origin.x, 20);
    EXPECT_EQ(origin.y, 3);
    EXPECT_EQ(r.right - r.left, 180);
    EXPECT_EQ(r.bottom - r.top, 28);
    EXPECT_EQ(slider->model.travel, 170);
    EXPECT_EQ(slider->model.knobY, (28 - kKnobHeight) / 2);
}

struct PressCase {
    const char* name;
    float start;   // shown with SetSliderValue before the press
    int32_t x;     // press position in slider coordinates
    WPARAM flags;
    int32_t expectedPosition;
};

HWND SliderTest::parent = nullptr;

class SliderPress : public SliderTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(SliderPress, MovesAsThePressAsksAndNotifiesOnce) {
    const PressCase& c = GetParam();
    slider->SetSliderValue(c.start);
    ASSERT_TRUE(commands.empty()) << "SetSliderValue must not notify";
    PressAndRelease(c.x, c.flags);
    EXPECT_EQ(slider->Position(), c.expectedPosition);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, static_cast<WPARAM>(kSliderId));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(&slider->notification));
    EXPECT_FLOAT_EQ(commands[0].notification.value, c.expectedPosition / 100.0f);
    // PressAndRelease sends the release with flags 0, so finding the press's flags here shows that
    // the press sent the one command.
    EXPECT_EQ(commands[0].notification.keyFlags, static_cast<int32_t>(c.flags));
}

// A press on the knob steps by one: at 0.37 the knob covers columns 62 to 71, so x 63 gives 36 and
// x 69 gives 38. A press on the track centres the knob: (100 - 5) / 1.7 + 0.499 = 56.4, so 56.
// Results are limited to 0 ... 100: x 4 comes out slightly negative and x 177 at 101.7.
INSTANTIATE_TEST_SUITE_P(
    Cases, SliderPress,
    ::testing::Values(
        // Right half of the knob at the end: stays, still reports 1.0.
        PressCase{"RightHalfAtEnd", 1.0f, KnobLeft(100) + 8, MK_LBUTTON, 100},
        PressCase{"LeftHalfStepsDown", 0.37f, KnobLeft(37) + 1, MK_LBUTTON, 36},
        PressCase{"RightHalfStepsUp", 0.37f, KnobLeft(37) + 7, MK_LBUTTON, 38},
        PressCase{"LeftHalfAtZeroStays", 0.0f, 2, MK_LBUTTON, 0},
        // Far from the knob: the knob centre jumps under the mouse.
        PressCase{"TrackJump", 0.0f, 100, MK_LBUTTON, 56},
        PressCase{"WithinHalfAKnobOfTheLeftEnd", 0.5f, 4, MK_LBUTTON, 0},
        PressCase{"WithinHalfAKnobOfTheRightEnd", 0.5f, 177, MK_LBUTTON, 100},
        // Ctrl: reports the current value with MK_CONTROL and moves nothing.
        PressCase{"CtrlMovesNothing", 0.37f, 150, MK_LBUTTON | MK_CONTROL, 37}),
    [](const ::testing::TestParamInfo<PressCase>& info) { return info.param.name; });

TEST_F(SliderTest, FirstMoveAfterAPressIsSilentLaterMovesReportEvenWithoutChange) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(100, 14));
    // The press at 100 has already reported position 56. This move changes the position without a
    // command, so the count stays at 1.
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(120, 14));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(slider->Position(), 68);   // (120 - 5) / 1.7 + 0.499
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(120, 14));
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(30, 14));
    Send(WM_LBUTTONUP, 0, At(30, 14));
    // One command from the press and one from each of the last two moves; the release adds none.
    // The move to 30 gives (30 - 5) / 1.7 + 0.499 = 15.2, so 15.
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_FLOAT_EQ(commands[1].notification.value, 0.68f);
    EXPECT_FLOAT_EQ(commands[2].notification.value, 0.15f);
    Send(WM_MOUSEMOVE, MK_LBUTTON, At(90, 14));   // after the release: no drag
    EXPECT_EQ(commands.size(), 3u);
    // The release must give the mouse capture back, or later mouse input would still go to the
    // slider.
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SliderTest, CtrlDragMovesNothing) {
    slider->SetSliderValue(0.5f);
    Send(WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, At(10, 14));
    Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, At(20, 14));
    Send(WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, At(160, 14));
    Send(WM_LBUTTONUP, MK_CONTROL, At(160, 14));
    EXPECT_EQ(slider->Position(), 50);
    // The one command is the press reporting the unchanged value; neither move adds to it.
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(SliderTest, QuickSecondClickArrivesAsDoubleClickAndChangesNothing) {
    slider->SetSliderValue(0.37f);
    // Column 70 lies in the right half of the knob (62 to 71), so this click steps up to 38.
    PressAndRelease(KnobLeft(37) + 8);
    // Windows sends the second press of a quick pair as a double click in place of a button-down.
    // Column 72 is again in the right half of the knob, now at 64 to 73, so handled as a press it
    // would step to 39.
    Send(WM_LBUTTONDBLCLK, MK_LBUTTON, At(KnobLeft(38) + 8, 14));
    EXPECT_EQ(slider->Position(), 38);
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(SliderTest, SetSliderValueLimitsAndReportsOnlyARealChange) {
    EXPECT_TRUE(slider->SetSliderValue(1.7f));
    EXPECT_EQ(slider->Position(), 100);
    // The 1.7 before was limited to 1.0, so asking for 1.0 now changes nothing and returns false.
    EXPECT_FALSE(slider->SetSliderValue(1.0f));
    EXPECT_TRUE(slider->SetSliderValue(-3.0f));
    EXPECT_EQ(slider->Position(), 0);
    slider->SetSliderValue(0.374f);
    EXPECT_EQ(slider->Position(), 37);
    slider->SetSliderValue(0.376f);
    EXPECT_EQ(slider->Position(), 38);
    // A row whose range is empty divides by zero: NaN and infinity still land on an end.
    slider->SetSliderValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(slider->Position(), 0);
    slider->SetSliderValue(std::numeric_limits<float>::infinity());
    EXPECT_EQ(slider->Position(), 100);
    EXPECT_TRUE(commands.empty());
}

TEST_F(SliderTest, RawValueMessageShowsTheFloatWithoutNotifying) {
    float value = 0.42f;
    // lParam carries the address of the float, which needs to live no longer than the call, since
    // SendMessageA returns after the message is handled.
    Send(kSliderSetRawValue, 0, reinterpret_cast<LPARAM>(&value));
    EXPECT_EQ(slider->Position(), 42);
    EXPECT_FLOAT_EQ(slider->notification.value, 0.42f);
    value = 3.0f;   // not limited, but no position lies beyond the end
    Send(kSliderSetRawValue, 0, reinterpret_cast<LPARAM>(&value));
    EXPECT_EQ(slider->Position(), 100);
    // The raw value is kept as given while the position stops at 100, so value and position
    // disagree here.
    EXPECT_FLOAT_EQ(slider->notification.value, 3.0f);
    Send(kSliderSetRawValue, 0, 0);
    EXPECT_TRUE(commands.empty());
}

TEST_F(SliderTest, RightPressAndDisabledPressSendTheirRequests) {
    Send(WM_RBUTTONDOWN, MK_RBUTTON, At(50, 14));
    // Set after the right press, so it affects the left press alone. The position still being 0 at
    // the end shows that the disabled press at x 50 did not move the knob.
    slider->model.enabled = 0;
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 14));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, kSliderRightPress);
    EXPECT_EQ(commands[0].lParam, kSliderId);
    EXPECT_EQ(commands[1].wParam, kSliderDisabledPress);
    EXPECT_EQ(commands[1].lParam, kSliderId);
    EXPECT_EQ(slider->Position(), 0);
}

TEST_F(SliderTest, PressOutsideTheWindowDoesNothing) {
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(-3, 14));
    Send(WM_LBUTTONDOWN, MK_LBUTTON, At(50, 40));
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(SliderTest, PaintsTheKnobWhereTheValuePutsIt) {
    for (float value : {0.0f, 0.37f, 1.0f}) {
        slider->SetSliderValue(value);
        UpdateWindow(slider->Window());
        const std::vector<COLORREF> pixels = ReadBack(slider->Window(), 180, 28);
        // Adding 0.5 before the cast rounds to the nearest position; a float product such as 0.37
        // * 100 could otherwise fall just under 37 and be cut to 36.
        const int32_t left = KnobLeft(static_cast<int32_t>(value * 100.0f + 0.5f));
        int32_t firstKnobColumn = -1;
        int32_t knobColumns = 0;
        // Row 14 crosses the knob. Its pixels must be knob or track colour, and exactly kKnobWidth
        // of them knob, so a remnant of the knob at its previous place would be noticed.
        for (int32_t x = 0; x < 180; ++x) {
            if (pixels[14 * 180 + x] == kKnobColour) {
                if (firstKnobColumn < 0)
                    firstKnobColumn = x;
                ++knobColumns;
            } else {
                EXPECT_EQ(pixels[14 * 180 + x], kTrackColour) << "x " << x;
            }
        }
        EXPECT_EQ(firstKnobColumn, left) << "value " << value;
        EXPECT_EQ(knobColumns, kKnobWidth);
        // The knob is 24 rows high, centred in 28: rows 0-1 and 26-27 show the track.
        EXPECT_EQ(pixels[0 * 180 + left], kTrackColour);
        EXPECT_EQ(pixels[2 * 180 + left], kKnobColour);
        EXPECT_EQ(pixels[27 * 180 + left], kTrackColour);
    }
}

// Without a source rectangle a slider taller than wide stands upright: position
// 0 at the bottom, the knob cut to its middle 19 columns.
TEST_F(SliderTest, UprightSliderRunsFromTheBottomUp) {
    HBITMAP tall = FilledBitmap(30, 120, kTrackColour);
    HBITMAP flat = FilledBitmap(30, 10, kKnobColour);
    // The separate id keeps ParentProc from copying a notification, and x 250 places this slider
    // clear of the fixture's, which ends at 200.
    WSlider upright(control_harness::TestModule(), parent, kSliderId + 1, nullptr, 250, 0, tall,
                    flat, nullptr);
    EXPECT_EQ(upright.model.vertical, 1);
    EXPECT_EQ(upright.model.width, 30);
    EXPECT_EQ(upright.model.height, 120);
    // Travel is 120 - 10 = 110. The knob picture is 30 wide, so keeping 19 columns skips (30 - 19)
    // / 2 = 5 on the left, and the knob is drawn at the same offset.
    EXPECT_EQ(upright.model.travel, 110);
    EXPECT_EQ(upright.model.knobSourceX, 5);
    EXPECT_EQ(upright.model.knobX, 5);
    upright.SetSliderValue(0.0f);
    // y grows downwards, so the knob's top is the travel minus the distance moved: 0 gives 110,
    // and 0.5 gives 110 - 55 = 55.
    EXPECT_EQ(upright.model.knobY, 110);
    upright.SetSliderValue(0.5f);
    EXPECT_EQ(upright.model.knobY, 55);
    // A press near the top end jumps to the highest position.
    SendMessageA(upright.Window(), WM_LBUTTONDOWN, MK_LBUTTON, At(15, 2));
    SendMessageA(upright.Window(), WM_LBUTTONUP, 0, At(15, 2));
    // Centring the 10-row knob on y 2 would put its top at -3, so the position is limited to 100
    // and the top to 0.
    EXPECT_EQ(upright.Position(), 100);
    EXPECT_EQ(upright.model.knobY, 0);
    DeleteObject(tall);
    DeleteObject(flat);
}

}   // namespace
