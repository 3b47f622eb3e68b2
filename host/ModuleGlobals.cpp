/*
 * Holds the state the whole module shares: a copy of the host's callbacks, the application window
 * pointer and one default parameter set per effect. The sets are built during this file's static
 * initialisation and looked up by effect id, while the callbacks and the window stay null until
 * they are stored.
 */
#include "host/ModuleGlobals.h"

#include "framework/KOpcodes.h"

#include <atomic>

namespace module_globals {
namespace {

Callbacks callbackWords;
std::atomic<void*> applicationWindow{nullptr};

// The static default sets live from load to unload: built in the order
// Echo, AutoPanner, Reverb, Chorus, Leveler, Leveler Multi, StereoExpander,
// destroyed in reverse.
class DefaultSets {
public:
    DefaultSets() {
        for (int32_t i = 0; i < kEffectCount; ++i) {
            const Order& o = kBuildOrder[i];
            // Slots follow the effect's id, not the build order, so Get can index directly while
            // kBuildOrder alone decides the sequence.
            sets[static_cast<int32_t>(o.effect)] = o.make();
        }
    }
    ~DefaultSets() {
        for (int32_t i = kEffectCount - 1; i >= 0; --i) {
            KOpcodes*& set = sets[static_cast<int32_t>(kBuildOrder[i].effect)];
            delete set;
            set = nullptr;
        }
    }
    KOpcodes* Get(EffectId effect) const {
        const auto index = static_cast<int32_t>(effect);
        // An id outside the table gives null instead of reading past it.
        return index >= 0 && index < kEffectCount ? sets[index] : nullptr;
    }

private:
    struct Order {
        EffectId effect;
        NewParametersFn make;
    };
    static constexpr Order kBuildOrder[kEffectCount] = {
        {EffectId::Echo, NewEchoParameters},
        {EffectId::AutoPanner, NewAutoPannerParameters},
        {EffectId::Reverb, NewReverbParameters},
        {EffectId::Chorus, NewChorusParameters},
        {EffectId::Leveler, NewLevelerParameters},
        {EffectId::LevelerMulti, NewLevelerMultiParameters},
        {EffectId::StereoExpander, NewStereoExpanderParameters},
    };
    KOpcodes* sets[kEffectCount] = {};
};

DefaultSets& Defaults() {
    // A local static is built on first call, so a caller that runs earlier during load than
    // builtAtLoad still finds finished sets.
    static DefaultSets instance;
    return instance;
}

// Builds the sets at load rather than at first use.
const bool builtAtLoad = (Defaults(), true);

}  // namespace

// Copies word by word, so the host's table need not outlive the call. References from
// HostCallbackWords see the new values.
void StoreCallbacks(const HostCallbacks* callbacks) {
    if (callbacks == nullptr)
        return;
    callbackWords.registerPlugIn = callbacks->registerPlugIn;
    callbackWords.messageHook = callbacks->messageHook;
    callbackWords.presetDialog = callbacks->presetDialog;
    callbackWords.beginThread = callbacks->beginThread;
    callbackWords.endThread = callbacks->endThread;
    callbackWords.showHelp = callbacks->showHelp;
    callbackWords.resourceModule = callbacks->resourceModule;
    callbackWords.queryOption = callbacks->queryOption;
}

const Callbacks& HostCallbackWords() { return callbackWords; }

void SetApplicationWindow(void* window) { applicationWindow.store(window); }
void* ApplicationWindow() { return applicationWindow.load(); }

KOpcodes* DefaultSet(EffectId effect) { return Defaults().Get(effect); }

}  // namespace module_globals
