#include "host/EffectRegistry.h"

// Not built yet: the factories answer null and count nothing.
EngineInterface* NewReverbEngine(HostRequest, void*, OpcodesInterface*) { return nullptr; }
KOpcodes* NewReverbParameters() { return nullptr; }
