// The editor's window thread: Open and Close on the host's thread, the thread
// body with its message loop, and the window procedure of class "AudioUI".
#include "editor/KStandardUI.h"

#include "host/engine/ModuleContext.h"

#include <process.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Gives each editor a window thread of its own and moves work onto it by window messages. Open
// starts the thread, waits on readyEvent until ThreadBody has made frame and content, then has
// kMsgBuildEditor create the strip and controls there. WindowProc finds the editor in a window's
// user data and hands over to EditorMessage, which deals with frame matters and leaves the rest to
// CommonHandler. Close reverses the path: tear-down message, user data cleared, WM_QUIT, then a
// wait for the thread. The editors share one window class, counted here.
std::atomic<int32_t> editorWindows{0};
// Registration and the count change together (see ThreadBody).
std::mutex editorClassMutex;

constexpr char kHostWindowClass[] = "AudioEngine";

bool IsWindows9xFamily() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info))
        return false;
#pragma GCC diagnostic pop
    return info.dwPlatformId == VER_PLATFORM_WIN32s ||
           info.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS;
}

// Waits for `object` while serving messages that other threads send to this
// one. The editor thread sends to windows of the host's thread (the owner of
// its frame gets activation messages when the frame goes, the "AudioEngine"
// window gets 1026), so a plain wait here could deadlock both threads.
void WaitServingSentMessages(HANDLE object) {
    for (;;) {
        // The result is WAIT_OBJECT_0 once the object is signalled and one more when a sent
        // message is pending. Every result but the second ends the loop, a failed wait included.
        const DWORD r = MsgWaitForMultipleObjects(1, &object, FALSE, INFINITE, QS_SENDMESSAGE);
        if (r != WAIT_OBJECT_0 + 1)
            return;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

// Clears the editor from a window's user data, but only if it is there: in
// embedded mode the content window is the host's and its data is the host's.
void DetachFrom(HWND window, KStandardUI* editor) {
    if (window != nullptr &&
        GetWindowLongPtrA(window, GWLP_USERDATA) == reinterpret_cast<LONG_PTR>(editor))
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
}

}   // namespace

HINSTANCE PlugInInstance() {
    if (void* handle = module_context::ModuleHandle())
        return static_cast<HINSTANCE>(handle);
    // Not loaded as the DLL (the code is linked into a test program).
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                           GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&PlugInInstance), &self);
    return self;
}

KStandardUI::KStandardUI(const char* name, int32_t icon)
    : iconId(icon), captionButtons(this), title(new char[kTitleSize]()) {
    if (name != nullptr) {
        std::strncpy(title, name, kTitleSize - 1);
        title[kTitleSize - 1] = '\0';
    }
    InitializeCriticalSection(&lock);
    readyEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (readyEvent != nullptr)
        postOpen = IsWindows9xFamily() ? 1 : 0;
}

KStandardUI::~KStandardUI() {
    // From here on EditorMessage stops short of the virtual hooks, so a Close made below takes
    // down the strip but does not reach DestroyControls.
    destroying = true;
    if (isOpen)
        Close();
    delete[] title;
    title = nullptr;
    if (readyEvent != nullptr)
        CloseHandle(readyEvent);
    DeleteCriticalSection(&lock);
}

int32_t KStandardUI::LiveEditorWindows() { return editorWindows.load(); }

void KStandardUI::Open() {
    const auto& host = module_context::HostCallbackWords();
    uint32_t newThreadId = 0;
    uintptr_t handle = 0;
    if (host.beginThread != nullptr)
        handle = host.beginThread(nullptr, 0, ThreadProc, this, 0, &newThreadId);
    else
        handle = _beginthreadex(nullptr, 0, ThreadProc, this, 0, &newThreadId);
    threadId = newThreadId;
    thread = reinterpret_cast<HANDLE>(handle);
    threadStarted = handle != 0 ? 1 : 0;

    // frameWindow is written by the new thread, so it can be used below only after this wait. If
    // the thread did not start, nothing would set the event and the wait is skipped.
    if (threadStarted && readyEvent != nullptr)
        WaitServingSentMessages(readyEvent);
    // Set before the build message goes out, since CommonHandler passes messages to the client
    // hooks only while this is nonzero.
    isOpen = 1;
    if (readyEvent != nullptr)
        ResetEvent(readyEvent);

    // A sent message returns after CreateControls has run on the editor thread; a posted one
    // returns at once, so Open may then finish before the controls exist.
    if (postOpen)
        PostMessageA(frameWindow, kMsgBuildEditor, 0, 0);
    else
        SendMessageA(frameWindow, kMsgBuildEditor, 0, 0);
}

void KStandardUI::Close() {
    if (frameWindow != nullptr)
        ShowWindow(frameWindow, SW_HIDE);
    // Cleared before the controls go, so that CommonHandler no longer routes messages arriving
    // during the tear-down to HandleClientMessage.
    isOpen = 0;
    // Sent rather than posted: the controls must be gone before the thread is told to quit, and a
    // window can be destroyed only by the thread that created it.
    if (frameWindow != nullptr)
        SendMessageA(frameWindow, kMsgTearDownEditor, 0, 0);
    // With the user data cleared, WindowProc gives the messages of the coming DestroyWindow to
    // DefWindowProcA and the editor sees none of them.
    DetachFrom(contentWindow, this);
    DetachFrom(frameWindow, this);
    if (threadId != 0)
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
    if (threadStarted && thread != nullptr) {
        WaitServingSentMessages(thread);
        CloseHandle(thread);
        thread = nullptr;
        threadStarted = 0;
        threadId = 0;
        // Both windows went with the thread; their handles may soon name others.
        frameWindow = nullptr;
        contentWindow = nullptr;
    }
}

unsigned __stdcall KStandardUI::ThreadProc(void* argument) {
    auto* self = static_cast<KStandardUI*>(argument);
    const uint32_t result = self->ThreadBody();
    if (auto endThread = module_context::HostCallbackWords().endThread) {
        endThread(result);
        return result;
    }
    // _endthreadex neither returns nor closes the thread handle, which is why Close can still wait
    // on the handle and must close it itself.
    _endthreadex(result);
    return result;
}

uint32_t KStandardUI::ThreadBody() {
    HINSTANCE instance = PlugInInstance();
    {
        // Counted before the frame exists, so that another editor's last
        // window cannot unregister the class between our check and creation.
        std::lock_guard<std::mutex> guard(editorClassMutex);
        WNDCLASSA existing{};
        if (!GetClassInfoA(instance, kEditorClassName, &existing)) {
            WNDCLASSA wc{};
            wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_PARENTDC;
            wc.lpfnWndProc = WindowProc;
            wc.hInstance = instance;
            wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
            wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
            wc.lpszClassName = kEditorClassName;
            RegisterClassA(&wc);
        }
        // Raised even if the windows below cannot be created, because the drop at the end is
        // unconditional as well.
        ++editorWindows;
    }

    HACCEL accelerators = LoadAcceleratorsA(instance, title);

    const DWORD style = noCaption ? WS_CLIPCHILDREN : WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND frame = CreateWindowExA(0, kEditorClassName, noCaption ? "" : title, style, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 0, 0,
                                 static_cast<HWND>(module_context::ApplicationWindow()), nullptr,
                                 instance, nullptr);
    if (frame != nullptr) {
        // Windows adds a caption to an overlapped window by itself, so it has to be taken off
        // after creation.
        if (noCaption)
            SetWindowLongA(frame, GWL_STYLE, GetWindowLongA(frame, GWL_STYLE) & ~WS_CAPTION);
        SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    frameWindow = frame;

    // Same class and same user data as the frame, so both windows share EditorMessage and are told
    // apart by their handles. Without a frame the child cannot be created and contentWindow stays
    // null.
    HWND content = CreateWindowExA(0, kEditorClassName, "",
                                   WS_CHILD | (clipChildren ? WS_CLIPCHILDREN : 0), CW_USEDEFAULT,
                                   CW_USEDEFAULT, 0, 0, frame, nullptr, instance, nullptr);
    if (content != nullptr)
        SetWindowLongPtrA(content, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    contentWindow = content;

    OnWindowsCreated();
    windowsCreated = 1;
    if (readyEvent != nullptr)
        SetEvent(readyEvent);

    const auto& host = module_context::HostCallbackWords();
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 for an error; comparing with 1 ends the loop on both.
    while (GetMessageA(&msg, nullptr, 0, 0) == 1) {
        const bool handled = accelerators != nullptr &&
                             TranslateAcceleratorA(frame, accelerators, &msg) != 0;
        LRESULT result = 0;
        if (!handled) {
            TranslateMessage(&msg);
            result = DispatchMessageA(&msg);
        }
        if (host.messageHook != nullptr && forwardToHost && !handled && result == 0)
            host.messageHook(&msg);
    }

    try {
        if (frame != nullptr)
            DestroyWindow(frame);
    } catch (...) {
        // Teardown goes on: the class count below must still drop.
    }
    {
        // The windows must be gone by now, as UnregisterClassA fails while a window of the class
        // exists.
        std::lock_guard<std::mutex> guard(editorClassMutex);
        if (--editorWindows == 0)
            UnregisterClassA(kEditorClassName, instance);
    }
    return 1;
}

LRESULT CALLBACK KStandardUI::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<KStandardUI*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    return self->EditorMessage(window, message, wParam, lParam);
}

LRESULT KStandardUI::EditorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (destroying) {
        // Only the teardown of the strip is still ours to do.
        if (message == kMsgTearDownEditor)
            TearDownStrip();
        return DefWindowProcA(window, message, wParam, lParam);
    }
    LRESULT result = 0;
    if (captionButtons.HandleNonClient(window, message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_ACTIVATE:
        RealizeEditorPalette(0, window);
        CommonHandler(window, message, wParam, lParam);
        return 1;
    case WM_CLOSE:
        // Closing only hides the frame: the "AudioEngine" window, if found, is told first, while
        // the thread and the windows live on until Close.
        if (HWND host = FindWindowA(kHostWindowClass, nullptr))
            SendMessageA(host, kMsgEditorClosed, reinterpret_cast<WPARAM>(engineInterface),
                         reinterpret_cast<LPARAM>(&iface));
        Hide();
        return 0;
    case WM_NCLBUTTONDOWN:
        // DefWindowProcA runs the whole move loop inside the call below, so the setting must be
        // changed before it.
        SuspendDragSetting();
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_NCLBUTTONUP:
    case WM_EXITSIZEMOVE:
        RestoreDragSetting();
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_ENTERSIZEMOVE: return DefWindowProcA(window, message, wParam, lParam);
    case WM_PALETTECHANGED:
        // wParam is the window that caused the change; answering our own change by realising again
        // could go round without end.
        if (reinterpret_cast<HWND>(wParam) != window)
            RealizeEditorPalette(0, window);
        return 1;
    // Runs on the editor thread, so whoever posts the message must keep the record alive until the
    // call has been made.
    case kMsgPostedCall: return RunPostedCall(reinterpret_cast<void*>(lParam));
    default:
        if (PreFrameMessage(window, message, wParam, lParam, &result))
            return result;
        CommonHandler(window, message, wParam, lParam);
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Unlike a Close from the destructor, this one runs while the derived object is whole, so its
// DestroyControls is still called.
void KStandardUI::CloseBeforeRelease() {
    if (isOpen)
        Close();
}

void KStandardUI::OnWindowsCreated() {}

bool KStandardUI::PreFrameMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }

int32_t KStandardUI::RunPostedCall(void* record) {
    if (record != nullptr) {
        // The sixth 32-bit word of the record is the function.
        PostedCallFn function = nullptr;
        // The word lies 20 bytes in, which is not a multiple of 8; copying avoids a misaligned
        // read where pointers have 8 bytes.
        std::memcpy(&function, static_cast<const char*>(record) + 5 * sizeof(int32_t),
                    sizeof function);
        if (function != nullptr)
            function(record);
    }
    return 0;
}

// Returning 0 lets RunPresetDialog go on; any other value skips the dialog.
int32_t KStandardUI::BeforePresetDialog(HWND, intptr_t) { return 0; }
int32_t KStandardUI::OnEffectOffChanged(int32_t) { return 0; }
int32_t KStandardUI::OnMuteChanged(int32_t) { return 0; }
bool KStandardUI::PreClientMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
void KStandardUI::ImportParameters(OpcodesInterface*) {}
void KStandardUI::ExportParameters(OpcodesInterface*) {}
void KStandardUI::Engage() {}
void KStandardUI::Disengage() {}
HPALETTE KStandardUI::GetPalette() { return nullptr; }
void KStandardUI::Hide() {
    if (frameWindow != nullptr)
        ShowWindow(frameWindow, SW_HIDE);
}
void KStandardUI::GetFrameWindow(HWND* window) {
    if (window != nullptr)
        *window = frameWindow;
}
int32_t KStandardUI::IsIdle() { return idle; }
