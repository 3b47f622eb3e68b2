// WDisplay: the display the generic editor shows each row's name, value and
// unit texts in. Takes its text through SetText or WM_SETTEXT and never erases.
#pragma once

#include "controls/WDisplayControl.h"

class WDisplay : public WDisplayControl {
public:
    WDisplay(const ControlContext& context, HWND parentWindow, int32_t notifyId,
             HMODULE resourceModule, int32_t left, int32_t top, int32_t right, int32_t bottom);
    ~WDisplay() override;

    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;
    void SetMappingAlias(float offset, float scale) override;
    void SetMappingFromRangesAlias(float a, float b, float c, float d) override;
    void SetRangeAlias(float low, float high) override;

    // [editor thread, or any thread while the editor thread does not paint] at
    // most 255 characters are kept.
    void SetText(const char* newText);
};
