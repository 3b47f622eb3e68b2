#include "host/EffectRegistry.h"

// Not built yet: the factories answer null and count nothing.
EngineInterface* NewStereoExpanderEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewStereoExpanderParameters() { return nullptr; }
