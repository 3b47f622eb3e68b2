/*
 * Builds the Echo's engine and its parameter set through the shared build templates, which take
 * the concrete class as argument.
 */
#include "effects/echo/AnEcho.h"
#include "effects/echo/AnEchoOpcodes.h"
#include "effects/EffectRegistry.h"

EngineInterface* NewEchoEngine(HostRequest hostRequest, void* hostData,
                               OpcodesInterface* initialSet) {
    return BuildEngine<AnEcho>(hostRequest, hostData, initialSet);
}

KOpcodes* NewEchoParameters() { return BuildParameters<AnEchoOpcodes>(); }
