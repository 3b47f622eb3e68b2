#include "tests/controls/support/ControlHarness.h"

#include "tools/host/platform/WindowPixels.h"

namespace control_harness {
namespace {

constexpr char kParentClass[] = "TestControlParent";

}   // namespace

Parent::Parent(COLORREF background, int width, int height) : brush(CreateSolidBrush(background)) {
    WNDCLASSA existing{};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), kParentClass, &existing)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kParentClass;
        RegisterClassA(&wc);
    }
    window = CreateWindowExA(WS_EX_TOPMOST, kParentClass, "",
                             WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 200, 200, width, height,
                             nullptr, nullptr, GetModuleHandleA(nullptr), this);
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

Parent::~Parent() {
    // The window goes first, because its erase handler still paints with the brush.
    DestroyWindow(window);
    DeleteObject(brush);
}

LRESULT CALLBACK Parent::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Parent*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
        if (message == WM_COMMAND) {
            self->events.push_back(Event{message, wParam, lParam, nullptr, 0, 0});
            if (self->react)
                self->react(self->events.back());
            return 0;
        }
        if (message == WM_ERASEBKGND) {
            RECT all;
            GetClientRect(hwnd, &all);
            FillRect(reinterpret_cast<HDC>(wParam), &all, self->brush);
            return 1;
        }
        if (message == WM_NOTIFY) {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            self->events.push_back(
                Event{message, wParam, 0, header->hwndFrom, header->idFrom, header->code});
            if (self->react)
                self->react(self->events.back());
            return 0;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<Event> Parent::Commands() const {
    std::vector<Event> found;
    for (const Event& e : events)
        if (e.message == WM_COMMAND)
            found.push_back(e);
    return found;
}

HBITMAP FilledBitmap(int width, int height, COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SelectObject(dc, old);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

std::vector<COLORREF> ReadBack(HWND window, int width, int height) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);
    const std::vector<uint32_t> read = ReadWindowPixels(window, width, height);
    std::vector<COLORREF> pixels(read.size());
    for (size_t i = 0; i < read.size(); ++i)
        pixels[i] = ColorOfPixel(read[i]);
    return pixels;
}

std::vector<COLORREF> BitmapPixels(HBITMAP bitmap, int* width, int* height) {
    BITMAP b{};
    if (bitmap == nullptr || GetObjectA(bitmap, sizeof b, &b) == 0)
        return {};
    *width = b.bmWidth;
    *height = b.bmHeight;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = b.bmWidth;
    // A negative height asks for rows from the top down. At 32 bits a row needs no padding, so a 3
    // x 2 bitmap fills exactly 6 entries and index 4 is row 1, column 1.
    info.bmiHeader.biHeight = -b.bmHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> raw(static_cast<size_t>(b.bmWidth) * b.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap, 0, b.bmHeight, raw.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::vector<COLORREF> pixels(raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
        pixels[i] = ColorOfPixel(raw[i]);
    return pixels;
}

}   // namespace control_harness
