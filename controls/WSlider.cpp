/*
 * Connects a child window to a SliderModel: mouse messages go into the model, its value comes out
 * in a notification record, and the parent receives a pointer to that record. The knob is
 * repainted after the parent has answered, and only if the slider still exists then. Values set by
 * the program take a separate path that moves the knob without telling the parent. Painting reads
 * its geometry from the model.
 */
#include "controls/WSlider.h"

namespace {

// A null or unreadable bitmap counts as 0 x 0, so Layout needs no separate check.
SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// With the mouse captured, coordinates can be negative: the low word 0xFFFB must become -5, not
// 65531.
int32_t SignedLow(LPARAM lParam) { return static_cast<int16_t>(LOWORD(lParam)); }
int32_t SignedHigh(LPARAM lParam) { return static_cast<int16_t>(HIWORD(lParam)); }

}   // namespace

WSlider::WSlider(const ControlContext& context, HWND parent, int32_t id, HMODULE resourceModule,
                 int32_t atX, int32_t atY, HBITMAP background, HBITMAP knob, const RECT* source)
    : WControl(context, parent, id, resourceModule), sliderId(id), x(atX), y(atY),
      backgroundBitmap(background), knobBitmap(knob) {
    if (source != nullptr)
        sourceRect = *source;
    // Moving the window sends it messages while placed is still 0, and HandleMessage ignores
    // those.
    Layout();
    placed = 1;
}

WSlider::~WSlider() {
    if (ownsBitmaps) {
        if (backgroundBitmap != nullptr)
            DeleteObject(backgroundBitmap);
        if (knobBitmap != nullptr)
            DeleteObject(knobBitmap);
    }
}

void WSlider::Layout() {
    const SIZE background = BitmapSize(backgroundBitmap);
    const SIZE knob = BitmapSize(knobBitmap);
    // Without a source rectangle the width comes from the knob picture and the height from the
    // background. A source of 168, 2, 348, 30 gives 180 x 28 instead.
    int32_t w = knob.cx;
    int32_t h = background.cy;
    if (sourceRect.right > 0) {
        w = sourceRect.right - sourceRect.left;
        h = sourceRect.bottom - sourceRect.top;
    }
    model.Layout(w, h, knob.cx, knob.cy);
    MoveWindow(window, x, y, w, h, TRUE);
}

RECT WSlider::KnobRect() const {
    const SliderRect r = model.KnobAt();
    return RECT{r.left, r.top, r.right, r.bottom};
}

bool WSlider::SetSliderValue(float value) {
    bool changed = false;
    notification.value = model.Show(value, &changed);
    InvalidateRect(window, nullptr, FALSE);
    return changed;
}

// The parent gets a pointer into this object, valid only as long as the slider lives. After a
// false result the caller must return without touching a member.
bool WSlider::NotifyParent() {
    // The parent may destroy the slider while it handles the change.
    Alive alive(this);
    SendMessageA(parentWindow, WM_COMMAND, static_cast<WPARAM>(sliderId),
                 reinterpret_cast<LPARAM>(&notification));
    return alive.Survived();
}

void WSlider::InvalidateIfMoved() {
    if (model.knobX == drawnX && model.knobY == drawnY)
        return;
    drawnX = model.knobX;
    drawnY = model.knobY;
    InvalidateRect(window, nullptr, FALSE);
}

void WSlider::OnButtonDown(WPARAM wParam, LPARAM lParam) {
    if (!model.enabled) {
        // Nothing may follow this send except the return, because the parent may have destroyed
        // the slider.
        SendMessageA(parentWindow, WM_COMMAND, kSliderDisabledPress, sliderId);
        return;
    }
    const auto flags = static_cast<int32_t>(wParam);
    if (!model.Press(SignedLow(lParam), SignedHigh(lParam), flags, (wParam & MK_CONTROL) != 0))
        return;
    // Capture keeps moves and the release coming when the mouse leaves the window. It is taken
    // before the parent is told, since the window may be gone afterwards.
    SetCapture(window);
    notification.value = model.Value();
    notification.keyFlags = flags;
    if (!NotifyParent())
        return;
    // Recording the painted place here keeps the next move from repainting a knob that has not
    // moved.
    drawnX = model.knobX;
    drawnY = model.knobY;
    InvalidateRect(window, nullptr, FALSE);
}

void WSlider::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    if (!model.enabled)
        return;
    const SliderModel::Move move =
        model.Drag(SignedLow(lParam), SignedHigh(lParam), static_cast<int32_t>(wParam),
                   (wParam & MK_LBUTTON) != 0, (wParam & MK_CONTROL) != 0);
    if (move == SliderModel::Move::Ignored)
        return;
    notification.value = model.Value();
    notification.keyFlags = model.lastKeyFlags;
    // The move that follows a press (capture makes the system send one) is not news.
    if (move == SliderModel::Move::Notify && !NotifyParent())
        return;
    InvalidateIfMoved();
}

LRESULT WSlider::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!placed)
        return 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        if (HDC dc = BeginPaint(hwnd, &paint)) {
            Paint(hwnd, dc);
            EndPaint(hwnd, &paint);
        }
        return 0;
    }
    // The window procedure drops this result; nothing is erased because the window class has no
    // background brush.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN: OnButtonDown(wParam, lParam); return 0;
    case WM_MOUSEMOVE: OnMouseMove(wParam, lParam); return 0;
    case WM_LBUTTONUP:
        // Capture is given up only if the model reports that a press was being held.
        if (model.Release())
            ReleaseCapture();
        return 0;
    case WM_RBUTTONDOWN:
        SendMessageA(parentWindow, WM_COMMAND, kSliderRightPress, sliderId);
        return 0;
    case kSliderSetRawValue:
        if (lParam != 0) {
            const float raw = *reinterpret_cast<const float*>(lParam);
            // The record keeps the float exactly as sent, while the knob goes to the nearest
            // position.
            notification.value = raw;
            model.position = model.NearestPosition(raw);
            model.PlaceKnob();
            InvalidateIfMoved();
        }
        return 0;
    default: return 0;
    }
}

void WSlider::Paint(HWND hwnd, HDC dc) {
    model.PlaceKnob();
    const int32_t width = model.width;
    const int32_t height = model.height;
    HDC buffer = CreateCompatibleDC(dc);
    HDC backgroundDc = CreateCompatibleDC(dc);
    HDC knobDc = CreateCompatibleDC(dc);
    // Made from the window's DC, because a new memory DC holds a monochrome bitmap and would give
    // a canvas without colour.
    HBITMAP canvas = CreateCompatibleBitmap(dc, width, height);
    if (buffer != nullptr && backgroundDc != nullptr && knobDc != nullptr && canvas != nullptr) {
        HGDIOBJ oldCanvas = SelectObject(buffer, canvas);
        if (backgroundBitmap != nullptr) {
            HGDIOBJ old = SelectObject(backgroundDc, backgroundBitmap);
            // The source's left and top pick the piece of the picture; both are 0 without a source
            // rectangle.
            BitBlt(buffer, 0, 0, width, height, backgroundDc, sourceRect.left, sourceRect.top,
                   SRCCOPY);
            SelectObject(backgroundDc, old);
        }
        if (knobBitmap != nullptr) {
            HGDIOBJ old = SelectObject(knobDc, knobBitmap);
            BitBlt(buffer, model.knobX, model.knobY, model.knobWidth, model.knobHeight, knobDc,
                   model.knobSourceX, 0, SRCCOPY);
            SelectObject(knobDc, old);
        }
        BitBlt(dc, 0, 0, width, height, buffer, 0, 0, SRCCOPY);
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(buffer, oldCanvas);
    }
    (void)hwnd;
    if (canvas != nullptr)
        DeleteObject(canvas);
    if (knobDc != nullptr)
        DeleteDC(knobDc);
    if (backgroundDc != nullptr)
        DeleteDC(backgroundDc);
    if (buffer != nullptr)
        DeleteDC(buffer);
}
