/*
 * Keeps one module-wide slot for each thing handed down at load, so that code in the lower layers
 * can read it without calling the module side. The count notices share one helper, which calls the
 * installed table's entry picked by a member pointer. A notice sent while no table is installed is
 * dropped, not queued, so installation has to come before the first object is counted.
 */
#include "host/engine/ModuleContext.h"

#include <atomic>

namespace module_context {
namespace {

std::atomic<const LiveCounts*> liveCounts{nullptr};
// A plain struct, not an atomic: HostCallbackWords returns a reference to it, so a later store
// shows through references already handed out.
Callbacks callbackWords;
std::atomic<void*> applicationWindow{nullptr};
std::atomic<void*> moduleHandle{nullptr};
std::atomic<DefaultSetLookup> defaultSets{nullptr};

template <class Member>
void Count(Member member) {
    // Loaded once, so the null test and the call use the same table.
    if (const LiveCounts* counts = liveCounts.load())
        if (auto count = counts->*member)
            count();
}

}   // namespace

void InstallLiveCounts(const LiveCounts* counts) { liveCounts.store(counts); }
void EngineClosed() { Count(&LiveCounts::engineClosed); }
void EditorReleased() { Count(&LiveCounts::editorReleased); }
void ParameterSetCreated() { Count(&LiveCounts::parameterSetCreated); }
void ParameterSetReleased() { Count(&LiveCounts::parameterSetReleased); }
void ParameterSetCreationFailed() { Count(&LiveCounts::parameterSetCreationFailed); }

void SetHostCallbackWords(const Callbacks& words) { callbackWords = words; }
const Callbacks& HostCallbackWords() { return callbackWords; }

void SetApplicationWindow(void* window) { applicationWindow.store(window); }
void* ApplicationWindow() { return applicationWindow.load(); }

void SetModuleHandle(void* handle) { moduleHandle.store(handle); }
void* ModuleHandle() { return moduleHandle.load(); }

void InstallDefaultSets(DefaultSetLookup lookup) { defaultSets.store(lookup); }
KOpcodes* DefaultSet(int32_t effectIndex) {
    DefaultSetLookup lookup = defaultSets.load();
    return lookup ? lookup(effectIndex) : nullptr;
}

}   // namespace module_context
