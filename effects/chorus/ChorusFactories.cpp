#include "host/EffectRegistry.h"

// Not built yet: the factories answer null and count nothing.
EngineInterface* NewChorusEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewChorusParameters() { return nullptr; }
