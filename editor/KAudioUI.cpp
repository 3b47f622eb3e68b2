/*
 * Gives the host a C-style entry to an editor object and turns the opcodes it receives into work
 * on that object. EditorDispatch recovers the object from the interface's owner word, reads the
 * two argument words as the opcode requires, keeps format, window, engine and engaged state in the
 * base fields and calls the matching virtual operation. The hooks defined here are neutral
 * defaults that a derived editor overrides as needed. Release must be the last call on an
 * interface, because the interface lies inside the object deleted there.
 */
#include "editor/KAudioUI.h"

#include "editor/ThemeApi.h"
#include "framework/KOpcodes.h"
#include "host/engine/ModuleContext.h"

#include <cstring>

KAudioUI::KAudioUI() {
    iface.dispatch = EditorDispatch;
    // FromInterface casts this word straight back to KAudioUI, so it must hold the base pointer
    // and not that of a derived class.
    iface.owner = this;
    iface.reserved = -1;
    iface.version = 0;
    std::memset(iface.tag, 0, sizeof iface.tag);
    std::memset(iface.name, 0, sizeof iface.name);
    // Balanced by the Release in the destructor; with copying deleted, each object makes the pair
    // once.
    ThemeApi::Acquire();
}

KAudioUI::~KAudioUI() { ThemeApi::Release(); }

KAudioUI* KAudioUI::FromInterface(EditorInterface* editor) {
    return editor != nullptr ? static_cast<KAudioUI*>(editor->owner) : nullptr;
}

void KAudioUI::CopyIdentity(const OpcodesInterface* set) {
    if (set == nullptr)
        return;
    iface.version = set->version;
    std::memcpy(iface.tag, set->tag, sizeof iface.tag);
    // Clearing the whole field supplies the terminating zero, since only the counted characters
    // are copied below: a name of 4 characters leaves byte 4 onward zero.
    std::memset(iface.name, 0, sizeof iface.name);
    // The set's name field holds 32 bytes and may lack a terminating zero.
    std::size_t length = 0;
    // The bound is tested before the byte is read, so a name that fills its field stops at length
    // 32 without reading past it.
    while (length < sizeof set->name && set->name[length] != '\0')
        ++length;
    std::memcpy(iface.name, set->name, length);
}

// This 0 is also the host's answer to any opcode the dispatcher does not know, unless a derived
// editor overrides it.
int32_t KAudioUI::Notify(int32_t, intptr_t, intptr_t) { return 0; }
int32_t KAudioUI::ToggleRollUp() { return 0; }
bool KAudioUI::PreClientMessage(HWND, UINT, WPARAM, LPARAM, LRESULT*) { return false; }
void KAudioUI::ImportParameters(OpcodesInterface*) {}
void KAudioUI::ExportParameters(OpcodesInterface*) {}
void KAudioUI::Engage() {}
void KAudioUI::Disengage() {}
HPALETTE KAudioUI::GetPalette() { return nullptr; }
int32_t KAudioUI::RealizeEditorPalette(int32_t, HWND) { return 0; }
void KAudioUI::CloseBeforeRelease() {}

int32_t VC_CDECL EditorDispatch(EditorInterface* editor, int32_t opcode, intptr_t a,
                                intptr_t b) noexcept {
    // A null interface or owner word is answered with 0 before any opcode is looked at. The
    // function is noexcept, so an exception escaping a hook ends the process instead of unwinding
    // into the host.
    KAudioUI* self = KAudioUI::FromInterface(editor);
    if (self == nullptr)
        return 0;
    switch (opcode) {
    case VC_EDIT_RELEASE: {
        self->Notify(opcode, a, b);
        self->CloseBeforeRelease();
        // Read before the delete, because the flag goes with the object. The module count drops
        // only once the destructor has finished.
        const bool counted = self->counted;
        delete self;
        if (counted)
            module_context::EditorReleased();
        return 1;
    }
    case VC_EDIT_OPEN:
        // A null format keeps the stored rate and channels. The fields are set before Open so that
        // it can already read them.
        if (const auto* format = reinterpret_cast<const AudioFormat*>(a)) {
            self->sampleRate = format->sampleRate;
            self->channelCount = format->channelCount;
        }
        self->Open();
        return 1;
    case VC_EDIT_CLOSE: self->Close(); return 1;
    case VC_EDIT_IS_IDLE: return self->IsIdle();
    case VC_EDIT_SET_FORMAT:
        if (const auto* format = reinterpret_cast<const AudioFormat*>(a)) {
            self->sampleRate = format->sampleRate;
            self->channelCount = format->channelCount;
            self->bitsPerSample = format->bitsPerSample;
            self->SetFormat(self->sampleRate, self->channelCount, self->bitsPerSample);
        }
        return 1;
    case VC_EDIT_IMPORT:
        if (auto* set = reinterpret_cast<OpcodesInterface*>(a)) {
            // The selection in b is made before the hook runs, so that the values it reads come
            // from the chosen one.
            if (set->setSelection != nullptr)
                set->setSelection(set, static_cast<int32_t>(b));
            self->ImportParameters(set);
        }
        return 1;
    case VC_EDIT_EXPORT:
        if (auto* set = reinterpret_cast<OpcodesInterface*>(a)) {
            if (set->setSelection != nullptr)
                set->setSelection(set, static_cast<int32_t>(b));
            self->ExportParameters(set);
        }
        return 1;
    case VC_EDIT_SET_STATE:
        if (a != 0)
            self->SetState(reinterpret_cast<const EditorState*>(a));
        return 1;
    case VC_EDIT_GET_STATE:
        if (a != 0)
            self->GetState(reinterpret_cast<EditorState*>(a));
        return 1;
    case VC_EDIT_ENGAGE:
        // The hook runs only on the change from 0 to 1, so a repeated engage has no further
        // effect; disengage mirrors this. The hook still sees the old flag, which is updated after
        // it returns.
        if (self->engaged == 0)
            self->Engage();
        self->engaged = 1;
        return 1;
    case VC_EDIT_DISENGAGE:
        if (self->engaged == 1)
            self->Disengage();
        self->engaged = 0;
        return 1;
    case VC_EDIT_SHOW: self->Show(); return 1;
    case VC_EDIT_HIDE: self->Hide(); return 1;
    case VC_EDIT_ATTACH_ENGINE:
        self->engineInterface = reinterpret_cast<EngineInterface*>(a);
        return 1;
    case VC_EDIT_GET_FRAME:
        if (a != 0)
            self->GetFrameWindow(reinterpret_cast<HWND*>(a));
        return 1;
    case VC_EDIT_COPY_PARAMETERS:
        if (auto* target = reinterpret_cast<OpcodesInterface*>(a))
            if (self->parameters != nullptr && target->copyFrom != nullptr)
                target->copyFrom(target, self->parameters->Interface());
        return 1;
    case VC_EDIT_TAKE_EDITED: return self->TakeEdited();
    case VC_EDIT_EMBED_CREATE:
        // The window is stored first because CreateControls uses it as the parent; destruction
        // goes the other way round and clears it last.
        self->contentWindow = reinterpret_cast<HWND>(a);
        self->CreateControls();
        return 1;
    case VC_EDIT_EMBED_DESTROY:
        self->DestroyControls();
        self->contentWindow = nullptr;
        return 1;
    case VC_EDIT_EMBED_MESSAGE: {
        // The four words are window, message, wParam and lParam, in that order. The result is
        // narrowed to 32 bits.
        const auto* words = reinterpret_cast<const intptr_t*>(a);
        if (words == nullptr)
            return 0;
        return static_cast<int32_t>(self->HandleClientMessage(reinterpret_cast<HWND>(words[0]),
                                                              static_cast<UINT>(words[1]),
                                                              static_cast<WPARAM>(words[2]),
                                                              static_cast<LPARAM>(words[3])));
    }
    case VC_EDIT_CONTENT_SIZE:
        if (auto* rect = reinterpret_cast<int32_t*>(a)) {
            int32_t width = 0;
            int32_t height = 0;
            self->GetContentSize(&width, &height);
            // The origin is fixed at zero, so the right and bottom words equal the width and
            // height.
            rect[0] = 0;
            rect[1] = 0;
            rect[2] = width;
            rect[3] = height;
        }
        return 1;
    // Changes only the stored window; no controls are built or torn down.
    case VC_EDIT_EMBED_WINDOW: self->contentWindow = reinterpret_cast<HWND>(a); return 1;
    default: return self->Notify(opcode, a, b);
    }
}
