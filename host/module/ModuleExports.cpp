// The nine exports and the plug-in table.
#include "CommonCorvandelworks.h"
#include "framework/KOpcodes.h"
#include "host/module/EditorBridge.h"
#include "effects/EffectRegistry.h"
#include "host/module/ModuleGlobals.h"
#include "host/module/ModuleState.h"

#include <cstring>

namespace {

// The same for every row; VcGetCreatorOfPlugIn refuses a lookup with another kind.
constexpr int32_t kPlugInKind = 1;
constexpr int32_t kModuleVersion = 0x2300;
constexpr char kCreator[] = "Corvandelworks";

struct EffectRow {
    const char* name;
    NewEngineFn newEngine;
    NewParametersFn newParameters;
    int32_t helpTopic;
};

// Rows are indexed by the EffectId value, so their order must follow the enum. The logo ids of the
// win32 editor bridge use the same order: a row moved here alone would pair an effect with
// another's name, factories or logo.
constexpr EffectRow kRows[kEffectCount] = {
    {"Leveler", NewLevelerEngine, NewLevelerParameters, 5005},
    {"Leveler Multi", NewLevelerMultiEngine, NewLevelerMultiParameters, 5005},
    {"Reverb", NewReverbEngine, NewReverbParameters, 5007},
    {"AutoPanner", NewAutoPannerEngine, NewAutoPannerParameters, 5001},
    {"Chorus", NewChorusEngine, NewChorusParameters, 5002},
    {"Echo", NewEchoEngine, NewEchoParameters, 5003},
    {"StereoExpander", NewStereoExpanderEngine, NewStereoExpanderParameters, 5009},
};

// [host thread] the three factories of one row, counted on success.
template <EffectId E>
EngineInterface* VC_CDECL EngineFactoryFor(HostRequest hostRequest, void* hostData,
                                           OpcodesInterface* initialSet) noexcept {
    // A success is counted here and given back by the EngineClosed notice that DispatchEntry sends
    // after deleting the engine. A null result is not counted, since there is no engine to close.
    EngineInterface* engine =
        kRows[static_cast<int32_t>(E)].newEngine(hostRequest, hostData, initialSet);
    if (engine != nullptr)
        module_state::EngineCreated();
    return engine;
}

template <EffectId E>
OpcodesInterface* VC_CDECL ParameterFactoryFor() noexcept {
    KOpcodes* set = kRows[static_cast<int32_t>(E)].newParameters();
    if (set == nullptr)
        return nullptr;
    module_state::ParameterSetCreated();
    return set->Interface();
}

template <EffectId E>
EditorInterface* VC_CDECL EditorFactoryFor(OpcodesInterface* parameters) noexcept {
    // Without a set the editor works on the effect's shared default set. If that could not be
    // built either, null goes on to NewEffectEditor.
    if (parameters == nullptr)
        if (KOpcodes* defaults = module_globals::DefaultSet(E))
            parameters = defaults->Interface();
    EditorInterface* editor = NewEffectEditor(E, parameters);
    if (editor != nullptr)
        module_state::EditorCreated();
    return editor;
}

// The number passed in is replaced by the row's topic.
template <EffectId E>
void VC_CDECL HelpRequestFor(int32_t) noexcept {
    // The callback is read when help is requested, not when the editor is built, so a later change
    // is picked up. With none stored the request does nothing.
    if (auto showHelp = module_context::HostCallbackWords().showHelp)
        showHelp(kRows[static_cast<int32_t>(E)].helpTopic);
}

// The factory signatures carry no effect index, so the effect is fixed at compile time: each
// instantiation gives its row function addresses of its own.
template <EffectId E>
constexpr PlugInEntry EntryFor() {
    return PlugInEntry{kRows[static_cast<int32_t>(E)].name, EngineFactoryFor<E>,
                       EditorFactoryFor<E>, ParameterFactoryFor<E>, kPlugInKind};
}

// Listed in the order of kRows, because VcGetPlugInNameFromDll takes a plain index: 5 is Echo in
// both tables.
const PlugInEntry kPlugInTable[kEffectCount] = {
    EntryFor<EffectId::Leveler>(),        EntryFor<EffectId::LevelerMulti>(),
    EntryFor<EffectId::Reverb>(),         EntryFor<EffectId::AutoPanner>(),
    EntryFor<EffectId::Chorus>(),         EntryFor<EffectId::Echo>(),
    EntryFor<EffectId::StereoExpander>(),
};

}   // namespace

HelpRequest HelpRequestOf(EffectId effect) {
    switch (effect) {
    case EffectId::Leveler:
    case EffectId::LevelerMulti: return HelpRequestFor<EffectId::Leveler>;   // shared topic 5005
    case EffectId::Reverb: return HelpRequestFor<EffectId::Reverb>;
    case EffectId::AutoPanner: return HelpRequestFor<EffectId::AutoPanner>;
    case EffectId::Chorus: return HelpRequestFor<EffectId::Chorus>;
    case EffectId::Echo: return HelpRequestFor<EffectId::Echo>;
    case EffectId::StereoExpander: return HelpRequestFor<EffectId::StereoExpander>;
    }
    // Reached by a value that has no case above. The switch has no default label, so a compiler
    // that warns about unhandled enumerators can point out a new effect.
    return nullptr;
}

extern "C" {

VC_EXPORT int32_t VC_CDECL VcRegisterAllPlugIn(HostCallbacks* callbacks) {
    // Must come first: the registration function called below is read from the stored words.
    // Without one no row is registered, and the answer is still 1.
    module_globals::StoreCallbacks(callbacks);
    if (auto registerPlugIn = module_context::HostCallbackWords().registerPlugIn)
        for (const PlugInEntry& row : kPlugInTable)
            registerPlugIn(row.name, row.engineFactory, row.editorFactory, row.parameterFactory,
                           row.kind);
    return 1;
}

VC_EXPORT int32_t VC_CDECL VcSetCallbacks(HostCallbacks* callbacks) {
    // The storing step of VcRegisterAllPlugIn alone; no row is registered.
    module_globals::StoreCallbacks(callbacks);
    return 1;
}

VC_EXPORT int32_t VC_CDECL VcGetNumberOfPlugIns(void) { return kEffectCount; }

// strncpy semantics: a name of `length` characters or more is cut without a zero.
VC_EXPORT int32_t VC_CDECL VcGetPlugInNameFromDll(uint32_t index, char* buffer, int32_t length,
                                                  int32_t* kind) {
    // The index is unsigned, so a caller's -1 arrives as 4294967295 and is refused by this one
    // test.
    if (index >= static_cast<uint32_t>(kEffectCount))
        return 0;
    // A shorter name is padded with zeros up to the length: "Echo" with length 8 writes four
    // letters and four zeros, while "Reverb" with length 6 gets no zero. NewEffectEditor therefore
    // passes one less than the size of its zeroed buffer.
    if (buffer != nullptr && length > 0)
        std::strncpy(buffer, kPlugInTable[index].name, static_cast<size_t>(length));
    if (kind != nullptr)
        *kind = kPlugInTable[index].kind;
    return 1;
}

VC_EXPORT int32_t VC_CDECL VcGetCreatorOfPlugIn(const char* name, int32_t kind,
                                                EngineFactory* engine, EditorFactory* editor,
                                                ParameterFactory* parameters) {
    if (name == nullptr)
        return 0;
    for (const PlugInEntry& row : kPlugInTable) {
        // Name and kind must both match, and the whole name counts, case included: "Leveler" does
        // not find "Leveler Multi".
        if (std::strcmp(row.name, name) != 0 || row.kind != kind)
            continue;
        // Each output is optional, and they are written only after a match, so a failed lookup
        // leaves the caller's variables as they were.
        if (engine)
            *engine = row.engineFactory;
        if (editor)
            *editor = row.editorFactory;
        if (parameters)
            *parameters = row.parameterFactory;
        return 1;
    }
    return 0;
}

VC_EXPORT int32_t VC_CDECL VcIsAdditionalPlugInDll(int32_t* version, char* creator) {
    if (version)
        *version = kModuleVersion;
    // sizeof includes the ending zero, so 15 bytes are written for the 14 letters and the caller's
    // buffer must hold at least that many.
    if (creator)
        std::memcpy(creator, kCreator, sizeof kCreator);
    return 1;
}

VC_EXPORT void VC_CDECL VcSetApplicationWindow(void* window) {
    module_context::SetApplicationWindow(window);
}

VC_EXPORT int32_t VC_CDECL VcCanUnloadDll(void) { return module_state::LiveObjects(); }

VC_EXPORT void* VC_CDECL VcCreateEasyPluginUI(OpcodesInterface* parameters, const char* name,
                                              int32_t iconId, int32_t logoId, HelpRequest help,
                                              void* logoModule) {
    // Unlike EditorFactoryFor, this puts no default set in place of null parameters and takes no
    // count.
    return NewEasyEditor(parameters, name, iconId, logoId, help, logoModule);
}

}   // extern "C"
