// Bitmap buttons: the press and release rules of each mode, what they send
// their parent, and the frame of the picture each state shows (read back).
#include "controls/WButton.h"

#include "controls/BitmapSet.h"
#include "tests/controls/support/ControlHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using control_harness::Parent;
using control_harness::TestModule;
using control_harness::ReadBack;

constexpr int32_t kId = 100;
// The picture is a strip of four frames, one for each state from 0 to 3, so state n starts at row
// n * 14: on (1) at 14, pressed from off (2) at 28, pressed from on (3) at 42.
constexpr int32_t kFrameRows = 14;

using Sent = std::vector<std::pair<WPARAM, LPARAM>>;

// The fixture owns the resource module, the picture, the parent and the button under test. A
// button must be made by Make, or stored in `button` by the test itself, before Send or Shown is
// called, since both dereference it.
class Button : public ::testing::Test {
protected:
    void SetUp() override {
        resources = LoadLibraryA("fxhost_resources.dll");
        ASSERT_NE(resources, nullptr);
        picture = LoadPicture(resources, 10010, nullptr, nullptr);
        ASSERT_NE(picture, nullptr);
        pixels = control_harness::BitmapPixels(picture, &pictureWidth, &pictureHeight);
        parent = std::make_unique<Parent>(RGB(1, 2, 3));
    }
    void TearDown() override {
        // The button goes first, while its parent window, its picture and the module it was given
        // still exist; the parent follows, then the bitmap and the library.
        button.reset();
        parent.reset();
        DeleteObject(picture);
        FreeLibrary(resources);
    }
    WButton& Make(uint32_t mode) {
        button = std::make_unique<WButton>(TestModule(), parent->Window(), kId, resources, 2, mode,
                                           picture);
        return *button;
    }
    // Messages as the window system delivers them; (x, y) inside by default.
    void Send(UINT message, int x = 5, int y = 5) {
        // SendMessageA returns after the window procedure has run, so a test can check state and
        // commands on the next line. wParam is 0, so no key flags come with the press.
        SendMessageA(button->Window(), message, 0, MAKELPARAM(x, y));
    }
    Sent Commands() const {
        Sent found;
        // Keeps the order of arrival and drops the other event fields, so comparing with a Sent
        // list checks count, order and both parameters at once.
        for (const auto& e : parent->Commands())
            found.emplace_back(e.wParam, e.lParam);
        return found;
    }
    // Rows of the picture frame that starts at `top`.
    std::vector<COLORREF> Frame(int top) const {
        // Pixels are stored row by row, so row `top` begins at top * pictureWidth; Frame(14)
        // copies rows 14 to 27. `top` + 14 must not pass the picture's height.
        return std::vector<COLORREF>(pixels.begin() + top * pictureWidth,
                                     pixels.begin() + (top + kFrameRows) * pictureWidth);
    }
    std::vector<COLORREF> Shown() const {
        return ReadBack(button->Window(), pictureWidth, kFrameRows);
    }

    HMODULE resources = nullptr;
    HBITMAP picture = nullptr;
    std::vector<COLORREF> pixels;
    int pictureWidth = 0;
    int pictureHeight = 0;
    std::unique_ptr<Parent> parent;
    std::unique_ptr<WButton> button;
};

TEST_F(Button, StripToggleClicksOnAndOffShowingEachStatesFrame) {
    WButton& b = Make(kButtonToggle);
    RECT r{};
    GetWindowRect(b.Window(), &r);
    EXPECT_EQ(r.right - r.left, pictureWidth);
    EXPECT_EQ(r.bottom - r.top, pictureHeight / 4);   // one frame
    EXPECT_EQ(Shown(), Frame(0));

    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(b.GetButtonState(), WButton::kPressedFromOff);
    EXPECT_EQ(Shown(), Frame(28));
    // In toggle mode the press changes the picture but sends nothing; the command waits for the
    // release, and its lParam is the new state, 1 for on.
    EXPECT_TRUE(Commands().empty());
    Send(WM_LBUTTONUP);
    EXPECT_EQ(b.GetButtonState(), WButton::kOn);
    EXPECT_EQ(Shown(), Frame(14));
    EXPECT_EQ(Commands(), (Sent{{kId, 1}}));

    Send(WM_LBUTTONDOWN);
    EXPECT_EQ(b.GetButtonState(), WButton::kPressedFromOn);
    EXPECT_EQ(Shown(), Frame(42));
    Send(WM_LBUTTONUP);
    EXPECT_EQ(b.GetButtonState(), WButton::kOff);
    EXPECT_EQ(Commands(), (Sent{{kId, 1}, {kId, 0}}));
}

constexpr UINT kDown = WM_LBUTTONDOWN;
constexpr UINT kUp = WM_LBUTTONUP;
constexpr UINT kDouble = WM_LBUTTONDBLCLK;

// One row of the rules table. startState is set directly before the steps, and `sent` is the full
// list of commands expected, so an empty list means the parent must receive none.
struct Sequence {
    const char* name;
    uint32_t mode;
    int32_t startState;
    std::vector<std::pair<UINT, bool>> steps;   // message, inside
    int32_t endState;
    Sent sent;
};

class ButtonRules : public Button, public ::testing::WithParamInterface<Sequence> {};

TEST_P(ButtonRules, EndStateAndMessages) {
    const Sequence& s = GetParam();
    WButton& b = Make(s.mode);
    // The commands are compared in full below, so this call must not send one itself.
    b.SetButtonState(s.startState);
    for (const auto& [message, inside] : s.steps)
        Send(message, inside ? 5 : 200, inside ? 5 : 3);
    EXPECT_EQ(b.GetButtonState(), s.endState);
    EXPECT_EQ(Commands(), s.sent);
    // A sequence that ends in a press leaves the button held, so tracking is checked after a
    // release. back() needs at least one step in the row.
    if (s.steps.back().first == kUp) {
        EXPECT_EQ(b.tracking, 0);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Modes, ButtonRules,
    ::testing::Values(
        Sequence{"ToggleReleasedOutsideKeepsOff", kButtonToggle, 0, {{kDown, true}, {kUp, false}}, 0, {}},
        Sequence{"ToggleReleasedOutsideKeepsOn", kButtonToggle, 1, {{kDown, true}, {kUp, false}}, 1, {}},
        Sequence{"PushReleasedInside", kButtonPush, 0, {{kDown, true}, {kUp, true}}, 0, {{kId, 0}}},
        Sequence{"PushReleasedOutside", kButtonPush, 0, {{kDown, true}, {kUp, false}}, 0, {}},
        Sequence{"PressOutsideDoesNothing", kButtonToggle, 0, {{kDown, false}, {kUp, true}}, 0, {}},
        // The second press of a quick double click arrives as a double click,
        // which the button ignores; the release after it finds no press held.
        Sequence{"QuickDoubleClickSwitchesOnce", kButtonToggle, 0,
                 {{kDown, true}, {kUp, true}, {kDouble, true}, {kUp, true}}, 1, {{kId, 1}}},
        Sequence{"ReportOnPress", kButtonReportOnPress, 0, {{kDown, true}}, 2, {{kId, 1}}},
        Sequence{"ReportOnPressReleasedAnywhere", kButtonReportOnPress, 0,
                 {{kDown, true}, {kUp, false}}, 1, {{kId, 1}}},
        Sequence{"ReportOnPressFromOn", kButtonReportOnPress, 1, {{kDown, true}, {kUp, true}}, 0,
                 {{kId, 0}}},
        Sequence{"StatelessKeepsItsState", kButtonStateless, 0, {{kDown, true}, {kUp, true}}, 0,
                 {{kId, 0}}},
        Sequence{"InertIgnoresTheLeftButton", kButtonInert, 0, {{kDown, true}, {kUp, true}}, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(Button, DisabledButtonShowsItsOffFrameAndReportsThePress) {
    WButton& b = Make(kButtonToggle);
    SendMessageA(b.Window(), kButtonSetOn, 0, 1);
    EXPECT_EQ(b.GetButtonState(), WButton::kOn);
    EXPECT_EQ(Shown(), Frame(14));
    // Disabling changes what is drawn but not the state: the button still counts as on, yet shows
    // the frame of state 0.
    SendMessageA(b.Window(), kButtonSetEnabled, 0, 0);
    EXPECT_EQ(Shown(), Frame(0));
    Send(WM_LBUTTONDOWN);
    Send(WM_LBUTTONUP);
    EXPECT_EQ(b.GetButtonState(), WButton::kOn);
    // The parameters are the other way round here: the code is in wParam and the button's id in
    // lParam. The release adds nothing.
    EXPECT_EQ(Commands(), (Sent{{kButtonDisabledPress, kId}}));
    SendMessageA(b.Window(), kButtonSetEnabled, 0, 1);
    SendMessageA(b.Window(), kButtonSetOn, 0, 0);
    EXPECT_EQ(Shown(), Frame(0));
}

TEST_F(Button, RightPressIsReportedWithMinusOneAndChangesNothing) {
    WButton& b = Make(kButtonToggle);
    Send(WM_RBUTTONDOWN);
    EXPECT_EQ(b.GetButtonState(), WButton::kOff);
    EXPECT_EQ(Commands(), (Sent{{kId, -1}}));
}

TEST_F(Button, FifthStateDrawsNothing) {
    WButton& b = Make(kButtonToggle);
    EXPECT_EQ(Shown(), Frame(0));
    // State 4 would start at row 56, past the four frames of the strip.
    b.SetButtonState(WButton::kFifth);
    EXPECT_EQ(b.GetButtonState(), 4);
    // Nothing is drawn and nothing erased: the frame shown before stays.
    EXPECT_EQ(Shown(), Frame(0));
    // Repeating the check from the on state shows that the old pixels stay; a fallback to frame 0
    // would pass the first check but fail here.
    b.SetButtonState(WButton::kOn);
    EXPECT_EQ(Shown(), Frame(14));
    b.SetButtonState(WButton::kFifth);
    EXPECT_EQ(Shown(), Frame(14));
}

TEST_F(Button, WithoutAPictureTheButtonIsEmptyAndTransparent) {
    button = std::make_unique<WButton>(TestModule(), parent->Window(), kId, resources, 2,
                                       kButtonToggle, nullptr);
    RECT r{};
    GetWindowRect(button->Window(), &r);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
    EXPECT_TRUE(GetWindowLongA(button->Window(), GWL_EXSTYLE) & WS_EX_TRANSPARENT);
}

TEST_F(Button, LogoShowsItsPicturesAndOnlyAnswersTheRightButton) {
    // This constructor takes two whole pictures instead of a strip: the first id is shown in state
    // 1, the second in state 0. Storing the object in `button` lets Send reach it.
    button = std::make_unique<WButton>(TestModule(), parent->Window(), resources, 10011, 10012);
    WButton& logo = *button;
    EXPECT_EQ(GetDlgCtrlID(logo.Window()), kLogoButtonId);
    EXPECT_EQ(logo.pictureWidth, 34);
    EXPECT_EQ(logo.pictureHeight, 56);
    int w = 0, h = 0;
    HBITMAP off = LoadPicture(resources, 10012, nullptr, nullptr);
    HBITMAP on = LoadPicture(resources, 10011, nullptr, nullptr);
    const auto offPixels = control_harness::BitmapPixels(off, &w, &h);
    const auto onPixels = control_harness::BitmapPixels(on, &w, &h);
    // w and h come from the last BitmapPixels call, so this comparison relies on both pictures
    // having the same size.
    EXPECT_EQ(ReadBack(logo.Window(), w, h), offPixels);   // state 0 shows picture B
    Send(WM_LBUTTONDOWN);
    Send(WM_LBUTTONUP);
    EXPECT_EQ(logo.GetButtonState(), WButton::kOff);
    Send(WM_RBUTTONDOWN);
    // One entry in the whole list also proves that the left press and release before it sent
    // nothing.
    EXPECT_EQ(Commands(), (Sent{{kLogoButtonId, -1}}));
    logo.SetButtonState(WButton::kOn);
    EXPECT_EQ(ReadBack(logo.Window(), w, h), onPixels);
    DeleteObject(off);
    DeleteObject(on);
}

}   // namespace
