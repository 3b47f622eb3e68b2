#include "host/module/ModuleState.h"

#include "host/engine/ModuleContext.h"

#include <atomic>

namespace module_state {
namespace {

std::atomic<int32_t> engines{0};
std::atomic<int32_t> editors{0};
std::atomic<int32_t> parameterSets{0};
std::atomic<UnloadNoticeFn> noticeObserver{nullptr};

// The three loads are separate: a notice may race with a creation on another
// thread, which the host tolerates by checking VcCanUnloadDll before unloading.
void UnloadCheck() {
    if (engines.load() + editors.load() + parameterSets.load() != 0)
        return;
    if (UnloadNoticeFn observer = noticeObserver.load())
        observer();
    PostUnloadNotice(module_context::ModuleHandle());
}

}   // namespace

void EngineCreated() { ++engines; }
void EngineClosed() {
    --engines;
    UnloadCheck();
}
void EditorCreated() { ++editors; }
void EditorReleased() {
    --editors;
    UnloadCheck();
}
void ParameterSetCreated() { ++parameterSets; }
void ParameterSetReleased() {
    --parameterSets;
    UnloadCheck();
}
void ParameterSetCreationFailed() { --parameterSets; }

namespace {
constexpr module_context::LiveCounts kLiveCounts = {EngineClosed, EditorReleased,
                                                    ParameterSetCreated, ParameterSetReleased,
                                                    ParameterSetCreationFailed};
// Handed down at load, before the host can create anything.
const bool countsInstalled = (module_context::InstallLiveCounts(&kLiveCounts), true);
}   // namespace

Counts Read() { return Counts{engines.load(), editors.load(), parameterSets.load()}; }
int32_t LiveObjects() { return engines.load() + editors.load() + parameterSets.load(); }

void SetUnloadNoticeObserver(UnloadNoticeFn observer) { noticeObserver.store(observer); }

}   // namespace module_state
