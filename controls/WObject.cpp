#include "controls/WObject.h"

#include <commctrl.h>

#include <atomic>
#include <mutex>

namespace {

std::atomic<int32_t> liveWindows{0};
// Registration and the count change together, so a control created on one
// editor thread never races the unregistration by another editor's last control.
std::mutex classMutex;

UINT MouseNotifyCode(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN: return NM_CLICK;
    case WM_LBUTTONDBLCLK: return NM_DBLCLK;
    case WM_RBUTTONDOWN: return NM_RCLICK;
    case WM_RBUTTONDBLCLK: return NM_RDBLCLK;
    default: return 0;
    }
}

// [editor thread] the class "WObject": mouse notifications to the parent, then
// the control's own handling.
LRESULT CALLBACK ControlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto controlId = static_cast<int32_t>(GetWindowLongPtrA(window, GWLP_ID));
    WObject* object =
        message == WM_CREATE
            ? static_cast<WObject*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams)
            : reinterpret_cast<WObject*>(GetWindowLongPtrA(window, GWLP_USERDATA));

    const UINT code = MouseNotifyCode(message);
    const bool notified = code != 0 && controlId != 0;
    if (notified) {
        NMHDR header{};
        header.hwndFrom = window;
        header.idFrom = static_cast<UINT_PTR>(controlId);
        header.code = code;
        // The parent's handling may destroy this control (a double click opens
        // the value dialog, during which the host closes the editor).
        WObject::Alive alive(object);
        SendMessageA(GetParent(window), WM_NOTIFY, static_cast<WPARAM>(controlId),
                     reinterpret_cast<LPARAM>(&header));
        if (object != nullptr && !alive.Survived())
            return 0;   // the window went with its control
    }
    if (object != nullptr) {
        WObject::Alive alive(object);
        object->HandleMessage(window, message, wParam, lParam);
        if (!alive.Survived())
            return 0;
        // A window destroyed with its parent must not be destroyed again later
        // through a handle that may by then name another window.
        if (message == WM_NCDESTROY && object->window == window)
            object->window = nullptr;
    }
    // No context-menu processing after a right click the parent was told about.
    if (notified && (code == NM_RCLICK || code == NM_RDBLCLK))
        return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

}   // namespace

WObject::WObject(const ControlContext& context, int32_t id, HWND parent)
    : controlId(id), parentWindow(parent), pictureModule(context.module),
      classModule(context.module) {
    HINSTANCE instance = context.module;
    {
        std::lock_guard<std::mutex> guard(classMutex);
        WNDCLASSA existing{};
        if (!GetClassInfoA(instance, kControlClassName, &existing)) {
            WNDCLASSA wc{};
            wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
            wc.lpfnWndProc = ControlWindowProc;
            wc.hInstance = instance;
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.lpszClassName = kControlClassName;
            RegisterClassA(&wc);
        }
        ++liveWindows;
    }
    window = CreateWindowExA(WS_EX_NOPARENTNOTIFY, kControlClassName, "WObject",
                             WS_CHILD | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                             CW_USEDEFAULT, parent,
                             reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), instance, this);
    if (window != nullptr)
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

WObject::~WObject() {
    if (window != nullptr) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        SetWindowLongPtrA(window, GWLP_ID, 0);
        DestroyWindow(window);
        window = nullptr;
    }
    std::lock_guard<std::mutex> guard(classMutex);
    if (--liveWindows == 0)
        UnregisterClassA(kControlClassName, classModule);
}

LRESULT WObject::HandleMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

int32_t WObject::LiveWindows() { return liveWindows.load(); }
