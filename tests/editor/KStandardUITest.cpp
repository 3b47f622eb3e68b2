// The editor's window thread, frame and strip, driven the way the host does:
// through the EditorInterface from the host's thread, with real window
// messages for the user's clicks.
#include "editor/KStandardUI.h"

#include "controls/WButton.h"
#include "controls/WObject.h"
#include "host/ModuleState.h"
#include "tests/editor/support/TestEditor.h"
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using test_editor::FakeEngine;
using test_editor::TestEditor;
using test_host::Host;
using test_host::Switches;

bool ClassRegistered(const char* name) {
    WNDCLASSA info{};
    return GetClassInfoA(PlugInInstance(), name, &info) != 0;
}

SIZE ClientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

SIZE WindowSize(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Position of a child inside its parent's client area.
POINT PlaceInParent(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(child), &p);
    return p;
}

// A click as the window system delivers it: press and release at (x, y).
void PostClick(HWND window, int x = 4, int y = 4) {
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { host = std::make_unique<Host>(); }
    void TearDown() override {
        editor.reset();
        host.reset();
    }

    TestEditor& Make(int32_t width = 200, int32_t height = 60, bool withEngine = false) {
        editor = std::make_unique<TestEditor>(width, height);
        if (withEngine)
            editor->Op(VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine.Interface()));
        return *editor;
    }

    std::unique_ptr<Host> host;
    FakeEngine engine;
    std::unique_ptr<TestEditor> editor;
};

class OpenCloseCycles : public EditorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(OpenCloseCycles, EachCycleRunsAndEndsItsThreadThroughTheHostsCallbacksWhenGiven) {
    const bool hostThreads = GetParam();
    Switches switches;
    switches.threads = hostThreads;
    host->Apply(switches);
    TestEditor& e = Make();
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(e.Op(VC_EDIT_OPEN), 1);
        // Sent on this platform family: the controls exist when Open returns.
        EXPECT_EQ(e.createdControls.load(), cycle + 1);
        EXPECT_NE(e.controlsThread.load(), GetCurrentThreadId());
        HWND frame = nullptr;
        e.Op(VC_EDIT_GET_FRAME, reinterpret_cast<intptr_t>(&frame));
        ASSERT_TRUE(IsWindow(frame));
        EXPECT_EQ(GetWindow(frame, GW_OWNER), host->ApplicationWindow());
        EXPECT_EQ(GetParent(e.contentWindow), frame);
        EXPECT_FALSE(IsWindowVisible(frame));   // shown only by opcode 13
        EXPECT_TRUE(ClassRegistered(kEditorClassName));

        ASSERT_EQ(e.Op(VC_EDIT_CLOSE), 1);
        EXPECT_EQ(e.destroyedControls.load(), cycle + 1);
        EXPECT_FALSE(IsWindow(frame));
        EXPECT_FALSE(ClassRegistered(kEditorClassName));
        EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
    }
    EXPECT_EQ(host->beginThreadCalls.load(), hostThreads ? 3 : 0);
    EXPECT_EQ(host->endThreadCalls.load(), hostThreads ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(HostThreadCallbacks, OpenCloseCycles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Given" : "Missing"; });

}  // namespace
