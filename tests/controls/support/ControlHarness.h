// The module the tests hand their controls, a visible parent window on the
// test's thread that logs what its controls send it, and a read-back of a
// window's painted pixels.
#pragma once

#include "controls/ControlContext.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace control_harness {

// The controls' module in the tests: the test program they are linked into.
inline ControlContext TestModule() { return ControlContext{GetModuleHandleA(nullptr)}; }

struct Event {
    UINT message;   // WM_COMMAND or WM_NOTIFY
    WPARAM wParam;
    LPARAM lParam;   // for WM_NOTIFY: 0
    HWND from;       // WM_NOTIFY header
    UINT_PTR idFrom;
    UINT code;
};

class Parent {
public:
    explicit Parent(COLORREF background = RGB(10, 20, 30), int width = 320, int height = 140);
    ~Parent();
    Parent(const Parent&) = delete;
    Parent& operator=(const Parent&) = delete;

    HWND Window() const { return window; }
    std::vector<Event> Commands() const;   // the WM_COMMAND events only
    std::vector<Event> events;
    // Extra log entries a test control may add, in order with the events.
    void Note(UINT message) { events.push_back(Event{message, 0, 0, nullptr, 0, 0}); }
    // Runs inside the parent's handling of each logged event, after logging it.
    std::function<void(const Event&)> react;

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND window = nullptr;
    HBRUSH brush = nullptr;
};

// A bitmap of the screen's format filled with one colour; the caller deletes it.
HBITMAP FilledBitmap(int width, int height, COLORREF colour);

// Repaints `window` now, then copies its client pixels from the screen.
// Colours are COLORREF values (0x00BBGGRR), row by row from the top.
std::vector<COLORREF> ReadBack(HWND window, int width, int height);

// The pixels of a bitmap as the screen shows it, same layout as ReadBack.
std::vector<COLORREF> BitmapPixels(HBITMAP bitmap, int* width, int* height);

}   // namespace control_harness
