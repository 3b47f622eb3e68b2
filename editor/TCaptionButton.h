// TCaptionButton: one extra button in the editor frame's caption, left of the
// system's buttons; a click rolls the frame up or down. Drawn by the editor on
// the non-client area, themed when the visual style is a recognised one.
#pragma once

#include <windows.h>

#include <cstdint>

class KStandardUI;

class TCaptionButton {
public:
    explicit TCaptionButton(KStandardUI* owner);
    TCaptionButton(const TCaptionButton&) = delete;
    TCaptionButton& operator=(const TCaptionButton&) = delete;

    // Virtual slots, in slot order.
    virtual void OnClick(bool inside);   // 0: inside rolls the owner up or down
    virtual void TrackPress();           // 1: modal, until the left button is released

    // [editor thread] on WM_USER+7 of a captioned frame.
    void Attach(HWND frame);
    // [editor thread] offered every message of the editor's windows first;
    // true when handled, with the result in *result. Only messages of the
    // window the button lives on are looked at.
    bool HandleNonClient(HWND receiver, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT* result);

    // Button rectangle in window coordinates.
    RECT ButtonRect() const;
    bool HitTest(POINT screenPoint) const;
    // State 0 normal, 1 pressed, 4 the sunken variant.
    void Paint(int32_t state);

    static constexpr LRESULT kHitCode = 10000;

    KStandardUI* owner = nullptr;
    HWND window = nullptr;   // none disables everything
    int32_t buttonWidth = 0;
    int32_t buttonHeight = 0;
    int32_t glyphStyle = 0;   // 0 bar, 1 dark red square, 2 the theme's help button
    int32_t slotOffset = 1;   // extra button widths kept from the right; < 0 never attaches
};
