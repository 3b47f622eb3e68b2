/*
 * Connects the stereo width effect to the shared builder templates, with one function for its
 * engine and one for its parameter set.
 */
#include "effects/stereoexpander/PseudoStereo.h"
#include "effects/stereoexpander/PseudoStereoOpcodes.h"
#include "effects/EffectRegistry.h"

EngineInterface* NewStereoExpanderEngine(HostRequest hostRequest, void* hostData,
                                         OpcodesInterface* initialSet) {
    return BuildEngine<PseudoStereo>(hostRequest, hostData, initialSet);
}

KOpcodes* NewStereoExpanderParameters() { return BuildParameters<PseudoStereoOpcodes>(); }
