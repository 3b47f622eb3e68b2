// HostCallbackTable: the HostCallbacks the host hands to the module. The
// registration callback collects the plug-in table's rows; help requests are
// remembered; option queries answer from a small table (all off by default).
#pragma once

#include "CommonCorvandelworks.h"

#include <string>
#include <vector>

namespace hostkit {

struct PlugInRow {
    std::string name;
    EngineFactory engineFactory = nullptr;
    EditorFactory editorFactory = nullptr;
    ParameterFactory parameterFactory = nullptr;
    int32_t kind = 0;
};

// The table to hand to VcRegisterAllPlugIn / VcSetCallbacks. It lives for the
// process: the module may keep its words.
HostCallbacks* CallbackTable();

// Runs `registerAll` (VcRegisterAllPlugIn) and answers the rows it reported.
std::vector<PlugInRow> CollectRows(VcRegisterAllPlugInFn registerAll);

void SetOption(int32_t option, double value);
// The last topic passed to showHelp, or -1.
int32_t LastHelpTopic();

}   // namespace hostkit
