// The host releases the generic editor while the editor is still inside the
// handling of a control's message: from its own notification handler when the
// editor is embedded, or while the value dialog of a double click is open in
// the editor's thread (the validator's "released under an open value dialog").
// The control that sent the message is destroyed there and must not be touched
// afterwards. Freed memory is made inaccessible, so a touch faults every time
// instead of only when the heap has reused the block.
#include "editor/KEasyUI.h"

#include "framework/KParameterSet.h"
#include "host/module/EditorBridge.h"
#include "host/module/ModuleState.h"
#include "tests/controls/support/FreedPages.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/support/TestHost.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

constexpr ParamSpec kParams[2] = {
    {"gain", "Gain", VC_PARAM_NUMBER, -12.0f, 12.0f, 0.1f, "dB", 0, 0.0f, 0, true},
    {"mix", "Mix", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 1, 0.25f, 0, true},
};
constexpr int32_t kOrder[2] = {0, 1};
constexpr ParamTable kTable = {"Two", 2, kParams, kOrder};

class TwoRows : public KParameterSet<TwoRows, 2> {
public:
    TwoRows() : KParameterSet(kTable) {}
};

constexpr int32_t kRow = 1;
constexpr int32_t kValueId = KEasyUI::kValueIdBase + kRow;
constexpr int32_t kSliderId = KEasyUI::kSliderIdBase + kRow;

EditorInterface* NewEditor(TwoRows& set) {
    return static_cast<KEasyUI*>(NewEasyEditor(set.Interface(), "Two", 100, 0, nullptr, nullptr))
        ->Interface();
}

int32_t Op(EditorInterface* editor, int32_t opcode, intptr_t a = 0) {
    return editor->dispatch(editor, opcode, a, 0);
}

// The host's window of an embedded editor: it forwards the controls' messages
// through opcode 30, except the one on which it destroys the controls and
// releases the editor on the spot.
class ReleasingHost {
public:
    ReleasingHost(EditorInterface* e, UINT releaseOn, WPARAM fromId)
        : editor(e), message(releaseOn), id(fromId) {
        WNDCLASSA existing{};
        if (!GetClassInfoA(GetModuleHandleA(nullptr), kClass, &existing)) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = kClass;
            RegisterClassA(&wc);
        }
        window = CreateWindowExA(0, kClass, "", WS_POPUP | WS_CLIPCHILDREN, 40, 40, 500, 200,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        Op(editor, VC_EDIT_EMBED_CREATE, reinterpret_cast<intptr_t>(window));
    }
    ~ReleasingHost() {
        if (editor != nullptr) {
            Op(editor, VC_EDIT_EMBED_DESTROY);
            Op(editor, VC_EDIT_RELEASE);
        }
        DestroyWindow(window);
    }
    HWND Window() const { return window; }
    bool Released() const { return editor == nullptr; }
    // Sent from another thread: the host releases the editor when its thread
    // serves it, wherever that thread is.
    static constexpr UINT kReleaseNow = WM_APP + 5;

private:
    static constexpr char kClass[] = "ReleasingHost";
    void Release() {
        Op(editor, VC_EDIT_EMBED_DESTROY);
        Op(editor, VC_EDIT_RELEASE);
        editor = nullptr;
    }
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ReleasingHost*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        if (self != nullptr && self->editor != nullptr && message == kReleaseNow) {
            self->Release();
            return 0;
        }
        if (self == nullptr || self->editor == nullptr ||
            (message != WM_COMMAND && message != WM_NOTIFY))
            return DefWindowProcA(window, message, wParam, lParam);
        if (message == self->message && wParam == self->id) {
            self->Release();
            return 0;
        }
        intptr_t words[4] = {reinterpret_cast<intptr_t>(window), static_cast<intptr_t>(message),
                             static_cast<intptr_t>(wParam), static_cast<intptr_t>(lParam)};
        return self->editor->dispatch(self->editor, VC_EDIT_EMBED_MESSAGE,
                                      reinterpret_cast<intptr_t>(words), 0);
    }

    EditorInterface* editor;
    UINT message;
    WPARAM id;
    HWND window = nullptr;
};

struct ReleaseCase {
    const char* name;
    int32_t controlId;
    UINT input;   // what the user does to the control
    int x;
    UINT releaseOn;   // what the control sends that makes the host release
};

class EmbeddedEditorReleased : public ::testing::TestWithParam<ReleaseCase> {
protected:
    static void SetUpTestSuite() { host = new test_host::Host(); }
    static void TearDownTestSuite() {
        delete host;
        host = nullptr;
    }
    static test_host::Host* host;
};

test_host::Host* EmbeddedEditorReleased::host = nullptr;

TEST_P(EmbeddedEditorReleased, FromTheHostsHandlerOfAControlsMessage) {
    const ReleaseCase& c = GetParam();
    TwoRows set;
    {
        freed_pages::Armed armed;
        ReleasingHost embedding(NewEditor(set), c.releaseOn, static_cast<WPARAM>(c.controlId));
        HWND control = GetDlgItem(embedding.Window(), c.controlId);
        ASSERT_NE(control, nullptr);
        SendMessageA(control, c.input, MK_LBUTTON, MAKELPARAM(c.x, 5));
        EXPECT_TRUE(embedding.Released());
        EXPECT_FALSE(IsWindow(control));
    }
    EXPECT_EQ(module_state::LiveObjects(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, EmbeddedEditorReleased,
    ::testing::Values(ReleaseCase{"DoubleClickOnTheValue", kValueId, WM_LBUTTONDBLCLK, 5,
                                  WM_NOTIFY},
                      ReleaseCase{"PressOnTheSlider", kSliderId, WM_LBUTTONDOWN, 150, WM_COMMAND}),
    [](const ::testing::TestParamInfo<ReleaseCase>& info) { return std::string(info.param.name); });

// Embedded, the double click opens the value dialog on the host's thread; the
// host releases the editor from a message its thread serves in the dialog's
// loop, and then the dialog is confirmed: the editor is gone when it ends.
TEST_F(EmbeddedEditorReleased, WhileTheValueDialogOfADoubleClickIsOpen) {
    TwoRows set;
    {
        freed_pages::Armed armed;
        ReleasingHost embedding(NewEditor(set), 0, 0);
        HWND display = GetDlgItem(embedding.Window(), kValueId);
        ASSERT_NE(display, nullptr);
        const HWND host = embedding.Window();
        bool opened = false;
        std::thread user([&] {
            HWND dialog = nullptr;
            for (int32_t polls = 0; polls < 1000 && dialog == nullptr; ++polls) {
                dialog = editor_kit::FindValueDialog();
                if (dialog == nullptr)
                    Sleep(10);
            }
            if (dialog == nullptr)
                return;
            opened = true;
            SendMessageA(host, ReleasingHost::kReleaseNow, 0, 0);
            PostMessageA(GetDlgItem(dialog, 303), WM_KEYDOWN, VK_RETURN, 1);
        });
        SendMessageA(display, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        user.join();
        ASSERT_TRUE(opened) << "the double click opened no value dialog";
        EXPECT_TRUE(embedding.Released());
        EXPECT_FALSE(IsWindow(display));
        EXPECT_EQ(editor_kit::FindValueDialog(), nullptr);
    }
    EXPECT_EQ(module_state::LiveObjects(), 0);
}

// The editor in its own thread: the double click opens the value dialog there,
// and the host releases the editor while the dialog is open. The release
// closes the editor first, which destroys the controls inside the dialog's
// modal loop, under the double click's handling.
TEST(OpenEditorReleased, WhileTheValueDialogOfADoubleClickIsOpen) {
    test_host::Host host;
    TwoRows set;
    {
        freed_pages::Armed armed;
        EditorInterface* editor = NewEditor(set);
        AudioFormat format{44100, 2, 0, 16};
        Op(editor, VC_EDIT_OPEN, reinterpret_cast<intptr_t>(&format));
        Op(editor, VC_EDIT_SHOW);
        HWND frame = nullptr;
        Op(editor, VC_EDIT_GET_FRAME, reinterpret_cast<intptr_t>(&frame));
        HWND content = frame != nullptr ? FindWindowExA(frame, nullptr, kEditorClassName, nullptr)
                                        : nullptr;
        HWND display = content != nullptr ? GetDlgItem(content, kValueId) : nullptr;
        ASSERT_NE(display, nullptr);
        PostMessageA(display, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
        const bool opened =
            host.PumpUntil([] { return editor_kit::FindValueDialog() != nullptr; }, 10000);
        Op(editor, VC_EDIT_RELEASE);
        ASSERT_TRUE(opened) << "the double click opened no value dialog";
        EXPECT_FALSE(IsWindow(display));
        EXPECT_EQ(editor_kit::FindValueDialog(), nullptr);
    }
    EXPECT_EQ(module_state::LiveObjects(), 0);
}

}   // namespace
