// Reading back what a window shows (win32 only): `fxhost editor --screenshot`
// and the editor and control tests share it. Header only and on nothing but
// the system's GDI, so a test target can use it without the host library.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

// A rectangle of a DC as top-down rows of 0x00RRGGBB (alpha cleared). Copied
// through a 32-bit DIB section, so the answer is the same on every display
// depth; all zeros when GDI has no section to give.
inline std::vector<uint32_t> ReadPixels(HDC source, int32_t x, int32_t y, int32_t width,
                                        int32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width > 0 ? width : 0) *
                                 (height > 0 ? height : 0));
    if (pixels.empty())
        return pixels;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (section == nullptr || bits == nullptr) {
        if (section != nullptr)
            DeleteObject(section);
        return pixels;
    }
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * sizeof(uint32_t));
    for (uint32_t& p : pixels)
        p &= 0x00FFFFFF;
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
    return pixels;
}

// The client area of a window (`frame`: the whole window, caption included).
inline std::vector<uint32_t> ReadWindowPixels(HWND window, int32_t width, int32_t height,
                                              bool frame = false) {
    HDC dc = frame ? GetWindowDC(window) : GetDC(window);
    std::vector<uint32_t> pixels = ReadPixels(dc, 0, 0, width, height);
    ReleaseDC(window, dc);
    return pixels;
}

// 0x00RRGGBB as GDI's COLORREF (0x00BBGGRR).
inline COLORREF ColorOfPixel(uint32_t pixel) {
    return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}
