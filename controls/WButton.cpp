/*
 * Draws a picture button and turns mouse input into states and WM_COMMAND messages to the parent.
 * Both constructors end in Layout, which sizes the window from the picture and opens HandleMessage
 * for use. A left press moves the state to one of the two pressed values, and the release settles
 * it on or off, with the mode bits choosing which of the two tells the parent. Paint picks the
 * picture or the strip frame from the state alone. The parent may destroy the button while it
 * handles a command, so members are touched afterwards only when SendCommand answers true.
 */
#include "controls/WButton.h"

#include "controls/BitmapSet.h"

namespace {

constexpr int32_t kStripY = 3;
constexpr int32_t kStripFrames = 4;
constexpr int32_t kStripFrameRows = 14;

}   // namespace

// The frame tops are 0, 14, 28 and 42 for states 0 to 3. ownsBitmaps stays 0, so the destructor
// leaves the strip to its owner.
WButton::WButton(const ControlContext& context, HWND parent, int32_t id, HMODULE resourceModule,
                 int32_t xPos, uint32_t buttonMode, HBITMAP picture)
    : WControl(context, parent, id, resourceModule), buttonId(id), x(xPos), y(kStripY),
      mode(buttonMode), pictureOn(picture), frameTop1(kStripFrameRows), frameTop0(0),
      frameTop2(2 * kStripFrameRows), frameTop3(3 * kStripFrameRows), frameCount(kStripFrames) {
    Layout();
}

WButton::WButton(const ControlContext& context, HWND parent, HMODULE resourceModule,
                 int32_t pictureIdA, int32_t pictureIdB)
    : WControl(context, parent, kLogoButtonId, resourceModule), buttonId(kLogoButtonId),
      mode(kButtonInert), ownsBitmaps(1) {
    paletteShared = 0;
    // The first call that can make a palette stores it here; later calls find it set, so at most
    // one needs deleting.
    HPALETTE temporary = nullptr;
    SIZE size{0, 0};
    pictureOn = LoadPicture(resourceModule, pictureIdA, &temporary, &size);
    pictureWidth = size.cx;
    pictureHeight = size.cy;
    pictureOff = LoadPicture(resourceModule, pictureIdB, &temporary, nullptr);
    picturePressed = LoadPicture(resourceModule, pictureIdA, &temporary, nullptr);
    if (temporary != nullptr)
        DeleteObject(temporary);
    Layout();
}

WButton::~WButton() {
    if (ownsBitmaps) {
        if (pictureOn != nullptr)
            DeleteObject(pictureOn);
        // The comparisons keep a handle held by two members from being deleted twice.
        if (pictureOff != nullptr && pictureOff != pictureOn)
            DeleteObject(pictureOff);
        if (picturePressed != nullptr && picturePressed != pictureOn &&
            picturePressed != pictureOff)
            DeleteObject(picturePressed);
    }
}

void WButton::Layout() {
    state = kOff;
    tracking = 0;
    enabled = 1;
    BITMAP info{};
    // Without a readable picture the size stays 0 x 0 and the window is marked transparent
    // instead.
    if (pictureOn != nullptr && GetObjectA(pictureOn, sizeof info, &info) != 0) {
        width = info.bmWidth;
        height = info.bmHeight;
    } else if (window != nullptr) {
        SetWindowLongPtrA(window, GWL_EXSTYLE,
                          GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    }
    // A strip of 56 rows gives a window 14 high; with frameCount 0, as for the logo, the whole
    // picture counts.
    if (frameCount > 0)
        height /= frameCount;
    if (window != nullptr)
        MoveWindow(window, x, y, width, height, TRUE);
    // Set last: until then HandleMessage answers 0 to whatever arrives, including messages sent by
    // the move above.
    placed = 1;
}

// Only stores and repaints; the parent is not told. A value outside 0 to 4 is kept but paints
// nothing.
void WButton::SetButtonState(int32_t value) {
    state = value;
    if (window != nullptr)
        InvalidateRect(window, nullptr, FALSE);
}

// The guard lives on the stack, so its answer can be read even when the button is gone. A caller
// that gets false must return without touching a member.
bool WButton::SendCommand(WPARAM wParam, LPARAM lParam) {
    Alive alive(this);
    SendMessageA(parentWindow, WM_COMMAND, wParam, lParam);
    return alive.Survived();
}

bool WButton::Inside() const {
    // Right and lower edges are exclusive: a height of 14 accepts rows 0 to 13.
    return mouseX >= 0 && mouseX < width && mouseY >= 0 && mouseY < height;
}

void WButton::Paint(HWND, HDC dc) {
    if (pictureOn == nullptr)
        return;
    // A disabled button looks off, while its real state is kept for when it is enabled again.
    const int32_t s = enabled ? state : kOff;
    HBITMAP source = nullptr;
    int32_t top = 0;
    if (frameCount > 0) {
        const int32_t tops[] = {frameTop0, frameTop1, frameTop2, frameTop3, frameTop4};
        // The list is indexed by state. frameTop4 keeps its -1 in both constructors, so state 4
        // draws nothing unless a top is set for it.
        if (s < 0 || s > 4 || tops[s] < 0)
            return;
        source = pictureOn;
        top = tops[s];
    } else {
        switch (s) {
        case kOff: source = pictureOff != nullptr ? pictureOff : pictureOn; break;
        case kOn: source = pictureOn; break;
        case kPressedFromOff:
        case kPressedFromOn: source = picturePressed; break;
        default: return;
        }
        if (source == nullptr)
            return;
    }
    BITMAP info{};
    if (GetObjectA(source, sizeof info, &info) == 0)
        return;
    // For state 2 of a 56-row strip this copies 14 rows starting at row 28.
    const int32_t rows = frameCount > 0 ? info.bmHeight / frameCount : info.bmHeight;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, source);
    BitBlt(dc, 0, 0, info.bmWidth, rows, memory, 0, top, SRCCOPY);
    // The picture must leave the memory DC before other code can select it elsewhere or delete it.
    SelectObject(memory, old);
    DeleteDC(memory);
}

LRESULT WButton::HandleMessage(HWND hwnd, UINT message, WPARAM, LPARAM lParam) {
    if (!placed)
        return 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr)
            Paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        break;
    }
    case WM_ERASEBKGND: break;
    case WM_LBUTTONDOWN:
        if (mode & kButtonInert)
            break;
        if (!enabled) {
            SendCommand(kButtonDisabledPress, buttonId);
            break;
        }
        // The cast keeps the sign: under capture a point left of the window arrives as 0xFFFF and
        // must read as -1, not 65535.
        mouseX = static_cast<short>(LOWORD(lParam));
        mouseY = static_cast<short>(HIWORD(lParam));
        if (!Inside())
            break;
        if (!(mode & kButtonStateless)) {
            // Off becomes 2 and on becomes 3. A state still pressed from before flips too, 3 to 2
            // and 2 to 3.
            if (state == kOff || state == kPressedFromOn)
                state = kPressedFromOff;
            else if (state == kOn || state == kPressedFromOff)
                state = kPressedFromOn;
        }
        // Sends 1 for kPressedFromOff, the on that a toggle settles in at release, and 0 for
        // kPressedFromOn. Capture is taken only after the parent has answered and the button still
        // exists.
        if ((mode & kButtonReportOnPress) &&
            !SendCommand(static_cast<WPARAM>(buttonId),
                         state == kOn || state == kPressedFromOff ? 1 : 0))
            return 0;
        tracking = 1;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_LBUTTONUP:
        if (mode & kButtonInert) {
            tracking = 0;
            break;
        }
        if (!enabled)
            break;
        mouseX = static_cast<short>(LOWORD(lParam));
        mouseY = static_cast<short>(HIWORD(lParam));
        if (!tracking)
            break;
        // A button that reported on press completes its change even when released outside, since
        // the parent has already heard of it. A toggle goes 0, 2, 1 on one click and 1, 3, 0 on
        // the next; a push button ends at 0, so its release command carries 0.
        if (Inside() || (mode & kButtonReportOnPress)) {
            if (!(mode & kButtonStateless)) {
                if (mode & kButtonPush)
                    state = kOff;
                else if (state == kPressedFromOn)
                    state = kOff;
                else if (state == kPressedFromOff)
                    state = kOn;
            }
            // A button destroyed meanwhile took its window and the capture along.
            if (!(mode & kButtonReportOnPress) &&
                !SendCommand(static_cast<WPARAM>(buttonId), state))
                return 0;
        } else if (!(mode & kButtonStateless)) {
            // Released outside: back to the state before the press, nothing sent.
            if (state == kPressedFromOn)
                state = kOn;
            else if (state == kPressedFromOff)
                state = kOff;
        }
        ReleaseCapture();
        InvalidateRect(hwnd, nullptr, FALSE);
        tracking = 0;
        break;
    case WM_RBUTTONDOWN:
        // Sent whatever the mode or enabled state, so the inert logo button reports right presses
        // too; lParam -1 sets them apart from the state values.
        SendCommand(static_cast<WPARAM>(GetWindowLongPtrA(hwnd, GWLP_ID)), -1);
        break;
    case kButtonSetOn:
        state = lParam != 0 ? kOn : kOff;
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case kButtonSetEnabled: enabled = lParam != 0 ? 1 : 0; break;
    default: break;
    }
    return 0;
}
