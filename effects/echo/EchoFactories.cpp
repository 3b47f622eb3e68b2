#include "host/EffectRegistry.h"

// Not built yet: the factories answer null and count nothing.
EngineInterface* NewEchoEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewEchoParameters() { return nullptr; }
