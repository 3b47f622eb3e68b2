/*
 * Paints a text field and reports mouse presses on it to the parent. StoreText copies new text
 * into a fixed buffer under textLock and invalidates the window; the following WM_PAINT takes its
 * own copy under the same lock and draws from that. Both paint modes share PaintBuffered, which
 * composes everything in a memory bitmap and copies it to the screen in one step. The mapping
 * setters only store an offset and a scale and take no part in painting.
 */
#include "controls/WDisplayControl.h"

#include <cstring>

namespace {

// A solid fill without a brush object.
void FillSolid(HDC dc, const RECT& r, COLORREF color) {
    const COLORREF old = SetBkColor(dc, color);
    // With ETO_OPAQUE and no characters, the call just fills the rectangle with the background
    // colour.
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

LOGFONTA DisplayFontSpec() {
    LOGFONTA font{};
    // A positive height asks for a cell 14 units high, not for characters of that height.
    font.lfHeight = 14;
    font.lfWeight = FW_NORMAL;
    font.lfCharSet = DEFAULT_CHARSET;
    font.lfOutPrecision = OUT_DEFAULT_PRECIS;
    font.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = 0;
    std::strcpy(font.lfFaceName, "Arial");
    return font;
}

}   // namespace

WDisplayControl::WDisplayControl(const ControlContext& context, HWND parent, int32_t id,
                                 HMODULE resourceModule, int32_t left, int32_t top, int32_t right,
                                 int32_t bottom)
    : WControl(context, parent, id, resourceModule), notifyId(id), width(right - left),
      height(bottom - top), fontSpec(DisplayFontSpec()) {
    font = CreateFontIndirectA(&fontSpec);
    if (window != nullptr)
        MoveWindow(window, left, top, width, height, TRUE);
    // The parentheses zero the buffer, so a paint before the first StoreText shows empty text. It
    // must exist before `placed` lets messages through.
    text = new char[kDisplayTextSize]();
    placed = 1;
}

WDisplayControl::~WDisplayControl() {
    if (font != nullptr)
        DeleteObject(font);
    delete[] text;
    text = nullptr;
}

LRESULT WDisplayControl::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM) {
    if (!placed)
        return 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        if (dc != nullptr) {
            if (overPicture)
                PaintOverPicture(hwnd, dc);
            else
                Paint(hwnd, dc);
        }
        EndPaint(hwnd, &ps);
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        lastKeyFlags = static_cast<int32_t>(wParam);
        // An id of 0 keeps the display silent. The flags are stored before the send and no member
        // is touched after it, as the parent may act on the press in any way.
        if (notifyId != 0)
            SendMessageA(parentWindow, WM_COMMAND, static_cast<WPARAM>(notifyId),
                         static_cast<LPARAM>(wParam));
        break;
    default: break;
    }
    return 0;
}

void WDisplayControl::Paint(HWND hwnd, HDC dc) { PaintBuffered(hwnd, dc, false); }

void WDisplayControl::PaintOverPicture(HWND hwnd, HDC dc) { PaintBuffered(hwnd, dc, true); }

void WDisplayControl::PaintBuffered(HWND hwnd, HDC dc, bool overPictureMode) {
    if (width <= 0 || height <= 0)
        return;
    HDC memory = CreateCompatibleDC(dc);
    if (memory == nullptr)
        return;
    HPALETTE oldPalette = nullptr;
    if (palette != nullptr) {
        oldPalette = SelectPalette(memory, palette, FALSE);
        RealizePalette(memory);
    }
    // Made from the window's DC: a fresh memory DC holds a monochrome bitmap, and a buffer
    // compatible with that would lose the colours.
    HBITMAP buffer = CreateCompatibleBitmap(dc, width, height);
    HGDIOBJ oldBuffer = buffer != nullptr ? SelectObject(memory, buffer) : nullptr;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(memory, font) : nullptr;

    char shown[kDisplayTextSize];
    {
        // The lock covers only the copy, so a thread storing text never waits for the drawing.
        std::lock_guard<std::mutex> guard(textLock);
        std::memcpy(shown, text, sizeof shown);
    }
    shown[kDisplayTextSize - 1] = '\0';

    if (overPictureMode) {
        if (picture != nullptr) {
            HDC source = CreateCompatibleDC(dc);
            HGDIOBJ oldPicture = SelectObject(source, picture);
            BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
            SelectObject(source, oldPicture);
            DeleteDC(source);
        }
        // Leaves the picture visible between the letters.
        SetBkMode(memory, TRANSPARENT);
        SetTextColor(memory, textColor);
        RECT all{0, 0, width, height};
        DrawTextA(memory, shown, -1, &all, textFormat);
    } else {
        RECT r;
        GetClientRect(hwnd, &r);
        // The frame is what remains of the first fill once the inner one covers it. With a 100 x
        // 20 window and frameWidth 1, the inner fill runs from (1, 1) to (99, 19), and the text
        // field, one pixel further in, from (2, 2) to (98, 18).
        if (frameWidth != 0) {
            FillSolid(memory, r, frameColor);
            InflateRect(&r, -frameWidth, -frameWidth);
        }
        FillSolid(memory, r, backColor);
        InflateRect(&r, -1, -1);
        SetBkColor(memory, backColor);
        SetTextColor(memory, textColor);
        // DrawText centres vertically only for single lines, so a wrapped block is measured and
        // centred by hand.
        const bool wrappedBlock = (textFormat & DT_EDITCONTROL) != 0 &&
                                  (textFormat & DT_SINGLELINE) == 0 && shown[0] != '\0';
        if (wrappedBlock) {
            FillSolid(memory, r, backColor);
            RECT extent = r;
            // DT_CALCRECT draws nothing; it changes `extent` to the size the text needs.
            DrawTextA(memory, shown, -1, &extent, textFormat | DT_CALCRECT);
            const LONG blockWidth = extent.right - extent.left;
            const LONG blockHeight = extent.bottom - extent.top;
            // In a field from row 2 to 18, a block 14 high gets (18 - 14 - 2) / 2 = 1 and starts
            // at row 3. One 28 high gets -6, is held at -2 and starts at row 0.
            LONG down = (r.bottom - blockHeight - r.top) / 2;
            if (down < -2)
                down = -2;   // a tall block may start at most 2 pixels above the field
            RECT block;
            block.left = r.left + (r.right - blockWidth - r.left) / 2;
            block.top = r.top + down;
            block.right = block.left + blockWidth;
            block.bottom = block.top + blockHeight;
            DrawTextA(memory, shown, -1, &block, textFormat);
        } else {
            DrawTextA(memory, shown, -1, &r, textFormat);
        }
    }

    BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);

    // The old objects go back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    if (oldFont != nullptr)
        SelectObject(memory, oldFont);
    if (oldBuffer != nullptr)
        SelectObject(memory, oldBuffer);
    if (buffer != nullptr)
        DeleteObject(buffer);
    if (oldPalette != nullptr)
        SelectPalette(memory, oldPalette, TRUE);
    DeleteDC(memory);
}

void WDisplayControl::SetMapping(float offset, float scale) {
    mapOffset = offset;
    mapScale = scale;
}

void WDisplayControl::SetMappingFromRanges(float a, float b, float c, float d) {
    // Takes a..b to c..d as (value + offset) * scale. From 0..10 to 20..40 the scale is 2 and the
    // offset 10, so 0 gives 20 and 10 gives 40. The scale comes first because the offset divides
    // by it; a must differ from b, and c from d.
    mapScale = (d - c) / (b - a);
    mapOffset = c / mapScale - a;
}

void WDisplayControl::SetRange(float low, float high) {
    // The same form for an input of 0..1: the range -20..60 gives scale 80 and offset -0.25, so 0
    // maps to -20 and 1 to 60. The two limits must differ.
    mapScale = high - low;
    mapOffset = low / (high - low);
}

void WDisplayControl::SetTextFormat(UINT flags) { textFormat = flags; }

void WDisplayControl::ResetTextFormat() { textFormat = kDisplayDefaultFormat; }

void WDisplayControl::StoreText(const char* newText) {
    if (text == nullptr)
        return;
    {
        std::lock_guard<std::mutex> guard(textLock);
        if (newText == nullptr)
            newText = "";
        // Longer text is cut, and strncpy fills the rest with zeros, so nothing of an earlier,
        // longer text stays behind.
        std::strncpy(text, newText, kDisplayTextSize - 1);
        text[kDisplayTextSize - 1] = '\0';
    }
    if (window != nullptr)
        InvalidateRect(window, nullptr, FALSE);
}
