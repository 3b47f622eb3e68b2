// The editor category of fxhost validate: an effect's editor under a busy
// host. An audio thread runs blocks through the process entry, a host thread
// imports, exports, refreshes and toggles bypass and mute, and the user's
// mouse and keys reach the editor thread as real input; editors are opened,
// closed and released at seeded moments. Only the win32 build has editors.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/engine/HostKit.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tools/host/engine/HostKit.h"

namespace validate {

struct EditorOutcome {
    std::string check;
    std::string inputs;
    std::string fault;   // empty: passed
};

// Null where editors exist, else why the category is skipped.
const char* EditorsMissing();

// Resources and a host window for the module's editors, before the first one opens.
void PrepareEditorHost(ModuleLoader& module);

// One effect's run: `rounds` editor lifetimes, then a settled last edit.
// `canUnload` is the module's VcCanUnloadDll, or null.
std::vector<EditorOutcome> ValidateEditor(const PlugInRow& row, int32_t rounds, uint64_t seed,
                                          VcCanUnloadDllFn canUnload);

}   // namespace validate
