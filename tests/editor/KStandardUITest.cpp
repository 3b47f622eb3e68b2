// The editor's window thread, frame and strip, driven the way the host does:
// through the EditorInterface from the host's thread, with real window
// messages for the user's clicks.
#include "editor/KStandardUI.h"

#include "controls/WButton.h"
#include "controls/WObject.h"
#include "host/module/ModuleState.h"
#include "tests/controls/support/ControlHarness.h"
#include "tests/editor/support/TestEditor.h"
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

using test_editor::FakeEngine;
using test_editor::TestEditor;
using test_host::Host;
using test_host::Switches;

// Looks the class up under the plug-in's own instance, so a class of the same name registered by
// another module does not count.
bool ClassRegistered(const char* name) {
    WNDCLASSA info{};
    return GetClassInfoA(PlugInInstance(), name, &info) != 0;
}

// The size inside the frame. A window that no longer exists leaves the rectangle at zero, and the
// answer is then 0 by 0.
SIZE ClientSize(HWND window) {
    RECT r{};
    GetClientRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// The outer size, with caption and borders. The roll-up test compares this one, because rolling up
// changes the height of the whole frame.
SIZE WindowSize(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return SIZE{r.right - r.left, r.bottom - r.top};
}

// Position of a child inside its parent's client area.
POINT PlaceInParent(HWND child) {
    RECT r{};
    // GetWindowRect answers in screen coordinates, so the corner has to be mapped into the
    // parent's client area before it can be compared with layout numbers.
    GetWindowRect(child, &r);
    POINT p{r.left, r.top};
    ScreenToClient(GetParent(child), &p);
    return p;
}

// A click as the window system delivers it: press and release at (x, y).
void PostClick(HWND window, int x = 4, int y = 4) {
    // Both messages are posted, not sent, so this returns before the editor thread has handled
    // them. A caller has to wait for a visible effect of the click before checking anything.
    PostMessageA(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    PostMessageA(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override { host = std::make_unique<Host>(); }
    void TearDown() override {
        // The editor goes first, so that whatever it still does on its way out finds a living
        // host. The engine is a plain member and outlives both.
        editor.reset();
        host.reset();
    }

    // Replaces the fixture's editor, so a reference from an earlier call is dead afterwards. The
    // engine is attached here, before a test can open the editor, because the strip with its three
    // buttons exists only when an engine is present at that time.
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

// One editor object is opened and closed three times, so its counters add up over the cycles:
// after the second round both createdControls and destroyedControls must be 2. Registering the
// window class again in each round also shows that the previous close removed it completely.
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
        // Holds for both parameter values: without the host's callbacks the editor still gets a
        // thread of its own.
        EXPECT_NE(e.controlsThread.load(), GetCurrentThreadId());
        HWND frame = nullptr;
        // The frame handle comes back through the pointer in the first argument; the return value
        // does not carry it.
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
    // Three cycles make three begins and three ends when the host offers the callbacks. When it
    // does not, both counts stay 0 although threads did run.
    EXPECT_EQ(host->beginThreadCalls.load(), hostThreads ? 3 : 0);
    EXPECT_EQ(host->endThreadCalls.load(), hostThreads ? 3 : 0);
}

INSTANTIATE_TEST_SUITE_P(HostThreadCallbacks, OpenCloseCycles, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Given" : "Missing"; });

}   // namespace

namespace {

TEST_F(EditorTest, DecodesTheHostOpcodes) {
    TestEditor& e = Make(123, 45);
    EXPECT_EQ(e.Op(1), 0);   // undecoded: Notify's answer
    EXPECT_EQ(e.Op(99, 1, 2), 0);

    e.MarkEdited();   // a user edit
    // Taking the flag also clears it, so one edit is reported once: the first call answers 1 and
    // the second 0.
    EXPECT_EQ(e.Op(VC_EDIT_TAKE_EDITED), 1);
    EXPECT_EQ(e.Op(VC_EDIT_TAKE_EDITED), 0);

    e.Op(VC_EDIT_DISENGAGE);   // without a preceding engage: nothing
    e.Op(VC_EDIT_ENGAGE);
    // The second engage finds the editor engaged already and does not reach the hook. The counters
    // follow changes of state, not calls.
    e.Op(VC_EDIT_ENGAGE);
    EXPECT_EQ(e.engages.load(), 1);
    EXPECT_EQ(e.disengages.load(), 0);
    e.Op(VC_EDIT_DISENGAGE);
    EXPECT_EQ(e.disengages.load(), 1);

    // Filled with -1 so that the two zeros expected below can only come from the editor having
    // written them.
    int32_t rect[4] = {-1, -1, -1, -1};
    EXPECT_EQ(e.Op(VC_EDIT_CONTENT_SIZE, reinterpret_cast<intptr_t>(rect)), 1);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[1], 0);
    EXPECT_EQ(rect[2], 123);
    EXPECT_EQ(rect[3], 45);

    // Opcode 25: the host's set takes the editor's values.
    test_editor::TestSet target;
    e.ownSet->SetValue(0, 7.5f);
    EXPECT_EQ(e.Op(VC_EDIT_COPY_PARAMETERS, reinterpret_cast<intptr_t>(target.Interface())), 1);
    EXPECT_FLOAT_EQ(target.Peek(0), 7.5f);
    EXPECT_EQ(e.Op(VC_EDIT_COPY_PARAMETERS, 0), 1);   // null set: nothing

    // Opcode 7 sets the selection on the given set before the import.
    EXPECT_EQ(e.Op(VC_EDIT_IMPORT, reinterpret_cast<intptr_t>(target.Interface()), -2), 1);
    EXPECT_EQ(target.Selection(), -2);
    EXPECT_EQ(e.imports.load(), 1);

    // Without a strip, GetState leaves the record alone and SetState does nothing.
    EditorState state{5, 6, "untouched"};
    e.Op(VC_EDIT_GET_STATE, reinterpret_cast<intptr_t>(&state));
    EXPECT_EQ(state.effectOff, 5);
    EXPECT_STREQ(state.presetName, "untouched");
    EXPECT_EQ(e.Op(VC_EDIT_SET_STATE, reinterpret_cast<intptr_t>(&state)), 1);
    EXPECT_STREQ(e.presetName, "Default");

    EXPECT_EQ(e.Op(VC_EDIT_IS_IDLE), 1);
    // Each of these opcodes takes a pointer to a record. A null pointer must be answered with 1
    // without being followed.
    for (int32_t op : {VC_EDIT_SET_FORMAT, VC_EDIT_IMPORT, VC_EDIT_EXPORT, VC_EDIT_SET_STATE,
                       VC_EDIT_GET_STATE, VC_EDIT_GET_FRAME, VC_EDIT_CONTENT_SIZE})
        EXPECT_EQ(e.Op(op, 0, 0), 1) << "null record, opcode " << op;
    EXPECT_EQ(e.Op(VC_EDIT_EMBED_MESSAGE, 0), 0);
}

TEST_F(EditorTest, FormatOpcodesStoreTheHostsFormat) {
    TestEditor& e = Make();
    // The values differ from those of the second record in rate, channels and sample size, so the
    // checks can tell which of the two was stored last.
    AudioFormat format{48000, 6, 99, 24};
    e.Op(VC_EDIT_SET_FORMAT, reinterpret_cast<intptr_t>(&format));
    EXPECT_EQ(e.sampleRate, 48000);
    EXPECT_EQ(e.channelCount, 6);
    EXPECT_EQ(e.bitsPerSample, 24);
    // The 8 here must not arrive: after the open the rate is 96000 and the channel count 1, but
    // the sample size is still 24 from the earlier opcode.
    AudioFormat other{96000, 1, 0, 8};
    e.Op(VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&other));   // reads rate and channels only
    EXPECT_EQ(e.sampleRate, 96000);
    EXPECT_EQ(e.channelCount, 1);
    EXPECT_EQ(e.bitsPerSample, 24);
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, ReleaseDestroysAnOpenEditorAndDropsTheEditorCount) {
    // Allocated with a plain new and not through Make, because the release opcode deletes the
    // editor. A smart pointer would delete it a second time.
    auto* e = new TestEditor();
    module_state::EditorCreated();   // as the factory does
    // Read after the increment, so a release that takes its editor off the count leaves exactly
    // one less.
    const int32_t before = module_state::Read().editors;
    e->Op(VC_EDIT_ATTACH_ENGINE, reinterpret_cast<intptr_t>(engine.Interface()));
    e->Op(VC_EDIT_OPEN);
    // The frame handle is copied while the editor exists. After the release e dangles, and the
    // checks may use only this copy and global counters.
    HWND frame = e->frameWindow;
    EditorInterface* iface = e->Interface();
    EXPECT_EQ(iface->dispatch(iface, VC_EDIT_RELEASE, 0, 0), 1);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_EQ(module_state::Read().editors, before - 1);
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
    EXPECT_EQ(WObject::LiveWindows(), 0);
}

// An editor whose own destructor leaves the closing to its base: the release
// closes it first, while the derived hooks that the window thread calls exist.
TEST_F(EditorTest, ReleaseClosesAnOpenEditorBeforeItsDerivedPartGoes) {
    // A derived destructor runs before those of its bases, so what it copies out is the state
    // before any base destructor could have closed the editor. The results go through pointers to
    // the test's locals, since the object itself is gone when they are checked.
    struct Leaving : TestEditor {
        Leaving(int32_t* open, int32_t* destroyed) : openSeen(open), destroyedSeen(destroyed) {}
        ~Leaving() override {
            *openSeen = isOpen;
            *destroyedSeen = destroyedControls;
        }
        int32_t* openSeen;
        int32_t* destroyedSeen;
    };
    // Starting at -1 separates "the destructor never ran" from both expected results, 0 for the
    // open flag and 1 for the destroyed controls.
    int32_t openAtDestruction = -1;
    int32_t controlsDestroyed = -1;
    auto* e = new Leaving(&openAtDestruction, &controlsDestroyed);
    e->SetCounted(false);
    e->Op(VC_EDIT_OPEN);
    ASSERT_EQ(e->createdControls, 1);
    EditorInterface* iface = e->Interface();
    EXPECT_EQ(iface->dispatch(iface, VC_EDIT_RELEASE, 0, 0), 1);
    EXPECT_EQ(openAtDestruction, 0);
    EXPECT_EQ(controlsDestroyed, 1);
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
    EXPECT_EQ(WObject::LiveWindows(), 0);
}

TEST_F(EditorTest, TitleOpcodesNumberTheName) {
    TestEditor& e = Make();
    e.Op(VC_EDIT_OPEN);
    char text[300] = {};
    GetWindowTextA(e.frameWindow, text, sizeof text);
    EXPECT_STREQ(text, "Test Editor");
    e.Op(VC_EDIT_SET_TITLE, reinterpret_cast<intptr_t>("Echo"));
    // The number travels in the second argument and is put before the current title with a colon:
    // 3 and "Echo" give "3:Echo".
    e.Op(VC_EDIT_SET_TITLE_NUMBER, 0, 3);
    GetWindowTextA(e.frameWindow, text, sizeof text);
    EXPECT_STREQ(text, "3:Echo");
    // The title is cut, not refused: of 300 characters 255 are kept, followed by the terminator.
    const std::string longName(300, 'n');
    e.Op(VC_EDIT_SET_TITLE, reinterpret_cast<intptr_t>(longName.c_str()));
    EXPECT_EQ(std::strlen(e.title), 255u);
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, PostedCallRunsOnTheEditorThread) {
    TestEditor& e = Make();
    e.Op(VC_EDIT_OPEN);
    DWORD ranOn = 0;
    // The lambda writes to a local by reference and the value is read on the next line, which
    // works because OnEditorThread returns only after the call has run.
    e.OnEditorThread([&] { ranOn = GetCurrentThreadId(); });
    EXPECT_EQ(ranOn, e.controlsThread.load());
    EXPECT_EQ(SendMessageA(e.frameWindow, kMsgPostedCall, 0, 0), 0);   // null record: nothing
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, MessageHookSeesWhatTheEditorLeftUnhandled) {
    TestEditor& e = Make();
    e.Op(VC_EDIT_OPEN);
    PostMessageA(e.frameWindow, WM_NULL, 0, 0);
    e.OnEditorThread([] {});   // the loop has passed the posted message
    EXPECT_GE(host->hookedMessages.load(), 1);
    // The exact count up to here is unknown, since other messages pass the hook as well. The test
    // therefore takes a snapshot and expects it to stay the same once forwarding is off.
    const int32_t seen = host->hookedMessages.load();
    e.forwardToHost = 0;
    PostMessageA(e.frameWindow, WM_NULL, 0, 0);
    e.OnEditorThread([] {});
    EXPECT_EQ(host->hookedMessages.load(), seen);
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, FrameClientIsContentPlusStripWithAnEngine) {
    TestEditor& e = Make(200, 60, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    ASSERT_NE(e.presetButton, nullptr);
    // The strip lies above the content, so the client height is 60 plus kStripHeight and the
    // content starts at y = kStripHeight. The preset button is placed from the right edge, at 200
    // - 36 = 164, while the other two are placed from the left.
    const SIZE client = ClientSize(e.frameWindow);
    EXPECT_EQ(client.cx, 200);
    EXPECT_EQ(client.cy, 60 + kStripHeight);
    const POINT content = PlaceInParent(e.contentWindow);
    EXPECT_EQ(content.x, 0);
    EXPECT_EQ(content.y, kStripHeight);
    const POINT preset = PlaceInParent(e.presetButton->Window());
    EXPECT_EQ(preset.x, 200 - 36);
    EXPECT_EQ(preset.y, 3);
    EXPECT_EQ(PlaceInParent(e.effectOffButton->Window()).x, 2);
    EXPECT_EQ(PlaceInParent(e.muteButton->Window()).x, 37);
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, WithoutAnEngineTheFrameIsTheContentAndHasNoStrip) {
    TestEditor& e = Make(150, 70);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    EXPECT_EQ(e.effectOffButton, nullptr);
    const SIZE client = ClientSize(e.frameWindow);
    EXPECT_EQ(client.cx, 150);
    EXPECT_EQ(client.cy, 70);
    const POINT content = PlaceInParent(e.contentWindow);
    EXPECT_EQ(content.x, 0);
    EXPECT_EQ(content.y, 0);
    EXPECT_TRUE(IsWindowVisible(e.frameWindow));
    e.Op(VC_EDIT_CLOSE);
}

// A content width with the client width and content position it must lead to. Narrow content is
// centred in the wider frame: 60 in 108 starts at (108 - 60) / 2 = 24. For 107 the same division
// gives 0, and content of 700 in the 640 limit starts at 0 too, not at a negative position.
struct WidthCase {
    int32_t content;
    int32_t client;
    int32_t contentX;
};

class StripWidthLimits : public EditorTest, public ::testing::WithParamInterface<WidthCase> {};

// The strip needs room for its three buttons and never grows beyond 640.
TEST_P(StripWidthLimits, ShowKeepsTheFrameWithinTheLimits) {
    const WidthCase c = GetParam();
    TestEditor& e = Make(c.content, 40, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    // The window system may keep a captioned frame wider than asked.
    const int32_t side = 2 * GetSystemMetrics(SM_CXDLGFRAME);
    // The window system's minimum applies to the outer width, so the side borders are subtracted
    // before the comparison. The positions checked next still follow from the width the editor
    // asked for: with c.client = 108 the preset button is at 72 even if the frame came out wider.
    EXPECT_EQ(ClientSize(e.frameWindow).cx,
              std::max(c.client, GetSystemMetrics(SM_CXMINTRACK) - side));
    EXPECT_EQ(PlaceInParent(e.contentWindow).x, c.contentX);
    EXPECT_EQ(PlaceInParent(e.presetButton->Window()).x, c.client - 36);
    e.Op(VC_EDIT_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Widths, StripWidthLimits,
                         ::testing::Values(WidthCase{60, 108, 24}, WidthCase{107, 108, 0},
                                           WidthCase{108, 108, 0}, WidthCase{640, 640, 0},
                                           WidthCase{700, 640, 0}));

TEST_F(EditorTest, RollingUpTwiceRestoresTheHeight) {
    TestEditor& e = Make(200, 80, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    // Measured after Show, when the frame has its final layout. The second roll must return to
    // exactly this height.
    const LONG height = WindowSize(e.frameWindow).cy;
    const int32_t rolled =
        GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME) + 19;

    // Sent, not posted: the call returns after the frame has handled the double click, so state
    // and size can be checked at once.
    SendMessageA(e.frameWindow, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_EQ(e.rolledUp, 1);
    EXPECT_EQ(WindowSize(e.frameWindow).cy, rolled);
    // While rolled up, resizing events leave the frame alone.
    SendMessageA(e.frameWindow, WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 10));
    EXPECT_EQ(WindowSize(e.frameWindow).cy, rolled);

    SendMessageA(e.frameWindow, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_EQ(e.rolledUp, 0);
    EXPECT_EQ(WindowSize(e.frameWindow).cy, height);
    // A double click elsewhere in the frame does not roll.
    SendMessageA(e.frameWindow, WM_NCLBUTTONDBLCLK, HTBORDER, 0);
    EXPECT_EQ(e.rolledUp, 0);
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, ClosingTheFrameHidesItAndTellsTheHost) {
    TestEditor& e = Make(200, 60, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    PostMessageA(e.frameWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The notice reaches a window of this thread, so this thread has to pump messages while it
    // waits. The message carries the engine in wParam and the editor in lParam.
    ASSERT_TRUE(host->PumpUntil([&] { return !host->Messages(VC_MSG_EDITOR_CLOSED).empty(); }));
    const auto closed = host->Messages(VC_MSG_EDITOR_CLOSED);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].wParam, reinterpret_cast<WPARAM>(engine.Interface()));
    EXPECT_EQ(closed[0].lParam, reinterpret_cast<LPARAM>(e.Interface()));
    // Waited for separately, so the test does not depend on whether the frame is hidden before or
    // after the host is told.
    EXPECT_TRUE(host->PumpUntil([&] { return !IsWindowVisible(e.frameWindow); }));
    EXPECT_TRUE(IsWindow(e.frameWindow));   // only hidden
    e.Op(VC_EDIT_SHOW);
    EXPECT_TRUE(IsWindowVisible(e.frameWindow));
    e.Op(VC_EDIT_HIDE);
    EXPECT_FALSE(IsWindowVisible(e.frameWindow));
    e.Op(VC_EDIT_CLOSE);
}

// Waits on the editor thread until the engine has seen `count` switch calls.
bool WaitForSwitches(Host& host, FakeEngine& engine, size_t count) {
    // Accepts more calls than asked for, so a surplus call does not make the wait fail. The exact
    // number is checked by the tests afterwards.
    return host.PumpUntil([&] { return engine.SwitchCalls().size() >= count; });
}

TEST_F(EditorTest, StripClicksSendTheSwitchesToTheEngine) {
    TestEditor& e = Make(200, 60, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    HWND off = e.effectOffButton->Window();
    HWND mute = e.muteButton->Window();

    PostClick(off);
    // Waiting after every click ties each recorded call to one click. Without it a failure could
    // not be traced to the button that caused it.
    ASSERT_TRUE(WaitForSwitches(*host, engine, 1));
    PostClick(mute);
    ASSERT_TRUE(WaitForSwitches(*host, engine, 2));
    PostClick(off);
    ASSERT_TRUE(WaitForSwitches(*host, engine, 3));
    PostClick(mute);
    ASSERT_TRUE(WaitForSwitches(*host, engine, 4));

    const auto calls = engine.SwitchCalls();
    // Each click flips one flag and sends both. Effect off gives 1,0 and mute then 1,1; the second
    // pair of clicks takes them back through 0,1 to 0,0. The last member is 1 after effect off was
    // switched on, 2 after mute was switched on, and 0 after either was switched off.
    const FakeEngine::Switches expected[] = {{1, 0, 1}, {1, 1, 2}, {0, 1, 0}, {0, 0, 0}};
    ASSERT_EQ(calls.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].effectOff, expected[i].effectOff) << "click " << i;
        EXPECT_EQ(calls[i].muted, expected[i].muted) << "click " << i;
        EXPECT_EQ(calls[i].b, expected[i].b) << "click " << i;
    }

    // A right click flips mute and tells the engine, but the picture stays.
    const int32_t pictureBefore = e.muteButton->GetButtonState();
    PostMessageA(mute, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
    ASSERT_TRUE(WaitForSwitches(*host, engine, 5));
    EXPECT_EQ(engine.SwitchCalls()[4].muted, 1);
    EXPECT_EQ(engine.SwitchCalls()[4].b, 2);
    EXPECT_EQ(e.muteButton->GetButtonState(), pictureBefore);

    // The state record follows the buttons; negative switches leave them.
    EditorState state{};
    e.Op(VC_EDIT_GET_STATE, reinterpret_cast<intptr_t>(&state));
    EXPECT_EQ(state.effectOff, 0);
    EXPECT_EQ(state.muted, 0);   // the picture, not the flag
    // A switch of -1 means "leave as it is", so only the name changes and the button keeps its 0.
    EditorState change{-1, -1, "Warm"};
    e.Op(VC_EDIT_SET_STATE, reinterpret_cast<intptr_t>(&change));
    EXPECT_STREQ(e.presetName, "Warm");
    EXPECT_EQ(e.effectOffButton->GetButtonState(), 0);
    EditorState on{1, 1, "Hot"};
    e.Op(VC_EDIT_SET_STATE, reinterpret_cast<intptr_t>(&on));
    EXPECT_EQ(e.effectOffButton->GetButtonState(), 1);
    EXPECT_EQ(e.muteButton->GetButtonState(), 1);
    EXPECT_EQ(e.effectOff, 1);
    // Still the five calls made by clicks. Setting the state from the host moves buttons and flags
    // but must not be echoed to the engine.
    EXPECT_EQ(engine.SwitchCalls().size(), 5u);   // the engine is not told
    e.Op(VC_EDIT_CLOSE);
}

// One answer of the host's dialog; anything but 0 means that the user changed the preset. The name
// becomes part of the test's name.
struct PresetCase {
    const char* name;
    int32_t dialogAnswer;
};

class PresetDialog : public EditorTest, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(PresetDialog, RunsUnderTheLockAndReappliesOnlyOnAChange) {
    const PresetCase c = GetParam();
    TestEditor& e = Make(200, 60, true);
    bool lockTaken = false;
    bool idleDuringDialog = true;
    bool reportedBefore = false;
    std::string shownName;
    host->presetDialog = [&](HWND, const char* name, OpcodesInterface* set, char* preset) {
        // A critical section can be entered again by the thread that owns it, so a try from inside
        // the dialog call could succeed although the lock is held. A second thread gives the true
        // answer, and joining it makes lockTaken readable.
        std::thread probe([&] {
            if (TryEnterCriticalSection(&e.lock))
                LeaveCriticalSection(&e.lock);
            else
                lockTaken = true;
        });
        probe.join();
        idleDuringDialog = e.Op(VC_EDIT_IS_IDLE) != 0;
        // Exactly one transfer at this point: the values were fetched before the dialog was shown
        // and nothing has been applied yet.
        reportedBefore = engine.Transfers().size() == 1;
        shownName = name;
        if (c.dialogAnswer != 0) {
            // Changes a value through the interface it was handed and writes the new preset name
            // into the caller's buffer, the two results the editor has to pick up.
            set->setValue(set, 0, 6.0f);
            std::strcpy(preset, "Bright");
        }
        return c.dialogAnswer;
    };
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    PostClick(e.presetButton->Window());
    // A change is applied, then read back: the engine may not take all of it.
    const size_t transfers = c.dialogAnswer != 0 ? 3 : 1;
    ASSERT_TRUE(host->PumpUntil([&] { return engine.Transfers().size() >= transfers; }));
    e.OnEditorThread([] {});   // the command has been handled completely

    EXPECT_TRUE(lockTaken);
    EXPECT_FALSE(idleDuringDialog);
    EXPECT_TRUE(reportedBefore);
    // The dialog gets "Test", not the window title, which is "Test Editor".
    EXPECT_EQ(shownName, "Test");
    EXPECT_EQ(e.Op(VC_EDIT_IS_IDLE), 1);
    const auto t = engine.Transfers();
    ASSERT_EQ(t.size(), transfers);
    // The kinds are 'r' for reading from the engine and 'a' for applying to it. A change gives r,
    // a, r; without one the first r stands alone, nothing is imported and the name stays
    // "Default".
    EXPECT_EQ(t[0].kind, 'r');
    EXPECT_EQ(t[0].set, e.ownSet->Interface());
    EXPECT_EQ(t[0].selection, VC_SELECT_USER);
    if (c.dialogAnswer != 0) {
        EXPECT_EQ(t[1].kind, 'a');
        EXPECT_EQ(t[1].set, e.ownSet->Interface());
        EXPECT_EQ(t[1].selection, VC_SELECT_USER);
        EXPECT_EQ(t[2].kind, 'r');
        EXPECT_EQ(t[2].set, e.ownSet->Interface());
        EXPECT_EQ(t[2].selection, VC_SELECT_USER);
        EXPECT_EQ(e.imports.load(), 1);
        EXPECT_TRUE(e.importHeldLock.load());
        EXPECT_EQ(e.ownSet->Selection(), VC_SELECT_USER);
        EXPECT_STREQ(e.presetName, "Bright");
    } else {
        EXPECT_EQ(e.imports.load(), 0);
        EXPECT_STREQ(e.presetName, "Default");
    }
    e.Op(VC_EDIT_CLOSE);
}

INSTANTIATE_TEST_SUITE_P(Answers, PresetDialog,
                         ::testing::Values(PresetCase{"Changed", 1}, PresetCase{"Unchanged", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorTest, PresetButtonDoesNothingWithoutTheHostsDialog) {
    Switches switches;
    switches.presetDialog = false;
    host->Apply(switches);
    TestEditor& e = Make(200, 60, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    PostClick(e.presetButton->Window());
    e.OnEditorThread([] {});
    // Not even the first read may happen: without a dialog to show, the engine is left alone.
    EXPECT_TRUE(engine.Transfers().empty());
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, TwoOpenEditorsShareOneClassRegistration) {
    TestEditor& first = Make();
    // A local editor, destroyed at the end of the test body and so before TearDown takes the host
    // away.
    TestEditor second;
    first.Op(VC_EDIT_OPEN);
    second.Op(VC_EDIT_OPEN);
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 2);
    EXPECT_NE(first.controlsThread.load(), second.controlsThread.load());
    first.Op(VC_EDIT_CLOSE);
    // The class has to outlive the first close because the second editor's windows still use it.
    // It goes with the last editor window, as the check after the second close shows.
    EXPECT_TRUE(ClassRegistered(kEditorClassName));
    // The second editor's windows still work after the first one's went.
    second.Op(VC_EDIT_SHOW);
    EXPECT_TRUE(IsWindowVisible(second.frameWindow));
    DWORD ranOn = 0;
    second.OnEditorThread([&] { ranOn = GetCurrentThreadId(); });
    EXPECT_EQ(ranOn, second.controlsThread.load());
    second.Op(VC_EDIT_CLOSE);
    EXPECT_FALSE(ClassRegistered(kEditorClassName));
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
}

TEST_F(EditorTest, FiftyOpenCloseCyclesLeaveNoGdiObjectsOrWindows) {
    TestEditor& e = Make(200, 60, true);
    // One full round with painting included, so that drawing objects are created and released as
    // well as windows.
    auto cycle = [&] {
        e.Op(VC_EDIT_OPEN);
        e.Op(VC_EDIT_SHOW);
        UpdateWindow(e.frameWindow);
        e.OnEditorThread([&] { UpdateWindow(e.frameWindow); });
        e.Op(VC_EDIT_CLOSE);
    };
    cycle();   // first use caches the screen's device contexts
    // The baselines are taken after one complete cycle, so what is created once and kept is not
    // counted as a leak. A single object lost per cycle would show as a difference of 50.
    const int32_t gdi = test_host::LiveGdiObjects();
    const int32_t windows = test_host::LiveWindows();
    const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
    for (int i = 0; i < 50; ++i)
        cycle();
    EXPECT_EQ(test_host::LiveGdiObjects(), gdi);
    EXPECT_EQ(test_host::LiveWindows(), windows);
    EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS), user);
    EXPECT_EQ(WObject::LiveWindows(), 0);
}

}   // namespace

namespace {

// Fails the run instead of hanging it when `action` does not return in time.
void WithinBound(const char* what, DWORD milliseconds, const std::function<void()>& action) {
    // A manual-reset event that starts unset. The action stays on the calling thread, since Close
    // has to be tried from the host's thread, and the waiting is done by the watchdog.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread watchdog([&] {
        if (WaitForSingleObject(done, milliseconds) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "%s did not return within %lu ms\n", what, milliseconds);
            std::fflush(stderr);
            // Ends the process at once without running destructors. The calling thread is stuck at
            // this point, so an orderly shutdown would hang too.
            std::_Exit(3);
        }
    });
    action();
    SetEvent(done);
    // The watchdog must be finished before the handle is closed, because it may still be waiting
    // on it.
    watchdog.join();
    CloseHandle(done);
}

// A window of the editor thread that sends to the host's thread while it is
// destroyed, as the frame's owner is told when an active owned frame goes.
LRESULT CALLBACK SendsOnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // SendMessage to a window of another thread blocks until that thread takes the message. If the
    // host's thread waited for the editor thread without serving sent messages, each would wait
    // for the other forever. WM_NULL itself has no effect. The target window is kept in the user
    // data.
    if (message == WM_DESTROY)
        SendMessageA(reinterpret_cast<HWND>(GetWindowLongPtrA(window, GWLP_USERDATA)), WM_NULL, 0,
                     0);
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(EditorTest, CloseServesTheHostThreadWhileTheEditorThreadSendsToIt) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = SendsOnDestroy;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "TestSendsOnDestroy";
    RegisterClassA(&wc);
    TestEditor& e = Make(200, 60, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    // A window belongs to the thread that creates it, so the child is made on the editor thread.
    // Being a child of the frame, it is destroyed with it during Close, and that is when it sends.
    e.OnEditorThread([&] {
        HWND child = CreateWindowExA(0, "TestSendsOnDestroy", "", WS_CHILD, 0, 0, 1, 1,
                                     e.frameWindow, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(child, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(host->ApplicationWindow()));
    });
    WithinBound("Close", 20000, [&] { e.Op(VC_EDIT_CLOSE); });
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
    // Possible only after Close, since a class cannot be unregistered while a window of it exists.
    UnregisterClassA("TestSendsOnDestroy", GetModuleHandleA(nullptr));
}

TEST_F(EditorTest, CloseReturnsForAnActiveFrameOwnedByTheHostsWindow) {
    // The owner is shown so that activation can pass between it and the frame when the frame goes.
    ShowWindow(host->ApplicationWindow(), SW_SHOWNORMAL);
    TestEditor& e = Make(200, 60, true);
    for (int i = 0; i < 3; ++i) {
        e.Op(VC_EDIT_OPEN);
        e.Op(VC_EDIT_SHOW);
        SetForegroundWindow(e.frameWindow);
        // SetActiveWindow works on windows of the calling thread, so it has to run on the editor
        // thread.
        e.OnEditorThread([&] { SetActiveWindow(e.frameWindow); });
        // The user closes the frame just as the host closes the editor: the
        // editor thread sends 1026 to this thread while it waits.
        PostMessageA(e.frameWindow, WM_SYSCOMMAND, SC_CLOSE, 0);
        WithinBound("Close", 20000, [&] { e.Op(VC_EDIT_CLOSE); });
    }
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
}

}   // namespace

namespace {

BOOL DragFullWindows() {
    // Reads the desktop-wide setting, not something kept per window or per process.
    BOOL on = FALSE;
    SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &on, 0);
    return on;
}

struct DragCase {
    const char* name;
    double option3;
    BOOL whileMoving;
};

class DragSetting : public EditorTest, public ::testing::WithParamInterface<DragCase> {};

// With the host's option 3 at 0, full-window dragging is off while the frame
// is moved and comes back afterwards; any other answer leaves it alone.
TEST_P(DragSetting, FollowsTheHostsOption) {
    // The setting belongs to the user's desktop, so it is saved here and put back at the end.
    // Forcing it on first makes a switch to off visible whatever the machine was set to.
    const BOOL original = DragFullWindows();
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, TRUE, nullptr, 0);
    host->option3 = GetParam().option3;
    TestEditor& e = Make();
    e.Op(VC_EDIT_OPEN);
    // Hit code HTNOWHERE: the default procedure starts no move loop.
    SendMessageA(e.frameWindow, WM_NCLBUTTONDOWN, HTNOWHERE, 0);
    EXPECT_EQ(DragFullWindows(), GetParam().whileMoving);
    SendMessageA(e.frameWindow, WM_NCLBUTTONUP, HTNOWHERE, 0);
    EXPECT_EQ(DragFullWindows(), TRUE);
    // A second press checks the other way a move can end: WM_EXITSIZEMOVE with no button-up
    // message must restore the setting as well.
    SendMessageA(e.frameWindow, WM_NCLBUTTONDOWN, HTNOWHERE, 0);
    SendMessageA(e.frameWindow, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(DragFullWindows(), TRUE);
    e.Op(VC_EDIT_CLOSE);
    SystemParametersInfoA(SPI_SETDRAGFULLWINDOWS, original, nullptr, 0);
}

INSTANTIATE_TEST_SUITE_P(Option3, DragSetting,
                         ::testing::Values(DragCase{"Zero", 0.0, FALSE},
                                           DragCase{"One", 1.0, TRUE}),
                         [](const auto& info) { return std::string(info.param.name); });

}   // namespace

namespace {

TEST_F(EditorTest, EmbeddedModeBuildsTheControlsInTheHostsWindow) {
    HWND hostWindow = host->ApplicationWindow();
    // A marker standing for data the host keeps in its own window. It is compared at the end to
    // show that the editor did not overwrite it.
    SetWindowLongPtrA(hostWindow, GWLP_USERDATA, 0x5A5A);
    TestEditor& e = Make(120, 40);
    EXPECT_EQ(e.Op(VC_EDIT_EMBED_CREATE, reinterpret_cast<intptr_t>(hostWindow)), 1);
    ASSERT_NE(e.display, nullptr);
    EXPECT_EQ(GetParent(e.display->Window()), hostWindow);
    // Embedded controls are built on the calling thread, so no editor thread is involved here.
    EXPECT_EQ(e.controlsThread.load(), GetCurrentThreadId());

    HDC dc = GetDC(hostWindow);
    // The message is passed as four words in the order window, message, wParam, lParam.
    // WM_ERASEBKGND carries the device context in wParam, so a real one is supplied.
    intptr_t words[4] = {reinterpret_cast<intptr_t>(hostWindow), WM_ERASEBKGND,
                         reinterpret_cast<intptr_t>(dc), 0};
    EXPECT_EQ(e.Op(VC_EDIT_EMBED_MESSAGE, reinterpret_cast<intptr_t>(words)), 1);
    ReleaseDC(hostWindow, dc);

    EXPECT_EQ(e.Op(VC_EDIT_EMBED_DESTROY), 1);
    EXPECT_EQ(e.contentWindow, nullptr);
    EXPECT_EQ(WObject::LiveWindows(), 0);

    // Closing an editor that only names the host's window leaves that window's data alone.
    EXPECT_EQ(e.Op(VC_EDIT_EMBED_WINDOW, reinterpret_cast<intptr_t>(hostWindow)), 1);
    EXPECT_EQ(e.contentWindow, hostWindow);
    e.Op(VC_EDIT_CLOSE);
    EXPECT_EQ(GetWindowLongPtrA(hostWindow, GWLP_USERDATA), 0x5A5A);
}

TEST_F(EditorTest, FrameWithoutCaptionHasNoTitleNoCaptionButtonAndNoRollUp) {
    TestEditor& e = Make(150, 50);
    // Set before the open, because the frame's style is chosen when the window is created.
    e.noCaption = true;
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    // WS_CAPTION consists of two style bits, and the mask checks that neither is set.
    EXPECT_EQ(GetWindowLongA(e.frameWindow, GWL_STYLE) & WS_CAPTION, 0);
    // The "x" shows that the empty string below was really written by the call.
    char text[64] = "x";
    GetWindowTextA(e.frameWindow, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(e.captionButtons.window, nullptr);
    const SIZE client = ClientSize(e.frameWindow);
    EXPECT_EQ(client.cx, 150);
    EXPECT_EQ(client.cy, 50);
    SendMessageA(e.frameWindow, WM_NCLBUTTONDBLCLK, HTCAPTION, 0);
    EXPECT_EQ(e.rolledUp, 0);
    e.Op(VC_EDIT_CLOSE);
}

TEST_F(EditorTest, StripIsPaintedBlackWithTheButtonsPictures) {
    TestEditor& e = Make(200, 60, true);
    e.Op(VC_EDIT_OPEN);
    e.Op(VC_EDIT_SHOW);
    // RDW_UPDATENOW paints before the call returns, so the pixels read below come from a finished
    // drawing.
    e.OnEditorThread([&] {
        RedrawWindow(e.frameWindow, nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    });
    HDC dc = GetDC(e.frameWindow);
    // x = 100 lies between the mute button, which starts at 37, and the preset button, which
    // starts at 164.
    EXPECT_EQ(GetPixel(dc, 100, 10), RGB(0, 0, 0));   // between the buttons
    ReleaseDC(e.frameWindow, dc);
    dc = GetDC(e.contentWindow);
    EXPECT_EQ(GetPixel(dc, 150, 40), RGB(0, 0, 128));   // the content's own fill
    ReleaseDC(e.contentWindow, dc);
    // Each strip button shows the off frame of its picture.
    for (WButton* button : {e.effectOffButton, e.muteButton, e.presetButton}) {
        int w = 0, h = 0;
        const auto picture = control_harness::BitmapPixels(button->pictureOn, &w, &h);
        ASSERT_FALSE(picture.empty());
        HDC bdc = GetDC(button->Window());
        int wrong = 0;
        // The picture holds four frames stacked from top to bottom, and the top quarter is
        // compared row by row. Mismatches are counted so that a wrong picture gives one failure
        // per button, not one per pixel.
        for (int y = 0; y < h / 4; ++y)
            for (int x = 0; x < w; ++x)
                wrong += GetPixel(bdc, x, y) != picture[y * w + x];
        ReleaseDC(button->Window(), bdc);
        EXPECT_EQ(wrong, 0) << "button " << button->buttonId;
    }
    e.Op(VC_EDIT_CLOSE);
}

}   // namespace

namespace {

// On the Windows 95 family Open posts the build message and returns at once.
TEST_F(EditorTest, PostedBuildCreatesTheControlsOnTheEditorThreadAfterOpenReturns) {
    TestEditor& e = Make(200, 60, true);
    // Chosen before the open, which then no longer guarantees that the controls exist when it
    // returns.
    e.postOpen = 1;
    e.Op(VC_EDIT_OPEN);
    ASSERT_TRUE(host->PumpUntil([&] { return e.createdControls.load() == 1; }));
    EXPECT_NE(e.controlsThread.load(), GetCurrentThreadId());
    // The strip's buttons get a wait of their own, because the content's controls being counted
    // does not prove that the strip is built.
    EXPECT_TRUE(host->PumpUntil([&] { return e.presetButton != nullptr; }));
    e.Op(VC_EDIT_CLOSE);
    EXPECT_EQ(e.destroyedControls.load(), 1);
    EXPECT_EQ(WObject::LiveWindows(), 0);
}

}   // namespace
