// Module-wide globals: the copied host callbacks and the seven static default
// parameter sets (built at load, destroyed at unload). The callback words and
// the application window are kept in host/engine/ModuleContext.h, where the
// editor reads them.
#pragma once

#include "CommonCorvandelworks.h"
#include "effects/EffectRegistry.h"
#include "host/engine/ModuleContext.h"

class KOpcodes;

namespace module_globals {

// Copies words 0-6 and 14; a null table changes nothing.
void StoreCallbacks(const HostCallbacks* callbacks);

// The effect's static default set; null only if it could not be built at load.
KOpcodes* DefaultSet(EffectId effect);

}   // namespace module_globals
