#include "controls/WSlider.h"

#include <cmath>

namespace {

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0)
        return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

int32_t SignedLow(LPARAM lParam) { return static_cast<int16_t>(LOWORD(lParam)); }
int32_t SignedHigh(LPARAM lParam) { return static_cast<int16_t>(HIWORD(lParam)); }

}  // namespace

WSlider::WSlider(HWND parent, int32_t id, HMODULE resourceModule, int32_t atX, int32_t atY,
                 HBITMAP background, HBITMAP knob, const RECT* source)
    : WControl(parent, id, resourceModule),
      sliderId(id),
      x(atX),
      y(atY),
      backgroundBitmap(background),
      knobBitmap(knob) {
    if (source != nullptr)
        sourceRect = *source;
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
    delete[] valueTable;
}

void WSlider::Layout() {
    const SIZE background = BitmapSize(backgroundBitmap);
    const SIZE knob = BitmapSize(knobBitmap);
    int32_t w = knob.cx;
    int32_t h = background.cy;
    if (sourceRect.right > 0) {
        w = sourceRect.right - sourceRect.left;
        h = sourceRect.bottom - sourceRect.top;
    }
    vertical = w < h ? 1 : 0;
    if (vertical) {
        trackAlong = h;
        trackAcross = w;
        knobAlong = knob.cy;
        knobAcross = verticalKnobWidth != 0 ? verticalKnobWidth : knob.cx;
        if (verticalKnobWidth != 0)
            knobSourceX = (knob.cx - verticalKnobWidth) / 2;
        knobX = (w - knobAcross) / 2;
        knobY = 0;
        knobRect = RECT{knobX, h - knob.cy, knobX + knob.cx, h};
    } else {
        trackAlong = w;
        trackAcross = h;
        knobAlong = knob.cx;
        knobAcross = knob.cy;
        knobX = 0;
        knobY = (h - knob.cy) / 2;
        knobRect = RECT{0, knobY, knob.cx, knobY + knob.cy};
    }
    travel = trackAlong - knobAlong;
    pixelsPerStep = static_cast<float>(travel) / static_cast<float>(stepCount);
    knobWidth = knob.cx;
    knobHeight = knob.cy;
    width = w;
    height = h;
    MoveWindow(window, x, y, w, h, TRUE);
}

void WSlider::PlaceKnob() {
    const int32_t offset = static_cast<int32_t>(static_cast<float>(position) * pixelsPerStep);
    if (vertical)
        knobY = travel - offset;
    else
        knobX = offset;
}

RECT WSlider::KnobRect() const {
    int32_t left = knobX;
    int32_t top = knobY;
    const int32_t offset = static_cast<int32_t>(static_cast<float>(position) * pixelsPerStep);
    if (vertical)
        top = travel - offset;
    else
        left = offset;
    return RECT{left, top, left + knobWidth, top + knobHeight};
}

int32_t WSlider::PositionAt(int32_t along) const {
    const int32_t half = knobAlong / 2;
    int32_t p = along - half;
    if (along <= half)
        p = 0;
    else if (along >= trackAlong - half)
        p = travel;
    if (vertical)
        p = travel - p;
    // A track no longer than the knob has nowhere to go.
    if (!(pixelsPerStep > 0.0f))
        return 0;
    const int32_t atPosition =
        static_cast<int32_t>(static_cast<float>(p) / pixelsPerStep + 0.499f);
    return atPosition < 0 ? 0 : (atPosition > stepCount ? stepCount : atPosition);
}

int32_t WSlider::NearestPosition(float value) const {
    if (hasTable && valueTable != nullptr) {
        if (value > valueTable[stepCount])
            return stepCount;
        if (!(value > valueTable[0]))
            return 0;
        int32_t i = 1;
        while (i < stepCount && valueTable[i] < value)
            ++i;
        // A tie goes to the upper entry.
        return value - valueTable[i - 1] < valueTable[i] - value ? i - 1 : i;
    }
    const float scaled = value * static_cast<float>(stepCount);
    if (!(scaled > 0.0f))   // also NaN
        return 0;
    if (scaled > static_cast<float>(stepCount))
        return stepCount;
    return static_cast<int32_t>(std::lround(scaled));
}

float WSlider::ValueOf(int32_t atPosition) const {
    if (hasTable && valueTable != nullptr)
        return valueTable[atPosition];
    return (static_cast<float>(atPosition) / static_cast<float>(stepCount) + valueOffset) *
           valueScale;
}

bool WSlider::SetSliderValue(float value) {
    float v = 0.0f;
    if (hasTable && valueTable != nullptr) {
        v = value < valueTable[0] ? valueTable[0]
                                  : (value > valueTable[stepCount] ? valueTable[stepCount] : value);
    } else {
        v = value / valueScale - valueOffset;
        v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    notification.value = v;
    const int32_t nearest = NearestPosition(v);
    const bool changed = nearest != position;
    position = nearest;
    PlaceKnob();
    InvalidateRect(window, nullptr, FALSE);
    return changed;
}

void WSlider::NotifyParent() {
    SendMessageA(parentWindow, WM_COMMAND, static_cast<WPARAM>(sliderId),
                 reinterpret_cast<LPARAM>(&notification));
}

void WSlider::InvalidateIfMoved() {
    if (knobX == drawnX && knobY == drawnY)
        return;
    drawnX = knobX;
    drawnY = knobY;
    InvalidateRect(window, nullptr, FALSE);
}

void WSlider::OnButtonDown(WPARAM wParam, LPARAM lParam) {
    if (!enabled) {
        SendMessageA(parentWindow, WM_COMMAND, kSliderDisabledPress, sliderId);
        return;
    }
    mouseX = SignedLow(lParam);
    mouseY = SignedHigh(lParam);
    if (mouseX < 0 || mouseX > width || mouseY < 0 || mouseY > height)
        return;
    knobRect = KnobRect();
    if ((wParam & MK_CONTROL) == 0) {
        const bool stepAllowed = (stepMask & static_cast<int32_t>(wParam)) != 0;
        bool onIncreasing = false;
        bool onDecreasing = false;
        if (vertical) {
            const bool across = mouseX >= 0 && mouseX <= width;
            onIncreasing = across && mouseY >= knobRect.top &&
                           mouseY <= knobRect.bottom - knobHeight / 2;
            onDecreasing = across && mouseY >= knobRect.top + knobHeight / 2 &&
                           mouseY <= knobRect.bottom;
        } else {
            const bool across = mouseY >= 0 && mouseY <= height;
            onIncreasing = across && mouseX >= knobRect.left + knobWidth / 2 &&
                           mouseX <= knobRect.right;
            onDecreasing = across && mouseX >= knobRect.left &&
                           mouseX <= knobRect.right - knobWidth / 2;
        }
        if (onIncreasing && stepAllowed) {
            if (position < stepCount)
                ++position;
        } else if (onDecreasing && stepAllowed) {
            if (position > 0)
                --position;
        } else {
            position = PositionAt(vertical ? mouseY : mouseX);
        }
    }
    SetCapture(window);
    lastKeyFlags = static_cast<int32_t>(wParam);
    dragging = 1;
    suppressNextMove = 1;
    notification.value = ValueOf(position);
    notification.keyFlags = static_cast<int32_t>(wParam);
    NotifyParent();
    PlaceKnob();
    drawnX = knobX;
    drawnY = knobY;
    InvalidateRect(window, nullptr, FALSE);
}

void WSlider::OnMouseMove(WPARAM wParam, LPARAM lParam) {
    if (!enabled)
        return;
    lastKeyFlags = static_cast<int32_t>(wParam);
    if ((wParam & MK_LBUTTON) == 0 || (wParam & MK_CONTROL) != 0)
        return;
    mouseX = SignedLow(lParam);
    mouseY = SignedHigh(lParam);
    if (!dragging)
        return;
    position = PositionAt(vertical ? mouseY : mouseX);
    notification.value = ValueOf(position);
    notification.keyFlags = lastKeyFlags;
    // The move that follows a press (capture makes the system send one) is not news.
    if (!suppressNextMove)
        NotifyParent();
    suppressNextMove = 0;
    PlaceKnob();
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
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONDOWN:
        OnButtonDown(wParam, lParam);
        return 0;
    case WM_MOUSEMOVE:
        OnMouseMove(wParam, lParam);
        return 0;
    case WM_LBUTTONUP:
        if (dragging)
            ReleaseCapture();
        dragging = 0;
        suppressNextMove = 0;
        return 0;
    case WM_RBUTTONDOWN:
        SendMessageA(parentWindow, WM_COMMAND, kSliderRightPress, sliderId);
        return 0;
    case kSliderSetRawValue:
        if (lParam != 0) {
            const float raw = *reinterpret_cast<const float*>(lParam);
            notification.value = raw;
            position = NearestPosition(raw);
            PlaceKnob();
            InvalidateIfMoved();
        }
        return 0;
    default:
        return 0;
    }
}

void WSlider::Paint(HWND hwnd, HDC dc) {
    PlaceKnob();
    HDC buffer = CreateCompatibleDC(dc);
    HDC backgroundDc = CreateCompatibleDC(dc);
    HDC knobDc = CreateCompatibleDC(dc);
    HBITMAP canvas = CreateCompatibleBitmap(dc, width, height);
    if (buffer != nullptr && backgroundDc != nullptr && knobDc != nullptr && canvas != nullptr) {
        HGDIOBJ oldCanvas = SelectObject(buffer, canvas);
        if (backgroundBitmap != nullptr) {
            HGDIOBJ old = SelectObject(backgroundDc, backgroundBitmap);
            BitBlt(buffer, 0, 0, width, height, backgroundDc, sourceRect.left, sourceRect.top,
                   SRCCOPY);
            SelectObject(backgroundDc, old);
        }
        if (knobBitmap != nullptr) {
            HGDIOBJ old = SelectObject(knobDc, knobBitmap);
            BitBlt(buffer, knobX, knobY, knobWidth, knobHeight, knobDc, knobSourceX, 0, SRCCOPY);
            SelectObject(knobDc, old);
        }
        BitBlt(dc, 0, 0, width, height, buffer, 0, 0, SRCCOPY);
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
