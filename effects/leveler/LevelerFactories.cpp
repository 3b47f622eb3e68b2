#include "host/EffectRegistry.h"

// Not built yet: the factories answer null and count nothing.
EngineInterface* NewLevelerEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewLevelerParameters() { return nullptr; }
EngineInterface* NewLevelerMultiEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewLevelerMultiParameters() { return nullptr; }
