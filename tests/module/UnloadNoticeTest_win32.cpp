// The unload notice: message 1029 to the host's top-level "AudioEngine" window
// once the last object is gone, with the module handle as its second parameter.
#include "ModuleTest.h"

#include <windows.h>

#include <vector>

namespace {

using module_host::Engine;
using module_host::Host;
using module_host::kEchoRow;
using module_host::ParameterSet;

struct Notice {
    HWND window;
    WPARAM wParam;
    LPARAM lParam;
};
// Global because the window procedure is a plain callback with no pointer to the fixture; SetUp
// empties it before each test.
std::vector<Notice> notices;

LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == VC_MSG_UNLOAD)
        notices.push_back({window, wParam, lParam});
    // Other messages need the default handling as well: creating a window fails if its creation
    // messages are not answered properly.
    return DefWindowProcA(window, message, wParam, lParam);
}

// A hidden top-level window of the given class; FindWindow sees hidden windows too.
class HostWindow {
public:
    // Keeps the pointer, not a copy, so the name must outlive this object. If creation fails the
    // window stays null, which the tests check through Get.
    explicit HostWindow(const char* className) : name(className) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = RecordingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = name;
        RegisterClassA(&wc);
        window = CreateWindowExA(0, name, "host", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    }
    ~HostWindow() {
        // The window goes first, because a class cannot be unregistered while a window of it
        // exists.
        if (window)
            DestroyWindow(window);
        UnregisterClassA(name, GetModuleHandleA(nullptr));
    }
    HWND Get() const { return window; }

private:
    const char* name;
    HWND window = nullptr;
};

// Delivers what was posted to this thread's windows.
void Pump() {
    MSG msg;
    // PeekMessage returns at once when the queue is empty, so pumping never blocks even if no
    // notice was posted.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

class UnloadNotice : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(liveBefore, 0) << "the notice needs every object gone";
        // Delivers leftovers from earlier tests first, then drops what they recorded.
        Pump();
        notices.clear();
        host.modeAnswer = VC_HOST_MODE_2;
    }
    // Belongs to the fixture, so it outlives the engines made inside the test bodies.
    Host host;
};

TEST_F(UnloadNotice, LastReleaseNotifiesTheAudioEngineWindowOnce) {
    HostWindow audioEngine("AudioEngine");
    ASSERT_NE(audioEngine.Get(), nullptr) << "no window could be created (no display?)";
    {
        Engine echo(kEchoRow, &host);
        ASSERT_TRUE(echo);
        ParameterSet set(kEchoRow);
        ASSERT_TRUE(set);
        // The engine and the set count as one object each; releasing the set leaves one, so no
        // notice is due yet.
        EXPECT_EQ(Api().canUnload(), 2);
        set.Release();
        Pump();
        EXPECT_TRUE(notices.empty()) << "an engine is still alive";
    }
    // The engine closed at the brace above, taking the count to zero, but the window procedure
    // sees the notice once the queue is pumped.
    Pump();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].window, audioEngine.Get());
    EXPECT_EQ(notices[0].wParam, 0u);
    EXPECT_EQ(reinterpret_cast<void*>(notices[0].lParam), module_host::ModuleHandle());

    // A clone released last counts the same way.
    notices.clear();
    {
        ParameterSet set(kEchoRow);
        ParameterSet clone(set->clone(set.Get()));
        // The clone keeps the count at one until it is destroyed at the closing brace.
        set.Release();
        Pump();
        EXPECT_TRUE(notices.empty());
    }
    Pump();
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(UnloadNotice, NoNoticeWithoutAnAudioEngineWindow) {
    // The count still falls to zero in this test, but the window's class name does not match.
    HostWindow other("NotTheAudioEngine");
    ASSERT_NE(other.Get(), nullptr);
    {
        Engine echo(kEchoRow, &host);
        ASSERT_TRUE(echo);
    }
    Pump();
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, VC_MSG_UNLOAD, VC_MSG_UNLOAD, PM_REMOVE));
    EXPECT_TRUE(notices.empty());
}

}   // namespace
