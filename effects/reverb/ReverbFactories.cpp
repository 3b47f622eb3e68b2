/*
 * Binds the generic engine and parameter builders to the reverb's own types, so callers need
 * neither class definition.
 */
#include "effects/reverb/AVerb.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "effects/EffectRegistry.h"

EngineInterface* NewReverbEngine(HostRequest hostRequest, void* hostData,
                                 OpcodesInterface* initialSet) {
    return BuildEngine<AVerb>(hostRequest, hostData, initialSet);
}

KOpcodes* NewReverbParameters() { return BuildParameters<AVerbOpcodes>(); }
