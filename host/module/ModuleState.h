// Module-wide state: the live-object counts and the unload notice. The
// layers below count through host/engine/ModuleContext.h, which this fills at load.
#pragma once

#include <cstdint>

namespace module_state {

struct Counts {
    int32_t engines;
    int32_t editors;
    int32_t parameterSets;
};

// Atomic increments and decrements; every decrement runs the unload check,
// which posts the unload notice when all three counts are 0.
void EngineCreated();
void EngineClosed();
void EditorCreated();
void EditorReleased();
void ParameterSetCreated();
void ParameterSetReleased();
// Undoes a count taken for an object that then failed to build, without a notice.
void ParameterSetCreationFailed();

Counts Read();
int32_t LiveObjects();

// Where the unload notice goes. The module's own default is the platform's
// ("AudioEngine" window on win32, nothing natively); tests may observe it.
using UnloadNoticeFn = void (*)();
void SetUnloadNoticeObserver(UnloadNoticeFn observer);

// Platform seam: posts message 1029 to the "AudioEngine" window (win32) or does nothing.
void PostUnloadNotice(void* moduleHandle);

}   // namespace module_state
