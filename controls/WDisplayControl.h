// WDisplayControl: a text field drawn by the editor itself, a background fill
// (optionally inside a frame band, or a picture) with one text in a 14-pixel
// Arial font. Double-buffered. A press of any mouse button sends WM_COMMAND
// (notifyId, key flags) to the parent.
#pragma once

#include "controls/WControl.h"

#include <mutex>

constexpr UINT kDisplayDefaultFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE |
                                       DT_NOCLIP;   // 0x125
constexpr int32_t kDisplayTextSize = 256;

class WDisplayControl : public WControl {
public:
    // Rectangle in the parent's coordinates.
    WDisplayControl(const ControlContext& context, HWND parentWindow, int32_t notifyId,
                    HMODULE resourceModule, int32_t left, int32_t top, int32_t right,
                    int32_t bottom);

    // Virtual slots, in slot order.
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;   // 0
    virtual void Paint(HWND window, HDC dc);                                                   // 1
    virtual void PaintOverPicture(HWND window, HDC dc);                                        // 2
    virtual void SetMapping(float offset, float scale);                                        // 3
    // Maps a ... b onto c ... d through (v + mapOffset) * mapScale.
    virtual void SetMappingFromRanges(float a, float b, float c, float d);   // 4
    // Maps 0 ... 1 onto low ... high.
    virtual void SetRange(float low, float high);                                     // 5
    virtual void SetMappingAlias(float offset, float scale) = 0;                      // 6
    virtual void SetMappingFromRangesAlias(float a, float b, float c, float d) = 0;   // 7
    virtual void SetRangeAlias(float low, float high) = 0;                            // 8
    virtual void SetTextFormat(UINT flags);                                           // 9
    virtual void ResetTextFormat();                                                   // 10
    ~WDisplayControl() override;                                                      // 11

    int32_t overPicture = 0;
    HBITMAP picture = nullptr;   // not owned
    COLORREF backColor = RGB(0, 0, 0);
    COLORREF textColor = RGB(255, 255, 255);
    COLORREF frameColor = RGB(255, 255, 255);
    UINT textFormat = kDisplayDefaultFormat;
    char* text = nullptr;   // owned, kDisplayTextSize bytes
    int32_t notifyId = 0;
    int32_t lastKeyFlags = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t frameWidth = 0;
    float mapOffset = 0.0f;
    float mapScale = 1.0f;
    HFONT font = nullptr;   // owned
    LOGFONTA fontSpec = {};

protected:
    // Copies at most 255 characters and repaints without erasing.
    void StoreText(const char* newText);

private:
    void PaintBuffered(HWND window, HDC dc, bool overPictureMode);

    // The owner may set the text from the host's thread while the editor
    // thread paints it.
    std::mutex textLock;
};
