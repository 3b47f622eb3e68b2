/*
 * Answers the editor category where no editors exist: a skip reason, no preparation, no outcomes.
 */
#include "tools/host/validate/ValidateEditor.h"

namespace validate {

const char* EditorsMissing() { return "this build has no editors"; }

void PrepareEditorHost(ModuleLoader&) {}

std::vector<EditorOutcome> ValidateEditor(const PlugInRow&, int32_t, uint64_t, VcCanUnloadDllFn) {
    return {};
}

}   // namespace validate
