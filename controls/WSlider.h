// WSlider: the bitmap slider of every editor row. 100 steps (101 positions);
// draws a window-sized piece of a background picture with the knob on top.
// A press on either half of the knob moves it one step, a press elsewhere on
// the track jumps there, dragging follows the mouse. Every change by the user
// goes to the parent as WM_COMMAND (sliderId, &notification).
#pragma once

#include "controls/WControl.h"

// WM_COMMAND wParam values of the requests sent to the parent, lParam = sliderId.
constexpr WPARAM kSliderDisabledPress = 1032;
constexpr WPARAM kSliderRightPress = 1033;
// Sent to the slider: lParam points to a float, shown without notifying.
constexpr UINT kSliderSetRawValue = WM_USER + 2;

class WSlider : public WControl {
public:
    struct Notification {
        float value = 0.0f;
        int32_t keyFlags = 0;
    };

    // Pictures are not owned. With a source rectangle whose right edge is above
    // 0 the window has that rectangle's size and shows that part of `background`.
    WSlider(HWND parentWindow, int32_t sliderId, HMODULE resourceModule, int32_t x, int32_t y,
            HBITMAP background, HBITMAP knob, const RECT* sourceRect);
    ~WSlider() override;

    // Virtual slots, in slot order.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;  // 1
    virtual void Paint(HWND window, HDC dc);                                                  // 2

    // [editor thread] shows `value` (limited to 0 ... 1) without notifying anybody;
    // true when the position changed. Always repaints.
    bool SetSliderValue(float value);
    float GetSliderValue() const { return ValueOf(position); }

    int32_t Position() const { return position; }
    RECT KnobRect() const;   // knob at the current position, slider coordinates

    Notification notification;
    int32_t sliderId = 0;
    int32_t ownsBitmaps = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    int32_t enabled = 1;
    int32_t dragging = 0;
    int32_t lastKeyFlags = 0;
    int32_t suppressNextMove = 0;
    int32_t stepMask = -1;
    int32_t stepCount = 100;
    int32_t vertical = 0;
    int32_t knobHeight = 0;
    int32_t knobWidth = 0;
    int32_t position = 0;
    int32_t travel = 0;
    int32_t hasTable = 0;
    float pixelsPerStep = 0.0f;
    float valueOffset = 0.0f;
    float valueScale = 1.0f;
    float* valueTable = nullptr;   // owned, stepCount + 1 ascending values when hasTable
    RECT knobRect = {};
    RECT sourceRect = {};
    int32_t knobX = 0;
    int32_t knobY = 0;
    int32_t drawnX = -1;
    int32_t drawnY = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t knobAlong = 0;
    int32_t knobAcross = 0;
    int32_t trackAlong = 0;
    int32_t trackAcross = 0;
    HBITMAP backgroundBitmap = nullptr;
    HBITMAP knobBitmap = nullptr;
    int32_t verticalKnobWidth = 19;
    int32_t knobSourceX = 0;

private:
    void Layout();
    void PlaceKnob();                          // knob corner from `position`
    int32_t PositionAt(int32_t along) const;   // mouse coordinate along the track
    int32_t NearestPosition(float value) const;
    float ValueOf(int32_t atPosition) const;
    void NotifyParent();
    void InvalidateIfMoved();
    void OnButtonDown(WPARAM wParam, LPARAM lParam);
    void OnMouseMove(WPARAM wParam, LPARAM lParam);
};
