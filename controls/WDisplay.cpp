/*
 * A thin layer over WDisplayControl that accepts text by message or call and passes the rest,
 * painting and mouse presses included, to the base class.
 */
#include "controls/WDisplay.h"

WDisplay::WDisplay(const ControlContext& context, HWND parent, int32_t id, HMODULE resourceModule,
                   int32_t left, int32_t top, int32_t right, int32_t bottom)
    : WDisplayControl(context, parent, id, resourceModule, left, top, right, bottom) {}

WDisplay::~WDisplay() = default;

LRESULT WDisplay::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!placed)
        return 0;
    switch (message) {
    // The text is copied during the call, so the sender may free its buffer afterwards; a null
    // pointer shows as empty text.
    case WM_SETTEXT: SetText(reinterpret_cast<const char*>(lParam)); return 0;
    case WM_ERASEBKGND: return 0;   // painting covers every pixel
    default: return WDisplayControl::HandleMessage(hwnd, message, wParam, lParam);
    }
}

// These overrides forward, so either name sets the same offset and scale.
void WDisplay::SetMappingAlias(float offset, float scale) { SetMapping(offset, scale); }

void WDisplay::SetMappingFromRangesAlias(float a, float b, float c, float d) {
    SetMappingFromRanges(a, b, c, d);
}

void WDisplay::SetRangeAlias(float low, float high) { SetRange(low, high); }

void WDisplay::SetText(const char* newText) { StoreText(newText); }
