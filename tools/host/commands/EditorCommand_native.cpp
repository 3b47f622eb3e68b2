#include "tools/host/commands/EditorCommand.h"

#include "tools/host/engine/HostKit.h"

namespace {
const char kReason[] = "this build has no editors (they need the win32 build)";
}

int RunEditorCommand(ModuleLoader&, const CommandLine&, std::ostream&, std::ostream&) {
    throw HostError(kReason);
}

bool WriteEditorScreenshot(ModuleLoader&, const PlugInRow&, const std::string&, std::string* why) {
    if (why != nullptr)
        *why = kReason;
    return false;
}
