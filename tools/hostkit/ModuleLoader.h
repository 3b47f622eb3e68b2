// ModuleLoader: loads the effect module at run time, resolves its nine
// exports, registers the host's callbacks and keeps the plug-in rows. The
// module is unloaded on destruction only when it reports no live objects.
// The library calls below are the platform half (_native: dlopen, _win32:
// LoadLibrary).
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/hostkit/HostCallbackTable.h"

#include <memory>
#include <string>
#include <vector>

namespace hostkit {

// Null with the system's reason in *error (when given).
void* OpenLibrary(const std::string& path, std::string* error);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);
// The calling thread's last system error in words ("error 126 (...)" on
// win32, errno's text natively).
std::string LastSystemErrorText();

struct ModuleExports {
    VcRegisterAllPlugInFn registerAll = nullptr;
    VcSetCallbacksFn setCallbacks = nullptr;
    VcGetNumberOfPlugInsFn numberOfPlugIns = nullptr;
    VcGetPlugInNameFromDllFn plugInName = nullptr;
    VcGetCreatorOfPlugInFn creatorOfPlugIn = nullptr;
    VcIsAdditionalPlugInDllFn isAdditional = nullptr;
    VcSetApplicationWindowFn setApplicationWindow = nullptr;
    VcCanUnloadDllFn canUnload = nullptr;
    VcCreateEasyPluginUIFn createEasyUI = nullptr;
};

// Looks up the nine exports by name; false with the missing names
// (", "-separated) in *missing.
bool ResolveExports(void* library, ModuleExports* exports, std::string* missing);

class ModuleLoader {
public:
    ~ModuleLoader();
    ModuleLoader(const ModuleLoader&) = delete;
    ModuleLoader& operator=(const ModuleLoader&) = delete;

    // Throws HostError naming the path and the cause.
    static std::unique_ptr<ModuleLoader> Open(const std::string& path);

    const std::string& Path() const { return path; }
    const ModuleExports& Exports() const { return exports; }
    const std::vector<PlugInRow>& Rows() const { return rows; }
    // Finds a row by its exact name, or case-insensitively ignoring spaces,
    // '-' and '_', or by its index; throws UsageError listing the names.
    const PlugInRow& FindEffect(const std::string& name) const;

private:
    ModuleLoader() = default;

    std::string path;
    void* library = nullptr;
    ModuleExports exports;
    std::vector<PlugInRow> rows;
};

}   // namespace hostkit
