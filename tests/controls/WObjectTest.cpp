// The shared control window class: mouse notifications to the parent, the
// control's own handling after them, and the class's registration count.
#include "controls/WControl.h"

#include "tests/controls/support/ControlHarness.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using control_harness::Event;
using control_harness::Parent;
using control_harness::TestModule;

// The marker goes into the same log as the parent's messages, so its place there shows whether the
// notification or the control's own handling came first. A value above WM_APP cannot be confused
// with a system message such as WM_NOTIFY.
constexpr UINT kOwnHandling = WM_APP + 77;   // log marker: the control saw the message

class Probe : public WControl {
public:
    Probe(Parent& p, int32_t id, UINT watched, ControlContext context = TestModule())
        : WControl(context, p.Window(), id, nullptr), parent(p), watched(watched) {}
    LRESULT HandleMessage(HWND, UINT message, WPARAM, LPARAM) override {
        // The one watched message is logged and the others pass without a trace, so unrelated
        // window messages do not disturb the event counts. A watched value of 0 is WM_NULL, for
        // tests that want no marker.
        if (message == watched)
            parent.Note(kOwnHandling);
        return 0;
    }
    Parent& parent;
    UINT watched;
};

bool ControlClassRegistered(HINSTANCE module = TestModule().module) {
    WNDCLASSA info{};
    return GetClassInfoA(module, kControlClassName, &info) != 0;
}

struct NotifyCase {
    UINT message;
    UINT code;   // 0: nothing is sent
};

class MouseNotifications : public ::testing::TestWithParam<NotifyCase> {};

TEST_P(MouseNotifications, ReachTheParentBeforeTheControlsOwnHandling) {
    const NotifyCase c = GetParam();
    Parent parent;
    Probe control(parent, 7, c.message);
    SendMessageA(control.Window(), c.message, 0, MAKELPARAM(3, 3));
    // Without a code the log must hold the marker alone, which also proves that the message still
    // reaches the control.
    if (c.code == 0) {
        ASSERT_EQ(parent.events.size(), 1u);
        EXPECT_EQ(parent.events[0].message, kOwnHandling);
        return;
    }
    ASSERT_EQ(parent.events.size(), 2u);
    const Event& n = parent.events[0];
    EXPECT_EQ(n.message, static_cast<UINT>(WM_NOTIFY));
    EXPECT_EQ(n.wParam, 7u);
    EXPECT_EQ(n.code, c.code);
    EXPECT_EQ(n.from, control.Window());
    EXPECT_EQ(n.idFrom, 7u);
    EXPECT_EQ(parent.events[1].message, kOwnHandling);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, MouseNotifications,
    ::testing::Values(NotifyCase{WM_LBUTTONDOWN, static_cast<UINT>(NM_CLICK)},
                      NotifyCase{WM_LBUTTONDBLCLK, static_cast<UINT>(NM_DBLCLK)},
                      NotifyCase{WM_RBUTTONDOWN, static_cast<UINT>(NM_RCLICK)},
                      NotifyCase{WM_RBUTTONDBLCLK, static_cast<UINT>(NM_RDBLCLK)},
                      NotifyCase{WM_MBUTTONDOWN, 0}, NotifyCase{WM_LBUTTONUP, 0}));

TEST(WObject, ControlWithIdZeroSendsNoNotification) {
    Parent parent;
    Probe control(parent, 0, WM_LBUTTONDOWN);
    SendMessageA(control.Window(), WM_LBUTTONDOWN, 0, 0);
    SendMessageA(control.Window(), WM_RBUTTONDOWN, 0, 0);
    // The left press leaves its marker; the right press is neither watched nor announced, so it
    // leaves no trace.
    ASSERT_EQ(parent.events.size(), 1u);
    EXPECT_EQ(parent.events[0].message, kOwnHandling);
}

TEST(WObject, ClassIsRegisteredWhileAnyControlLives) {
    Parent parent;
    // The count is static and shared by all tests in the run, so a control left alive by an
    // earlier test would fail here.
    ASSERT_EQ(WObject::LiveWindows(), 0);
    EXPECT_FALSE(ControlClassRegistered());
    auto first = std::make_unique<Probe>(parent, 1, 0);
    auto second = std::make_unique<Probe>(parent, 2, 0);
    EXPECT_TRUE(ControlClassRegistered());
    EXPECT_EQ(WObject::LiveWindows(), 2);
    char text[16] = {};
    GetWindowTextA(first->Window(), text, sizeof text);
    EXPECT_STREQ(text, "WObject");
    EXPECT_EQ(GetDlgCtrlID(second->Window()), 2);
    // Destroying one of two controls must keep the class; the last one takes it away, and a later
    // control has to register it again.
    first.reset();
    EXPECT_TRUE(ControlClassRegistered());
    second.reset();
    EXPECT_FALSE(ControlClassRegistered());
    auto again = std::make_unique<Probe>(parent, 3, 0);
    EXPECT_TRUE(IsWindow(again->Window()));
    EXPECT_TRUE(ControlClassRegistered());
}

// Controls look up no module themselves: the class, the window and the
// pictures belong to the module their maker hands in.
TEST(WObject, ClassWindowAndPicturesBelongToTheModuleHandedIn) {
    HMODULE other = LoadLibraryA("fxhost_resources.dll");
    ASSERT_NE(other, nullptr);
    {
        // Control and parent are destroyed at the end of this block, so the class is gone before
        // FreeLibrary releases the module it is registered under.
        Parent parent;
        Probe control(parent, 4, 0, ControlContext{other});
        EXPECT_TRUE(ControlClassRegistered(other));
        EXPECT_FALSE(ControlClassRegistered());
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(control.Window(), GWLP_HINSTANCE)),
                  other);
        EXPECT_EQ(control.pictureModule, other);
    }
    EXPECT_FALSE(ControlClassRegistered(other));
    FreeLibrary(other);
}

// The window goes with its parent; the control destroyed later must not
// destroy whatever window has been given that handle since.
TEST(WObject, ControlOutlivingItsWindowForgetsTheHandle) {
    auto parent = std::make_unique<Parent>();
    Probe control(*parent, 5, 0);
    HWND window = control.Window();
    // Windows destroys child windows along with their parent, so the handle dies while the control
    // object lives on. Watching message 0 keeps the probe from writing to a parent that is being
    // destroyed.
    parent.reset();
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(control.Window(), nullptr);
}

}   // namespace
