// What the module side (host/module/) hands down to the layers below it: the
// live-object counts it keeps for its unload check, and the module-wide words
// the editor reads (the host's callbacks, the application
// window, the module handle) and the effects' static default sets. The module
// side fills them at load; until then a count goes nowhere and every word and
// every default set is null.
#pragma once

#include "CommonCorvandelworks.h"

#include <cstdint>

class KOpcodes;

namespace module_context {

struct LiveCounts {
    void (*engineClosed)();
    void (*editorReleased)();
    void (*parameterSetCreated)();
    void (*parameterSetReleased)();
    // Undoes a count taken for an object that then failed to build, without a notice.
    void (*parameterSetCreationFailed)();
};
// `counts` must live until unload; null stops the counting.
void InstallLiveCounts(const LiveCounts* counts);
void EngineClosed();
void EditorReleased();
void ParameterSetCreated();
void ParameterSetReleased();
void ParameterSetCreationFailed();

// The eight words the module reads; any may be null.
struct Callbacks {
    decltype(HostCallbacks::registerPlugIn) registerPlugIn = nullptr;
    decltype(HostCallbacks::messageHook) messageHook = nullptr;
    decltype(HostCallbacks::presetDialog) presetDialog = nullptr;
    BeginThreadFn beginThread = nullptr;
    decltype(HostCallbacks::endThread) endThread = nullptr;
    decltype(HostCallbacks::showHelp) showHelp = nullptr;
    void* resourceModule = nullptr;
    decltype(HostCallbacks::queryOption) queryOption = nullptr;
};
void SetHostCallbackWords(const Callbacks& words);
const Callbacks& HostCallbackWords();

void SetApplicationWindow(void* window);
void* ApplicationWindow();

// The module handle: DllMain on win32, dladdr natively.
void SetModuleHandle(void* handle);
void* ModuleHandle();

// The static default set of the effect at `effectIndex` of the plug-in table;
// null for another index or when it could not be built at load.
using DefaultSetLookup = KOpcodes* (*)(int32_t effectIndex);
void InstallDefaultSets(DefaultSetLookup lookup);
KOpcodes* DefaultSet(int32_t effectIndex);

}   // namespace module_context
