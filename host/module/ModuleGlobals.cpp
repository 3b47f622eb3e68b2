/*
 * Owns one default parameter set per effect and passes the host's callback words on to
 * module_context. Lower layers reach the sets by plain index through the function installed at
 * load, other callers by EffectId through DefaultSet; both paths end in the same array.
 */
#include "host/module/ModuleGlobals.h"

#include "framework/KOpcodes.h"

namespace module_globals {
namespace {

// The static default sets live from load to unload: built in the order
// Echo, AutoPanner, Reverb, Chorus, Leveler, Leveler Multi, StereoExpander,
// destroyed in reverse.
class DefaultSets {
public:
    DefaultSets() {
        for (int32_t i = 0; i < kEffectCount; ++i) {
            const Order& o = kBuildOrder[i];
            // The slot is the effect's id, not i, so Get can index directly while the table alone
            // decides the build order.
            sets[static_cast<int32_t>(o.effect)] = o.make();
        }
    }
    ~DefaultSets() {
        for (int32_t i = kEffectCount - 1; i >= 0; --i) {
            // A reference to the slot, so that the null below lands in the array and no deleted
            // pointer stays there while the remaining sets go.
            KOpcodes*& set = sets[static_cast<int32_t>(kBuildOrder[i].effect)];
            delete set;
            set = nullptr;
        }
    }
    KOpcodes* Get(EffectId effect) const {
        const auto index = static_cast<int32_t>(effect);
        // Indices arrive unchecked through DefaultSetAt's cast; with seven effects, -1 and 7 both
        // answer null.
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
    // Owned here and deleted by the destructor; callers of Get only borrow the pointer.
    KOpcodes* sets[kEffectCount] = {};
};

DefaultSets& Defaults() {
    // Built on the first call, so the order of static initialisation across source files does not
    // matter.
    static DefaultSets instance;
    return instance;
}

KOpcodes* DefaultSetAt(int32_t effectIndex) {
    return Defaults().Get(static_cast<EffectId>(effectIndex));
}

// Builds the sets at load rather than at first use, and hands them down.
const bool builtAtLoad = (Defaults(), module_context::InstallDefaultSets(DefaultSetAt), true);

}   // namespace

void StoreCallbacks(const HostCallbacks* callbacks) {
    if (callbacks == nullptr)
        return;
    // Null entries are copied too, so a later table can clear a word set earlier.
    module_context::Callbacks words;
    words.registerPlugIn = callbacks->registerPlugIn;
    words.messageHook = callbacks->messageHook;
    words.presetDialog = callbacks->presetDialog;
    words.beginThread = callbacks->beginThread;
    words.endThread = callbacks->endThread;
    words.showHelp = callbacks->showHelp;
    words.resourceModule = callbacks->resourceModule;
    words.queryOption = callbacks->queryOption;
    module_context::SetHostCallbackWords(words);
}

KOpcodes* DefaultSet(EffectId effect) { return Defaults().Get(effect); }

}   // namespace module_globals
