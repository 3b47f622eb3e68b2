#include "host/EffectRegistry.h"

// Not built yet: the factories answer null and count nothing.
EngineInterface* NewAutoPannerEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewAutoPannerParameters() { return nullptr; }
