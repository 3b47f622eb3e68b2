// The host side of the editor tests: a top-level window of class "AudioEngine"
// that records the messages 1026 and 1029, an application window owning the
// editor frames (both on the thread that made the host), the HostCallbacks
// words 1-6 and 14 with each one switchable off, and the host's resource
// module fxhost_resources.dll.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/platform/ProcessResources.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace test_host {

struct Switches {
    bool messageHook = true;
    bool presetDialog = true;
    bool threads = true;   // beginThread and endThread
    bool help = true;
    bool resourceModule = true;
    bool queryOption = true;
};

struct Recorded {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

using PresetDialogFn = std::function<int32_t(HWND, const char*, OpcodesInterface*, char*)>;

class Host {
public:
    // Creates the windows on the calling thread (the host's thread), loads the
    // resource module and hands the callbacks and application window to the module.
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Rebuilds the callback table with these words and hands it over again.
    void Apply(const Switches& switches);

    // Pumps the host thread's messages until `done` holds or `timeoutMs` passed.
    bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);
    void PumpFor(DWORD milliseconds);

    std::vector<Recorded> Messages(UINT message);
    void ClearMessages();

    HWND AudioEngineWindow() const { return audioEngine; }
    HWND ApplicationWindow() const { return application; }
    HMODULE Resources() const { return resources; }

    // What the callbacks saw and how they answer.
    std::atomic<int32_t> beginThreadCalls{0};
    std::atomic<int32_t> endThreadCalls{0};
    std::atomic<int32_t> hookedMessages{0};
    std::atomic<int32_t> helpTopic{0};
    PresetDialogFn presetDialog;        // null: answers 0
    std::atomic<double> option2{0.0};   // themed caption buttons off
    std::atomic<double> option3{1.0};   // leave full-window dragging alone

    static Host* Current();

private:
    static LRESULT CALLBACK EngineWindowProc(HWND, UINT, WPARAM, LPARAM);

    HWND audioEngine = nullptr;
    HWND application = nullptr;
    HMODULE resources = nullptr;
    HostCallbacks table{};
    std::mutex recordLock;
    std::vector<Recorded> recorded;
};

using process_resources::LiveGdiObjects;
using process_resources::LiveWindows;

}   // namespace test_host
