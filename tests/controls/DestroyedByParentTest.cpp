// A control's parent may destroy the control while it handles what the control
// sent it: the value dialog of a double click runs a modal loop in which the
// host closes the editor, the preset button's dialog likewise. Nothing of the
// control may be touched once the parent's handling returns. Freed memory is
// made inaccessible here, so a touch faults every time, not only when the heap
// has reused the block.
#include "controls/BitmapSet.h"
#include "controls/WButton.h"
#include "controls/WDisplay.h"
#include "controls/WSlider.h"
#include "tests/controls/support/ControlHarness.h"
#include "tests/controls/support/FreedPages.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using control_harness::Event;
using control_harness::FilledBitmap;
using control_harness::Parent;
using control_harness::TestModule;

constexpr int32_t kId = 4002;
constexpr RECT kSliderSource = {168, 2, 348, 30};

enum class Kind { Display, Slider, ToggleButton, ReportOnPressButton };

struct Step {
    UINT message;
    WPARAM wParam;
    int x;
    int y;
};

struct DestroyCase {
    const char* name;
    Kind kind;
    std::vector<Step> steps;
    UINT destroyOn;   // the parent's message that destroys the control
    UINT code;        // of WM_NOTIFY; 0 for WM_COMMAND
    int nth;          // the nth such message does it
};

class DestroyedByItsParent : public ::testing::TestWithParam<DestroyCase> {
protected:
    void SetUp() override {
        resources = LoadLibraryA("fxhost_resources.dll");
        ASSERT_NE(resources, nullptr);
        buttonPicture = LoadPicture(resources, 10010, nullptr, nullptr);
        ASSERT_NE(buttonPicture, nullptr);
    }
    void TearDown() override {
        DeleteObject(buttonPicture);
        DeleteObject(track);
        DeleteObject(knob);
        FreeLibrary(resources);
    }
    std::unique_ptr<WObject> Make(Kind kind, HWND parent) {
        switch (kind) {
        case Kind::Display:
            return std::make_unique<WDisplay>(TestModule(), parent, kId, nullptr, 0, 0, 80, 28);
        case Kind::Slider:
            return std::make_unique<WSlider>(TestModule(), parent, kId, nullptr, 0, 0, track, knob,
                                             &kSliderSource);
        case Kind::ToggleButton:
            return std::make_unique<WButton>(TestModule(), parent, kId, resources, 2, kButtonToggle,
                                             buttonPicture);
        case Kind::ReportOnPressButton:
            return std::make_unique<WButton>(TestModule(), parent, kId, resources, 2,
                                             kButtonReportOnPress, buttonPicture);
        }
        return nullptr;
    }

    HMODULE resources = nullptr;
    HBITMAP buttonPicture = nullptr;
    HBITMAP track = FilledBitmap(360, 32, RGB(0, 0, 200));
    HBITMAP knob = FilledBitmap(10, 24, RGB(250, 250, 0));
};

TEST_P(DestroyedByItsParent, IsNotTouchedAfterTheParentsHandling) {
    const DestroyCase& c = GetParam();
    Parent parent;
    freed_pages::Armed armed;
    std::unique_ptr<WObject> control = Make(c.kind, parent.Window());
    const HWND window = control->Window();
    int seen = 0;
    parent.react = [&](const Event& e) {
        if (e.message == c.destroyOn && (e.message != WM_NOTIFY || e.code == c.code) &&
            ++seen == c.nth)
            control.reset();
    };
    for (const Step& s : c.steps)
        if (control != nullptr)
            SendMessageA(window, s.message, s.wParam, MAKELPARAM(s.x, s.y));
    EXPECT_EQ(control, nullptr) << "the parent's handling never destroyed the control";
    EXPECT_FALSE(IsWindow(window));
}

const Step kPress{WM_LBUTTONDOWN, MK_LBUTTON, 5, 5};
const Step kRelease{WM_LBUTTONUP, 0, 5, 5};

INSTANTIATE_TEST_SUITE_P(
    Controls, DestroyedByItsParent,
    ::testing::Values(
        // The double click on a row's text that opens the value dialog.
        DestroyCase{"DisplayDoubleClick",
                    Kind::Display,
                    {{WM_LBUTTONDBLCLK, MK_LBUTTON, 5, 5}},
                    WM_NOTIFY,
                    static_cast<UINT>(NM_DBLCLK),
                    1},
        DestroyCase{
            "DisplayClick", Kind::Display, {kPress}, WM_NOTIFY, static_cast<UINT>(NM_CLICK), 1},
        DestroyCase{"DisplayRightClick",
                    Kind::Display,
                    {{WM_RBUTTONDOWN, MK_RBUTTON, 5, 5}},
                    WM_NOTIFY,
                    static_cast<UINT>(NM_RCLICK),
                    1},
        DestroyCase{"DisplayClickCommand", Kind::Display, {kPress}, WM_COMMAND, 0, 1},
        DestroyCase{
            "SliderPress", Kind::Slider, {{WM_LBUTTONDOWN, MK_LBUTTON, 150, 14}}, WM_COMMAND, 0, 1},
        // The first move after the press sends nothing; the second does.
        DestroyCase{"SliderDrag",
                    Kind::Slider,
                    {{WM_LBUTTONDOWN, MK_LBUTTON, 150, 14},
                     {WM_MOUSEMOVE, MK_LBUTTON, 100, 14},
                     {WM_MOUSEMOVE, MK_LBUTTON, 60, 14}},
                    WM_COMMAND,
                    0,
                    2},
        // The preset button: its command on release opens the host's dialog.
        DestroyCase{"ButtonRelease", Kind::ToggleButton, {kPress, kRelease}, WM_COMMAND, 0, 1},
        DestroyCase{
            "ButtonReportingThePress", Kind::ReportOnPressButton, {kPress}, WM_COMMAND, 0, 1}),
    [](const ::testing::TestParamInfo<DestroyCase>& info) { return std::string(info.param.name); });

}   // namespace
