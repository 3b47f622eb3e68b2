/*
 * Builds the AutoPanner's engine and its parameter set through the shared templates, passing the
 * host's arguments on unchanged.
 */
#include "effects/autopanner/APanner.h"
#include "effects/autopanner/APannerOpcodes.h"
#include "effects/EffectRegistry.h"

EngineInterface* NewAutoPannerEngine(HostRequest hostRequest, void* hostData,
                                     OpcodesInterface* initialSet) {
    return BuildEngine<APanner>(hostRequest, hostData, initialSet);
}

KOpcodes* NewAutoPannerParameters() { return BuildParameters<APannerOpcodes>(); }
