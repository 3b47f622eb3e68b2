// KStandardUI: an editor with a window of its own. Open starts the editor's
// thread, which creates a frame (owned by the host's application window) with
// a content window inside and runs their message loop until Close. With an
// engine attached the frame shows a 20-pixel strip with the effect-off, preset
// and mute buttons above the content. The content itself comes from the
// derived editor's hooks.
#pragma once

#include "controls/ControlContext.h"
#include "editor/KAudioUI.h"
#include "editor/TCaptionButton.h"

class BitmapSet;
class WButton;

// Messages of the editor's own windows.
constexpr UINT kMsgBuildEditor = WM_USER + 7;      // 1031: strip and controls, editor thread
constexpr UINT kMsgTearDownEditor = WM_USER + 8;   // 1032: controls and strip go
constexpr UINT kMsgEditorClosed = WM_USER + 2;     // 1026 to the "AudioEngine" window
constexpr UINT kMsgPostedCall = WM_APP + 1000;     // 33768: lParam record, word 5 a function

constexpr char kEditorClassName[] = "AudioUI";
constexpr int32_t kStripHeight = 20;
constexpr int32_t kEffectOffButtonId = 100;
constexpr int32_t kPresetButtonId = 101;
constexpr int32_t kMuteButtonId = 102;
constexpr int32_t kTitleSize = 256;

// The module whose code this is: the plug-in DLL, or the program the code is
// linked into (tests). The editor registers its window class there and hands
// it to its controls for theirs.
HINSTANCE PlugInInstance();

// Record of kMsgPostedCall: the sixth 32-bit word is called with the record.
using PostedCallFn = void(VC_CDECL*)(void* record);

class KStandardUI : public KAudioUI {
public:
    // At most 255 characters of the name are kept.
    KStandardUI(const char* name, int32_t iconId);

    // Virtual slots, in slot order (— abstract).
    int32_t Notify(int32_t opcode, intptr_t a, intptr_t b) override;   // 0
    ~KStandardUI() override;                                           // 1
    int32_t ToggleRollUp() override;                                   // 2
    LRESULT HandleClientMessage(HWND window, UINT message, WPARAM wParam,
                                LPARAM lParam) override = 0;   // 3
    bool PreClientMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                          LRESULT* result) override;                             // 4
    void ImportParameters(OpcodesInterface* source) override;                    // 5
    void ExportParameters(OpcodesInterface* target) override;                    // 6
    void SetState(const EditorState* state) override;                            // 7
    void GetState(EditorState* state) override;                                  // 8
    void Open() override;                                                        // 9
    void Close() override;                                                       // 10
    void Engage() override;                                                      // 11
    void Disengage() override;                                                   // 12
    void CreateControls() override = 0;                                          // 13
    void DestroyControls() override = 0;                                         // 14
    void GetContentSize(int32_t* width, int32_t* height) override = 0;           // 15
    void SetFormat(int32_t rate, int32_t channels, int32_t bits) override = 0;   // 16
    void Show() override;                                                        // 17
    void Hide() override;                                                        // 18
    void GetFrameWindow(HWND* window) override;                                  // 19
    int32_t IsIdle() override;                                                   // 20
    HPALETTE GetPalette() override;                                              // 21
    int32_t RealizeEditorPalette(int32_t flag, HWND window) override;            // 22
    // Closes the editor if it is open.
    void CloseBeforeRelease() override;   // 23
    virtual void OnWindowsCreated();      // 24
    virtual bool PreFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                 LRESULT* result);                   // 25
    virtual int32_t RunPostedCall(void* record);                     // 26
    virtual int32_t BeforePresetDialog(HWND frame, intptr_t zero);   // 27
    virtual int32_t OnEffectOffChanged(int32_t state);               // 28
    virtual int32_t OnMuteChanged(int32_t state);                    // 29

    // The editor lock: guards the parameter copy and the row values.
    void LockEditor() { EnterCriticalSection(&lock); }
    void UnlockEditor() { LeaveCriticalSection(&lock); }
    class Guard {
    public:
        explicit Guard(KStandardUI& e) : editor(e) { editor.LockEditor(); }
        ~Guard() { editor.UnlockEditor(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
    private:
        KStandardUI& editor;
    };

    // Editor frames alive in the whole module; "AudioUI" is registered while
    // it is above 0.
    static int32_t LiveEditorWindows();

    // What the editor hands every control it makes.
    static ControlContext ControlsContext() { return ControlContext{PlugInInstance()}; }

    int32_t iconId = 0;
    TCaptionButton captionButtons;
    DWORD threadId = 0;
    CRITICAL_SECTION lock;
    HANDLE thread = nullptr;
    HANDLE readyEvent = nullptr;
    int32_t threadStarted = 0;
    HWND frameWindow = nullptr;
    int32_t postOpen = 0;   // Windows 95 family: WM_USER+7 is posted
    bool noCaption = false;
    bool clipChildren = true;
    char* title = nullptr;   // owned, kTitleSize bytes
    int32_t titleNumber = 0;
    int32_t rollUpEnabled = 1;
    int32_t unrolledHeight = 0;
    int32_t isOpen = 0;
    int32_t rolledUp = 0;
    int32_t windowsCreated = 0;
    int32_t idle = 1;
    int32_t forwardToHost = 1;
    BitmapSet* stripBitmaps = nullptr;
    WButton* effectOffButton = nullptr;
    WButton* presetButton = nullptr;
    WButton* muteButton = nullptr;

private:
    static unsigned __stdcall ThreadProc(void* editor);
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    uint32_t ThreadBody();
    LRESULT EditorMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void CommonHandler(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void SizeFrame();
    void StripCommand(HWND window, WPARAM id);
    void RunPresetDialog(HWND window);
    void BuildStrip();
    void TearDownStrip();
    void ApplyTitle();
    // Full-window dragging off while the frame is moved (host option 3 at 0).
    static void SuspendDragSetting();
    static void RestoreDragSetting();

    // Set while the destructor runs: the derived hooks are gone by then.
    bool destroying = false;
};
