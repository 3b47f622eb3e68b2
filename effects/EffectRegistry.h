// The seven effects as the plug-in table lists them, and what each effect
// folder provides: a way to build its engine and its parameter set.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/KEffectEngine.h"
#include "host/engine/ModuleContext.h"

#include <cstdint>

class KOpcodes;

enum class EffectId : int32_t {
    Leveler = 0,
    LevelerMulti = 1,
    Reverb = 2,
    AutoPanner = 3,
    Chorus = 4,
    Echo = 5,
    StereoExpander = 6,
};
constexpr int32_t kEffectCount = 7;

// Each answers null when the object cannot be built; none of them counts anything.
// Engines take the initial set to copy, or null for the effect's default set.
using NewEngineFn = EngineInterface* (*)(HostRequest hostRequest, void* hostData,
                                         OpcodesInterface* initialSet);
using NewParametersFn = KOpcodes* (*)();

// Defined in effects/<name>/.
EngineInterface* NewLevelerEngine(HostRequest, void*, OpcodesInterface*);
EngineInterface* NewLevelerMultiEngine(HostRequest, void*, OpcodesInterface*);
EngineInterface* NewReverbEngine(HostRequest, void*, OpcodesInterface*);
EngineInterface* NewAutoPannerEngine(HostRequest, void*, OpcodesInterface*);
EngineInterface* NewChorusEngine(HostRequest, void*, OpcodesInterface*);
EngineInterface* NewEchoEngine(HostRequest, void*, OpcodesInterface*);
EngineInterface* NewStereoExpanderEngine(HostRequest, void*, OpcodesInterface*);
KOpcodes* NewLevelerParameters();
KOpcodes* NewLevelerMultiParameters();
KOpcodes* NewReverbParameters();
KOpcodes* NewAutoPannerParameters();
KOpcodes* NewChorusParameters();
KOpcodes* NewEchoParameters();
KOpcodes* NewStereoExpanderParameters();

// Builds the engine in a factory: null on allocation failure or exception.
template <class Engine>
EngineInterface* BuildEngine(HostRequest hostRequest, void* hostData,
                             OpcodesInterface* initialSet) noexcept {
    try {
        return (new WholeEngine<Engine>(hostRequest, hostData, initialSet))->Interface();
    } catch (...) {
        return nullptr;
    }
}

// The effect's static default set, kept by the module side; null only if it
// could not be built at load (or outside a module, where no one installs them).
// A function, so that the effect's EffectFrame can name it.
template <EffectId effect>
KOpcodes* DefaultSetFor() {
    return module_context::DefaultSet(static_cast<int32_t>(effect));
}

template <class Set>
KOpcodes* BuildParameters() noexcept {
    try {
        return new Set();
    } catch (...) {
        return nullptr;
    }
}
