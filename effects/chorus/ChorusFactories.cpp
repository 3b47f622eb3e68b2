/*
 * Creates the Chorus engine and, separately, its parameter set, leaving construction to the shared
 * BuildEngine and BuildParameters templates.
 */
#include "effects/chorus/Chorus.h"
#include "effects/chorus/ChorusOpcodes.h"
#include "effects/EffectRegistry.h"

EngineInterface* NewChorusEngine(HostRequest hostRequest, void* hostData,
                                 OpcodesInterface* initialSet) {
    return BuildEngine<Chorus>(hostRequest, hostData, initialSet);
}

KOpcodes* NewChorusParameters() { return BuildParameters<ChorusOpcodes>(); }
