/*
 * Places, paints and tracks one extra button in a window's caption. Attach settles which window
 * carries it and how big it is, and ButtonRect derives the position afresh from the window's
 * current styles, so painting and hit testing agree. HandleNonClient ties it together: a hit
 * answers kHitCode, Windows hands that code back with the button press, and TrackPress then runs
 * its own message loop until release or quit. The outcome goes to OnClick, which toggles the
 * owner's roll-up. Paint draws through ThemeApi when a recognised style is active and with plain
 * GDI otherwise.
 */
#include "editor/TCaptionButton.h"

#include "editor/KStandardUI.h"
#include "editor/ThemeApi.h"

namespace {

constexpr DWORD kTrackingPollMs = 50;   // upper bound on how late a close is noticed during a press

constexpr int kPartCaptionButton = 15;   // WP_MINBUTTON: its face, symbol stretched away
constexpr int kPartHelpButton = 23;      // WP_HELPBUTTON
constexpr int kPropContentMargins = 3602;
constexpr int kPropFillColorHint = 3821;
constexpr COLORREF kDarkRed = RGB(200, 0, 0);

// With a face channel of 192 the glyph channel becomes 63.
COLORREF Invert(COLORREF c) {
    return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c));
}

// 86 % of the face plus 14 % of the glyph, per channel, each term rounded down.
COLORREF Dimmed(COLORREF face, COLORREF glyph) {
    // For face 192 and glyph 63 this gives 165 + 8 = 173, close to the face, so the glyph looks
    // faded.
    auto mix = [](int f, int g) { return 86 * f / 100 + 14 * g / 100; };
    return RGB(mix(GetRValue(face), GetRValue(glyph)), mix(GetGValue(face), GetGValue(glyph)),
               mix(GetBValue(face), GetBValue(glyph)));
}

void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    const COLORREF old = SetBkColor(dc, color);
    // With ETO_OPAQUE and no text the call only fills the rectangle with the background colour, so
    // no brush has to be created.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// A two-segment line in one solid pen; the end point itself is not drawn.
void Polyline3(HDC dc, int colorIndex, POINT a, POINT b, POINT c) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(colorIndex));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, a.x, a.y, nullptr);
    LineTo(dc, b.x, b.y);
    LineTo(dc, c.x, c.y);
    // The pen must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(pen);
}

}   // namespace

TCaptionButton::TCaptionButton(KStandardUI* editor)
    : owner(editor), window(editor != nullptr ? editor->contentWindow : nullptr) {}

void TCaptionButton::OnClick(bool inside) {
    if (inside && owner != nullptr)
        owner->ToggleRollUp();
}

void TCaptionButton::Attach(HWND frame) {
    if (slotOffset < 0)
        return;
    // WS_CAPTION consists of two style bits, so the whole mask is compared; a window with only a
    // border would pass a plain non-zero test. Without a caption the window from the constructor
    // is kept.
    if ((GetWindowLongA(frame, GWL_STYLE) & WS_CAPTION) == WS_CAPTION)
        window = frame;
    // Tool windows have a smaller caption with its own button metrics.
    if (GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) {
        buttonWidth = GetSystemMetrics(SM_CXSMSIZE) - 2;
        buttonHeight = GetSystemMetrics(SM_CYSMSIZE) - 4;
    } else {
        buttonWidth = GetSystemMetrics(SM_CXSIZE) - 2;
        buttonHeight = GetSystemMetrics(SM_CYSIZE) - 4;
    }
}

RECT TCaptionButton::ButtonRect() const {
    RECT client{};
    GetClientRect(window, &client);
    const LONG style = GetWindowLongA(window, GWL_STYLE);
    const LONG exStyle = GetWindowLongA(window, GWL_EXSTYLE);
    // Counts leftwards from the client's right edge. With right 400, border 1, dialog frame 3,
    // width 16 and slotOffset 1 this is 400 - 1 - (3 + 48) = 348; minimise and maximise boxes take
    // it to 316, and the final 8 pixels to 308.
    int x = client.right - GetSystemMetrics(SM_CXBORDER) -
            (GetSystemMetrics(SM_CXDLGFRAME) + (slotOffset + 2) * buttonWidth);
    if (style & WS_MAXIMIZEBOX)
        x -= buttonWidth;
    if (style & WS_MINIMIZEBOX)
        x -= buttonWidth;
    if (exStyle & WS_EX_CONTEXTHELP)
        x -= buttonWidth;
    x -= 8;
    int frameThickness = (style & WS_THICKFRAME) ? GetSystemMetrics(SM_CYSIZEFRAME)
                                                 : GetSystemMetrics(SM_CYDLGFRAME);
    if ((style & WS_CAPTION) != WS_CAPTION)
        frameThickness = 0;
    // Centres the button in the caption, rounding up: caption 19, border 1 and height 14 give (19
    // - 1 - 14 + 1) / 2 = 2, and a frame of 3 puts the top at 5.
    const int y =
        (GetSystemMetrics(SM_CYCAPTION) - GetSystemMetrics(SM_CYBORDER) - buttonHeight + 1) / 2 +
        frameThickness;
    return RECT{x, y, x + buttonWidth, y + buttonHeight};
}

bool TCaptionButton::HitTest(POINT p) const {
    if (IsIconic(window))
        return false;
    RECT windowRect{};
    GetWindowRect(window, &windowRect);
    RECT r = ButtonRect();
    // ButtonRect counts from the window's corner while the point is in screen coordinates. Right
    // and bottom edges are exclusive.
    OffsetRect(&r, windowRect.left, windowRect.top);
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool TCaptionButton::HandleNonClient(HWND receiver, UINT message, WPARAM wParam, LPARAM lParam,
                                     LRESULT* result) {
    if (window == nullptr || receiver != window)
        return false;
    switch (message) {
    case WM_SETTEXT:
    case WM_NCACTIVATE:
        *result = DefWindowProcA(window, message, wParam, lParam);
        // Default handling of these two messages may redraw the caption over the button, so the
        // frame is invalidated to bring on a WM_NCPAINT, which paints it again.
        RedrawWindow(window, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
        return true;
    case WM_NCHITTEST: {
        // The halves are signed: on a monitor left of the primary one, x can be 0xFFF6, meaning
        // -10.
        const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (!HitTest(p))
            return false;
        *result = kHitCode;
        return true;
    }
    case WM_NCPAINT: {
        RECT windowRect{};
        GetWindowRect(window, &windowRect);
        RECT button = ButtonRect();
        OffsetRect(&button, windowRect.left, windowRect.top);
        HRGN region = CreateRectRgnIndirect(&windowRect);
        // A wParam of 1 stands for the whole frame, which the window rectangle already covers; a
        // larger value is a region handle, copied so that the sender's region stays unchanged.
        if (wParam > 1)
            CombineRgn(region, reinterpret_cast<HRGN>(wParam), nullptr, RGN_COPY);
        HRGN hole = CreateRectRgnIndirect(&button);
        // The button's area is cut out of the region given to the default painting, which keeps
        // the caption from being drawn there first and flickering.
        CombineRgn(region, region, hole, RGN_DIFF);
        DeleteObject(hole);
        DefWindowProcA(window, WM_NCPAINT, reinterpret_cast<WPARAM>(region), 0);
        DeleteObject(region);
        Paint(0);
        *result = 0;
        return true;
    }
    case WM_NCLBUTTONDOWN:
        if (wParam != static_cast<WPARAM>(kHitCode))
            return false;
        TrackPress();
        *result = 0;
        return true;
    default: return false;
    }
}

void TCaptionButton::TrackPress() {
    // With capture, moves and the release arrive even when the pointer is outside the window, and
    // as client messages, not non-client ones.
    SetCapture(window);
    bool pressed = true;
    bool drawn = false;
    bool outcome = false;
    MSG msg;
    // WM_QUIT is only looked at, not removed, so the outer message loop still receives it. If it
    // is already waiting, the loop is skipped and the outcome stays false.
    if (!PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
        for (;;) {
            // Repaints only on a change. The differing start values make the first pass draw the
            // pressed face.
            if (pressed != drawn) {
                Paint(pressed ? 1 : 0);
                drawn = pressed;
            }
            if (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
                break;   // the editor is closing: no click
            // Look before waiting: the release may already be queued with the
            // press. The wait is bounded and also wakes for input already seen:
            // a quit posted between the two looks above marks the queue as seen,
            // and WaitMessage would then sleep through it.
            if (!PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
                MsgWaitForMultipleObjectsEx(0, nullptr, kTrackingPollMs, QS_ALLINPUT,
                                            MWMO_INPUTAVAILABLE);
                continue;
            }
            if (msg.message != WM_MOUSEMOVE && msg.message != WM_LBUTTONUP)
                continue;
            // The caption lies above the client area, so y is normally negative here; read
            // unsigned, -20 would become 65516.
            POINT p{static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            ClientToScreen(window, &p);
            pressed = HitTest(p);
            if (msg.message == WM_LBUTTONUP) {
                // Only the release position decides: dragging off and back on still clicks,
                // releasing outside does not.
                outcome = pressed;
                break;
            }
        }
    }
    Paint(0);
    ReleaseCapture();
    OnClick(outcome);
}

void TCaptionButton::Paint(int32_t state) {
    if (window == nullptr || IsIconic(window))
        return;
    // This DC spans the whole window with its origin at the window's corner, so ButtonRect can be
    // used without an offset.
    HDC dc = GetWindowDC(window);
    if (dc == nullptr)
        return;
    const RECT r = ButtonRect();

    COLORREF face = GetSysColor(COLOR_BTNFACE);
    HWND focus = GetFocus();
    bool active = GetActiveWindow() == window || focus == window ||
                  (focus != nullptr && IsChild(window, focus));
    const bool enabled = IsWindowEnabled(window) != FALSE;

    HTHEME theme = ThemeApi::OpenTheme(window);
    ThemeApi* api = ThemeApi::Instance();
    const bool themed = theme != nullptr && api != nullptr && ThemeApi::IsRecognisedStyle();
    if (themed) {
        const int part = glyphStyle == 2 ? kPartHelpButton : kPartCaptionButton;
        int partState;
        if (state == 4 && glyphStyle == 2) {
            partState = 3;
        } else if (state == 1) {
            // A press uses part state 2 and counts as active, so its glyph is not dimmed unless
            // the window is disabled.
            partState = 2;
            active = true;
        } else {
            partState = enabled ? 1 : 4;
        }
        api->DrawThemeBackground(theme, dc, part, partState, &r, nullptr);
        // Zeroed first: if the margins cannot be fetched, the inner rectangle equals the whole
        // button.
        MARGINS m{};
        api->GetThemeMargins(theme, dc, part, partState, kPropContentMargins, &r, &m);
        const RECT inner{r.left + m.cxLeftWidth, r.top + m.cyTopHeight, r.right - m.cxRightWidth,
                         r.bottom - m.cyBottomHeight};
        if (glyphStyle != 2) {
            // The upper half of the face stretched over all of it removes the part's symbol.
            const int w = inner.right - inner.left;
            const int h = inner.bottom - inner.top;
            StretchBlt(dc, inner.left, inner.top, w, h, dc, inner.left, inner.top, w, h / 2,
                       SRCCOPY);
            COLORREF hint = 0;
            // Without a colour hint the face counts as black, which makes an inverted glyph white,
            // or 35 per channel once dimmed.
            face = SUCCEEDED(api->GetThemeColor(theme, part, partState, kPropFillColorHint, &hint))
                       ? hint
                       : RGB(0, 0, 0);
        }
    }

    // The theme's help part brings its own symbol; everything else gets its glyph here, and its
    // borders too when unthemed.
    if (!(themed && glyphStyle == 2)) {
        COLORREF glyph = glyphStyle == 1 ? kDarkRed : Invert(face);
        if (!active || !enabled)
            glyph = Dimmed(face, glyph);
        RECT inset = r;
        InflateRect(&inset, -1, -1);
        if (!themed)
            FillSolid(dc, inset, face);
        RECT g = inset;
        const int t = themed ? 1 : 0;
        if (glyphStyle == 0) {
            // A 16 by 14 button has a 14 by 12 inset: the bar starts 5 rows down, is 2 high and 10
            // wide, or 3 high and 8 wide when themed.
            g.top += (g.bottom - g.top - 2) / 2;
            g.bottom = g.top + 2 + t;
            g.left += 2 + t;
            g.right -= 2 + t;
        } else if (glyphStyle == 1) {
            const int w = g.right - g.left;
            const int h = g.bottom - g.top;
            g.left += w / 3;
            g.top += h / 3;
            g.right -= h / 3;
            g.bottom -= h / 3;
        }
        if (state == 4)
            OffsetRect(&g, 1, 1);
        if (glyphStyle != 2) {
            // Two overlapping rectangles leave the corners open.
            FillSolid(dc, RECT{g.left, g.top + 1, g.right, g.bottom - 1}, glyph);
            FillSolid(dc, RECT{g.left + 1, g.top, g.right - 1, g.bottom}, glyph);
        }
        if (!themed) {
            const LONG L = r.left, T = r.top, R = r.right, B = r.bottom;
            // The sunken variant swaps the light and dark edges, matching the glyph's shift by one
            // pixel.
            if (state == 4) {
                Polyline3(dc, COLOR_BTNHIGHLIGHT, {L, B - 1}, {R - 1, B - 1}, {R - 1, T});
                Polyline3(dc, COLOR_3DDKSHADOW, {L, B - 2}, {L, T}, {R - 1, T});
                Polyline3(dc, COLOR_BTNSHADOW, {L + 1, B - 3}, {L + 1, T + 1}, {R - 2, T + 1});
            } else {
                Polyline3(dc, COLOR_BTNHIGHLIGHT, {L, B - 1}, {L, T}, {R, T});
                // Drawn after the highlight, so the two shared corners end up dark. The end at T -
                // 1 is what gets row T painted.
                Polyline3(dc, COLOR_3DDKSHADOW, {L, B - 1}, {R - 1, B - 1}, {R - 1, T - 1});
                Polyline3(dc, COLOR_BTNSHADOW, {L + 1, B - 2}, {R - 2, B - 2}, {R - 2, T});
            }
        }
    }

    // A theme can be open although its style is not recognised, so closing depends on the handle,
    // not on themed.
    if (theme != nullptr && api != nullptr)
        api->CloseThemeData(theme);
    ReleaseDC(window, dc);
}
