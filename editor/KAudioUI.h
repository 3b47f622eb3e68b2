// KAudioUI: what the host sees of an editor. Holds the host-visible
// EditorInterface, whose Dispatch entry decodes the editor opcodes into the
// virtual operations below, and the state those opcodes read and write.
#pragma once

#include "CommonCorvandelworks.h"
#include "controls/LifeWatch.h"

#include <windows.h>

#include <atomic>
#include <cstdint>

class KOpcodes;

constexpr int32_t kPresetNameSize = 256;

class KAudioUI {
public:
    KAudioUI();
    KAudioUI(const KAudioUI&) = delete;
    KAudioUI& operator=(const KAudioUI&) = delete;

    // Virtual slots, in slot order (— abstract).
    virtual int32_t Notify(int32_t opcode, intptr_t a, intptr_t b);   // 0
    virtual ~KAudioUI();                                              // 1
    virtual int32_t ToggleRollUp();                                   // 2
    virtual LRESULT HandleClientMessage(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) = 0;   // 3
    virtual bool PreClientMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                  LRESULT* result);                             // 4
    virtual void ImportParameters(OpcodesInterface* source);                    // 5
    virtual void ExportParameters(OpcodesInterface* target);                    // 6
    virtual void SetState(const EditorState* state) = 0;                        // 7
    virtual void GetState(EditorState* state) = 0;                              // 8
    virtual void Open() = 0;                                                    // 9
    virtual void Close() = 0;                                                   // 10
    virtual void Engage();                                                      // 11
    virtual void Disengage();                                                   // 12
    virtual void CreateControls() = 0;                                          // 13
    virtual void DestroyControls() = 0;                                         // 14
    virtual void GetContentSize(int32_t* width, int32_t* height) = 0;           // 15
    virtual void SetFormat(int32_t rate, int32_t channels, int32_t bits) = 0;   // 16
    virtual void Show() = 0;                                                    // 17
    virtual void Hide() = 0;                                                    // 18
    virtual void GetFrameWindow(HWND* window) = 0;                              // 19
    virtual int32_t IsIdle() = 0;                                               // 20
    virtual HPALETTE GetPalette();                                              // 21
    virtual int32_t RealizeEditorPalette(int32_t flag, HWND window);            // 22
    // [host thread] opcode 5, just before the editor is deleted: an editor whose
    // window thread calls its derived hooks ends that thread here, while the
    // derived part still exists. Does nothing here.
    virtual void CloseBeforeRelease();   // 23

    EditorInterface* Interface() { return &iface; }
    // Null-safe: null for a null interface or a null owner word.
    static KAudioUI* FromInterface(EditorInterface* editor);

    // Version, tag and name (39 characters at most) of the set into the interface.
    void CopyIdentity(const OpcodesInterface* set);

    // The editor count of the module is dropped by opcode 5 only for editors
    // that a factory counted; an editor handed out uncounted clears this.
    void SetCounted(bool isCounted) { counted = isCounted; }

    int32_t sampleRate = 44100;
    int32_t channelCount = 2;
    int32_t bitsPerSample = 16;
    HWND contentWindow = nullptr;
    EditorInterface iface;
    EngineInterface* engineInterface = nullptr;
    KOpcodes* parameters = nullptr;   // the editor's own set, owned by the derived editor
    int32_t effectOff = 0;            // with `muted` the two words of engine opcode 27
    int32_t muted = 0;
    char presetName[kPresetNameSize] = "Default";
    int32_t engaged = 0;

    // The edited flag. Set by a user edit on the thread that runs the content
    // window's messages (the editor thread, or the host's thread when the editor
    // is embedded); taken and cleared by opcode 27 on any host thread.
    void MarkEdited() { edited.store(1); }
    int32_t TakeEdited() { return edited.exchange(0); }

    // An embedding host may release the editor from a message it serves while
    // the editor runs a modal loop on its thread (the value dialog).
    LifeWatch lifeWatch;

private:
    friend int32_t VC_CDECL EditorDispatch(EditorInterface*, int32_t, intptr_t, intptr_t) noexcept;
    std::atomic<int32_t> edited{0};
    bool counted = true;
};

// [host threads] the editor's entry: opcode 5 destroys the editor.
int32_t VC_CDECL EditorDispatch(EditorInterface* editor, int32_t opcode, intptr_t a,
                                intptr_t b) noexcept;
