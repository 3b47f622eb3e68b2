// The frame's caption button: where it sits, and the press tracking that
// decides whether a press becomes a click (window messages as the window
// system delivers them to the editor thread).
#include "editor/TCaptionButton.h"

#include "editor/KStandardUI.h"
#include "editor/ThemeApi.h"
#include "tests/editor/support/TestEditor.h"
#include "tests/editor/support/TestHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using test_editor::TestEditor;
using test_host::Host;

class CaptionButton : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<Host>();
        Start();
    }
    void Start() {
        editor = std::make_unique<TestEditor>(200, 60);
        editor->Op(VC_EDIT_OPEN);
        editor->Op(VC_EDIT_SHOW);
        frame = editor->frameWindow;
        GetWindowRect(frame, &unrolled);
    }
    void TearDown() override {
        editor.reset();
        host.reset();
    }

    // A point of the button, in the frame's client coordinates.
    POINT ButtonPoint() const {
        RECT window{};
        GetWindowRect(frame, &window);
        const RECT r = editor->captionButtons.ButtonRect();
        POINT p{window.left + (r.left + r.right) / 2, window.top + (r.top + r.bottom) / 2};
        ScreenToClient(frame, &p);
        return p;
    }
    void Post(UINT message, POINT p, WPARAM wParam = 0) {
        PostMessageA(frame, message, wParam, MAKELPARAM(p.x, p.y));
    }
    void Press() { PostMessageA(frame, WM_NCLBUTTONDOWN, TCaptionButton::kHitCode, 0); }
    LONG Height() const {
        RECT r{};
        GetWindowRect(frame, &r);
        return r.bottom - r.top;
    }

    std::unique_ptr<Host> host;
    std::unique_ptr<TestEditor> editor;
    HWND frame = nullptr;
    RECT unrolled{};
};

TEST_F(CaptionButton, SitsLeftOfTheSystemButtonsAndAnswersItsHitCode) {
    TCaptionButton& button = editor->captionButtons;
    ASSERT_EQ(button.window, frame);
    RECT client{};
    GetClientRect(frame, &client);
    const int32_t width = GetSystemMetrics(SM_CXSIZE) - 2;
    // A minimise box and a system menu: three widths for the slot, one for the box.
    EXPECT_EQ(button.ButtonRect().left, client.right - GetSystemMetrics(SM_CXBORDER) -
                                            GetSystemMetrics(SM_CXDLGFRAME) - 3 * width -
                                            1 * width - 8);
    EXPECT_EQ(button.ButtonRect().right - button.ButtonRect().left, width);

    POINT inside = ButtonPoint();
    ClientToScreen(frame, &inside);
    EXPECT_EQ(SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)),
              TCaptionButton::kHitCode);
    EXPECT_NE(SendMessageA(frame, WM_NCHITTEST, 0, MAKELPARAM(inside.x - 40, inside.y)),
              TCaptionButton::kHitCode);
}

TEST_F(CaptionButton, ReleasingOutsideDoesNotRoll) {
    const POINT in = ButtonPoint();
    const POINT out{in.x - 60, in.y};
    Press();
    Post(WM_MOUSEMOVE, out);
    Post(WM_LBUTTONUP, out);
    editor->OnEditorThread([] {});
    EXPECT_EQ(editor->rolledUp, 0);
    EXPECT_EQ(Height(), unrolled.bottom - unrolled.top);
}

TEST_F(CaptionButton, LeavingAndComingBackBeforeTheReleaseRolls) {
    const POINT in = ButtonPoint();
    const POINT out{in.x, in.y + 200};
    Press();
    Post(WM_MOUSEMOVE, out);
    Post(WM_MOUSEMOVE, in);
    Post(WM_LBUTTONUP, in);
    editor->OnEditorThread([] {});
    EXPECT_EQ(editor->rolledUp, 1);
    Press();
    Post(WM_LBUTTONUP, in);
    editor->OnEditorThread([] {});
    EXPECT_EQ(editor->rolledUp, 0);
    EXPECT_EQ(Height(), unrolled.bottom - unrolled.top);
}

TEST_F(CaptionButton, ClosingTheEditorDuringAPressEndsItWithoutAClick) {
    Press();
    // Tracking has begun once the frame holds the mouse capture (a posted
    // call would not run: tracking drops the frame's other messages).
    ASSERT_TRUE(host->PumpUntil([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetGUIThreadInfo(editor->threadId, &info) && info.hwndCapture == frame;
    }));
    editor->Op(VC_EDIT_CLOSE);   // WM_QUIT reaches the tracking loop
    EXPECT_EQ(editor->rolledUp, 0);
    EXPECT_EQ(KStandardUI::LiveEditorWindows(), 0);
}

// The button is drawn again whenever the frame's caption is: after the title
// changes and after the frame is activated or deactivated.
TEST_F(CaptionButton, RepaintsAfterTitleChangeAndActivation) {
    const RECT r = editor->captionButtons.ButtonRect();
    auto scribble = [&] {
        editor->OnEditorThread([&] {
            HDC dc = GetWindowDC(frame);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(dc, &r, red);
            DeleteObject(red);
            ReleaseDC(frame, dc);
        });
    };
    auto innerPixel = [&] {
        HDC dc = GetWindowDC(frame);
        const COLORREF c = GetPixel(dc, r.left + 2, r.top + 2);
        ReleaseDC(frame, dc);
        return c;
    };
    // The caption's repaint is a paint message, which the editor thread takes
    // only once no other message waits (under Wine it may also follow an X
    // event): flush what is pending there and look again until the pixel is
    // the face or a generous bound runs out. A button that is never drawn
    // again still fails.
    auto settledPixel = [&](COLORREF wanted) {
        COLORREF c = innerPixel();
        for (int round = 0; round < 500 && c != wanted; ++round) {
            editor->OnEditorThread([&] { UpdateWindow(frame); });
            c = innerPixel();
            if (c != wanted)
                Sleep(20);
        }
        return c;
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    scribble();
    ASSERT_EQ(innerPixel(), RGB(255, 0, 0));
    editor->Op(VC_EDIT_SET_TITLE, reinterpret_cast<intptr_t>("Renamed"));
    EXPECT_EQ(settledPixel(face), face);

    scribble();
    ASSERT_EQ(innerPixel(), RGB(255, 0, 0));
    SendMessageA(frame, WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(settledPixel(face), face);
}

class CaptionFace : public CaptionButton, public ::testing::WithParamInterface<double> {};

// Themes off, or on with a style that is not one of the two recognised ones
// (the test machine has neither): the classic look.
TEST_P(CaptionFace, ClassicFaceWithAnInvertedBar) {
    editor.reset();
    host->option2 = GetParam();
    Start();
    ASSERT_EQ(ThemeApi::Instance() != nullptr, GetParam() != 0.0);
    ASSERT_FALSE(ThemeApi::IsRecognisedStyle());
    TCaptionButton& button = editor->captionButtons;
    editor->OnEditorThread([&] { button.Paint(0); });
    const RECT r = button.ButtonRect();
    HDC dc = GetWindowDC(frame);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const COLORREF centre = GetPixel(dc, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    const COLORREF inner = GetPixel(dc, r.left + 2, r.top + 2);
    const COLORREF topEdge = GetPixel(dc, r.left + 2, r.top);
    ReleaseDC(frame, dc);
    EXPECT_EQ(inner, face);
    EXPECT_EQ(topEdge, GetSysColor(COLOR_BTNHIGHLIGHT));
    // The bar across the middle: the face inverted, or dimmed towards the face
    // when the frame is not active.
    const COLORREF inverted =
        RGB(255 - GetRValue(face), 255 - GetGValue(face), 255 - GetBValue(face));
    auto dim = [](int f, int g) { return 86 * f / 100 + 14 * g / 100; };
    const COLORREF dimmed = RGB(dim(GetRValue(face), GetRValue(inverted)),
                                dim(GetGValue(face), GetGValue(inverted)),
                                dim(GetBValue(face), GetBValue(inverted)));
    EXPECT_TRUE(centre == inverted || centre == dimmed) << std::hex << centre;
}

INSTANTIATE_TEST_SUITE_P(Option2, CaptionFace, ::testing::Values(0.0, 1.0));

}   // namespace
