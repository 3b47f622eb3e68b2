// Module-wide globals: the copied host callbacks, the application window and
// the seven static default parameter sets (built at load, destroyed at unload).
#pragma once

#include "CommonCorvandelworks.h"
#include "host/EffectRegistry.h"

class KOpcodes;

namespace module_globals {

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

// Copies words 0-6 and 14; a null table changes nothing.
void StoreCallbacks(const HostCallbacks* callbacks);
const Callbacks& HostCallbackWords();

void SetApplicationWindow(void* window);
void* ApplicationWindow();

// The effect's static default set; null only if it could not be built at load.
KOpcodes* DefaultSet(EffectId effect);

}  // namespace module_globals
