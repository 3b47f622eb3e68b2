// WSlider: the bitmap slider of every editor row. 100 steps (101 positions);
// draws a window-sized piece of a background picture with the knob on top.
// A press on either half of the knob moves it one step, a press elsewhere on
// the track jumps there, dragging follows the mouse. Every change by the user
// goes to the parent as WM_COMMAND (sliderId, &notification). The input
// rules and the geometry are its SliderModel's; the window paints and forwards.
#pragma once

#include "controls/SliderModel.h"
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
    WSlider(const ControlContext& context, HWND parentWindow, int32_t sliderId,
            HMODULE resourceModule, int32_t x, int32_t y, HBITMAP background, HBITMAP knob,
            const RECT* sourceRect);
    ~WSlider() override;

    // Virtual slots, in slot order.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;   // 1
    virtual void Paint(HWND window, HDC dc);                                                   // 2

    // [editor thread] shows `value` (limited to 0 ... 1) without notifying anybody;
    // true when the position changed. Always repaints.
    bool SetSliderValue(float value);
    float GetSliderValue() const { return model.Value(); }

    int32_t Position() const { return model.position; }
    RECT KnobRect() const;   // knob at the current position, slider coordinates

    Notification notification;
    int32_t sliderId = 0;
    int32_t ownsBitmaps = 0;
    int32_t x = 0;
    int32_t y = 0;
    SliderModel model;
    RECT sourceRect = {};
    int32_t drawnX = -1;
    int32_t drawnY = -1;
    HBITMAP backgroundBitmap = nullptr;
    HBITMAP knobBitmap = nullptr;

private:
    void Layout();
    // False when the parent destroyed the slider meanwhile.
    bool NotifyParent();
    void InvalidateIfMoved();
    void OnButtonDown(WPARAM wParam, LPARAM lParam);
    void OnMouseMove(WPARAM wParam, LPARAM lParam);
};
