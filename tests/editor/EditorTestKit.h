// Shared pieces of the generic-editor tests: a recording engine, an embedding
// host window that forwards its messages through opcode 30, the typist that
// answers the value-entry dialog from another thread, and screen read-back.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/platform/ProcessResources.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace editor_kit {

// An EngineInterface made in the test: answers the format opcodes the editor
// asks when it builds its controls and records every apply with the value the
// editor's set held at that index.
class RecordingEngine {
public:
    struct Apply {
        int32_t selection;
        float value;
    };

    RecordingEngine(int32_t rate = 48000, int32_t channels = 2, int32_t bits = 24);
    EngineInterface* Interface() { return &iface; }
    std::vector<Apply> Applies();
    std::vector<std::pair<int32_t, intptr_t>> Opcodes();   // (opcode, b)

private:
    static intptr_t VC_CDECL Dispatch(EngineInterface*, int32_t, intptr_t, intptr_t);
    static void VC_CDECL ApplyEntry(EngineInterface*, OpcodesInterface*, int32_t);
    static void VC_CDECL ReportEntry(EngineInterface*, OpcodesInterface*, int32_t);

    EngineInterface iface{};
    int32_t rate;
    int32_t channels;
    int32_t bits;
    std::mutex lock;
    std::vector<Apply> applies;
    std::vector<std::pair<int32_t, intptr_t>> opcodes;
};

// A host window the editor is embedded in (opcodes 28 and 30).
class EmbeddingWindow {
public:
    explicit EmbeddingWindow(EditorInterface* editor, int32_t width = 500, int32_t height = 400);
    ~EmbeddingWindow();
    HWND Window() const { return window; }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND window = nullptr;
    EditorInterface* editor = nullptr;
};

// What the typist saw of the dialog it answered.
struct DialogSeen {
    bool opened = false;
    std::string text;   // the edit field's text when it opened
    int32_t textLimit = 0;
    RECT rect{};   // the dialog's window rectangle
    bool topmost = false;
};

enum class Answer { Enter, Escape, ClickAway };

// Waits (on a thread of its own) for the value-entry dialog of this process, then
// selects the field's text, types `typed` and answers. A dialog that does not open
// within `waitMs` is not waited for.
class Typist {
public:
    Typist(std::string typed, Answer answer, DWORD waitMs = 5000);
    ~Typist();   // joins
    DialogSeen Seen();

private:
    std::thread worker;
    std::mutex lock;
    DialogSeen seen;
};

// The value-entry dialog if one is open in this process.
HWND FindValueDialog();

// Pixels of a window's client area, read back from its DC (0x00RRGGBB).
std::vector<uint32_t> ReadBack(HWND window, int32_t width, int32_t height);
// A bitmap resource's pixels at the screen's depth (0x00RRGGBB), and its size.
std::vector<uint32_t> BitmapPixels(HMODULE module, int32_t id, int32_t* width, int32_t* height);

using process_resources::LiveThreads;

}   // namespace editor_kit
