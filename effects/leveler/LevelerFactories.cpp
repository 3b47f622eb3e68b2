/*
 * Creates the engines and parameter sets of the two levelers. An engine goes with the set its
 * class is built on, Leveler with LevelerOpcodes and LevelerEx with LevelerExOpcodes, because it
 * reads values by that class's indices.
 */
#include "effects/leveler/Leveler.h"
#include "effects/leveler/LevelerEx.h"
#include "effects/leveler/LevelerExOpcodes.h"
#include "effects/leveler/LevelerOpcodes.h"
#include "effects/EffectRegistry.h"

EngineInterface* NewLevelerEngine(HostRequest hostRequest, void* hostData,
                                  OpcodesInterface* initialSet) {
    return BuildEngine<Leveler>(hostRequest, hostData, initialSet);
}

KOpcodes* NewLevelerParameters() { return BuildParameters<LevelerOpcodes>(); }

EngineInterface* NewLevelerMultiEngine(HostRequest hostRequest, void* hostData,
                                       OpcodesInterface* initialSet) {
    return BuildEngine<LevelerEx>(hostRequest, hostData, initialSet);
}

KOpcodes* NewLevelerMultiParameters() { return BuildParameters<LevelerExOpcodes>(); }
