/*
 * Plays the host for the editor module: it owns two windows, a resource library and a table of
 * callbacks that count, record or answer from fields the tests set. The callbacks are plain
 * functions, so they reach the live Host through the file-wide pointer current, which allows one
 * Host at a time. The constructor prepares windows and resources before handing over the table,
 * and the destructor withdraws the table before it takes them down. Tests wait by pumping messages
 * on the thread that made the Host.
 */
#include "tests/editor/support/TestHost.h"

#include <process.h>

#include <string>

namespace test_host {
namespace {

Host* current = nullptr;
constexpr char kEngineClass[] = "AudioEngine";
constexpr char kApplicationClass[] = "TestHostApplication";

void VC_CDECL HookEntry(void*) {
    if (current)
        ++current->hookedMessages;
}

int32_t VC_CDECL PresetDialogEntry(void* window, const char* name, OpcodesInterface* set,
                                   char* presetName) {
    if (current && current->presetDialog)
        return current->presetDialog(static_cast<HWND>(window), name, set, presetName);
    return 0;
}

uintptr_t VC_CDECL BeginThreadEntry(void* security, uint32_t stack,
                                    uint32_t(VC_STDCALL* start)(void*), void* argument,
                                    uint32_t flags, uint32_t* threadId) {
    if (current)
        ++current->beginThreadCalls;
    return _beginthreadex(security, stack, start, argument, flags, threadId);
}

void VC_CDECL EndThreadEntry(uint32_t code) {
    if (current)
        ++current->endThreadCalls;
    // Does not return, so the call has to be counted before it.
    _endthreadex(code);
}

void VC_CDECL HelpEntry(int32_t topic) {
    if (current)
        current->helpTopic = topic;
}

double VC_CDECL QueryOptionEntry(int32_t option) {
    if (!current)
        return 0.0;
    // Options other than 2 and 3 answer 0.0.
    return option == 2 ? current->option2.load() : option == 3 ? current->option3.load() : 0.0;
}

void RegisterClassOnce(const char* name, WNDPROC proc) {
    // A window class outlives the Host that registered it, so a later Host in the same process
    // finds it here and keeps it.
    WNDCLASSA existing{};
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &existing))
        return;
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

}   // namespace

Host* Host::Current() { return current; }

LRESULT CALLBACK Host::EngineWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // These two messages are kept for Messages() and go no further; the rest get default handling.
    if ((message == VC_MSG_EDITOR_CLOSED || message == VC_MSG_UNLOAD) && current) {
        std::lock_guard<std::mutex> guard(current->recordLock);
        current->recorded.push_back(Recorded{message, wParam, lParam});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

Host::Host() {
    current = this;
    RegisterClassOnce(kEngineClass, EngineWindowProc);
    RegisterClassOnce(kApplicationClass, DefWindowProcA);
    audioEngine = CreateWindowExA(0, kEngineClass, "Test host", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    application = CreateWindowExA(0, kApplicationClass, "Test application", WS_OVERLAPPEDWINDOW, 0,
                                  0, 200, 100, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    // Loaded before Apply, which copies the handle into the callback table.
    resources = LoadLibraryA("fxhost_resources.dll");
    Apply(Switches{});
    VcSetApplicationWindow(application);
}

// Has to run on the thread that made the Host, since DestroyWindow works only for the window's own
// thread. The pointer current is cleared last, so messages that arrive during the teardown are
// still recorded.
Host::~Host() {
    HostCallbacks none{};
    VcSetCallbacks(&none);
    VcSetApplicationWindow(nullptr);
    DestroyWindow(application);
    DestroyWindow(audioEngine);
    PumpFor(0);
    if (resources)
        FreeLibrary(resources);
    current = nullptr;
}

void Host::Apply(const Switches& s) {
    // Starts from an empty table, so words without a switch stay zero and nothing is left from an
    // earlier Apply.
    table = HostCallbacks{};
    table.messageHook = s.messageHook ? HookEntry : nullptr;
    table.presetDialog = s.presetDialog ? PresetDialogEntry : nullptr;
    table.beginThread = s.threads ? BeginThreadEntry : nullptr;
    table.endThread = s.threads ? EndThreadEntry : nullptr;
    table.showHelp = s.help ? HelpEntry : nullptr;
    table.resourceModule = s.resourceModule ? resources : nullptr;
    table.queryOption = s.queryOption ? QueryOptionEntry : nullptr;
    VcSetCallbacks(&table);
}

// Drains the calling thread's queue before each test of done, so done is asked at least once even
// with a timeout of 0.
bool Host::PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done())
            return true;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32 ms.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        // Wakes on new input or after 5 ms, so a condition changed by another thread is noticed
        // without a message.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

void Host::PumpFor(DWORD milliseconds) {
    // With 0 milliseconds this empties the queue once and returns without waiting.
    PumpUntil([] { return false; }, milliseconds);
}

std::vector<Recorded> Host::Messages(UINT message) {
    std::lock_guard<std::mutex> guard(recordLock);
    std::vector<Recorded> found;
    for (const Recorded& r : recorded)
        if (r.message == message)
            found.push_back(r);
    return found;
}

void Host::ClearMessages() {
    std::lock_guard<std::mutex> guard(recordLock);
    recorded.clear();
}

}   // namespace test_host

namespace {

// Under Wine without a window manager, hiding a captioned window waits two
// seconds for a window manager's answer that never comes. Windows of this
// program are left unmanaged; the X11 driver reads the setting when it loads,
// after static initialisation.
bool LeaveWindowsUnmanagedUnderWine() {
    // Only Wine's ntdll exports this name, so on Windows the function returns before it touches
    // the registry.
    if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr)
        return false;
    char program[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    // Ends up just past the last separator: "C:\out\tests.exe" gives "tests.exe", the name under
    // which Wine looks up per-program settings.
    const char* name = program;
    for (const char* p = program; *p; ++p)
        if (*p == '\\' || *p == '/')
            name = p + 1;
    const std::string key = std::string("Software\\Wine\\AppDefaults\\") + name + "\\X11 Driver";
    HKEY handle = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return false;
    // The size of 2 counts the letter and its terminating zero, as REG_SZ data should.
    RegSetValueExA(handle, "Managed", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
    RegCloseKey(handle);
    return true;
}

// Defined at namespace scope so that its initialiser runs before main, ahead of the first window.
const bool unmanagedUnderWine = LeaveWindowsUnmanagedUnderWine();

}   // namespace
