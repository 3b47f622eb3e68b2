/*
 * Loads an effect module and finds its effects by name. Open loads the library, resolves all nine
 * exports before it calls any, then has CollectRows gather the effect rows; a failed load, a
 * missing export or an empty table throws a HostError. FindEffect works on those rows alone, and
 * the destructor asks the module before unloading it.
 */
#include "tools/hostkit/ModuleLoader.h"

#include "tools/hostkit/HostError.h"

#include <cctype>

namespace hostkit {

namespace {

template <class Fn>
void Resolve(void* library, const char* name, Fn* slot, std::string* missing) {
    *slot = reinterpret_cast<Fn>(FindSymbol(library, name));
    if (*slot == nullptr)
        *missing += (missing->empty() ? "" : ", ") + std::string(name);
}

// "Stereo-Echo 2" and "stereo_echo2" both fold to "stereoecho2". The unsigned cast is needed
// because tolower is undefined for most negative values.
std::string Folded(const std::string& text) {
    std::string folded;
    for (char c : text)
        if (c != ' ' && c != '-' && c != '_')
            folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

}   // namespace

ModuleLoader::~ModuleLoader() {
    // A module with live objects must stay loaded: their code lives in it.
    if (library != nullptr && exports.canUnload != nullptr && exports.canUnload() == 0)
        CloseLibrary(library);
}

bool ResolveExports(void* lib, ModuleExports* exports, std::string* missing) {
    ModuleExports& e = *exports;
    missing->clear();
    Resolve(lib, "VcRegisterAllPlugIn", &e.registerAll, missing);
    Resolve(lib, "VcSetCallbacks", &e.setCallbacks, missing);
    Resolve(lib, "VcGetNumberOfPlugIns", &e.numberOfPlugIns, missing);
    Resolve(lib, "VcGetPlugInNameFromDll", &e.plugInName, missing);
    Resolve(lib, "VcGetCreatorOfPlugIn", &e.creatorOfPlugIn, missing);
    Resolve(lib, "VcIsAdditionalPlugInDll", &e.isAdditional, missing);
    Resolve(lib, "VcSetApplicationWindow", &e.setApplicationWindow, missing);
    Resolve(lib, "VcCanUnloadDll", &e.canUnload, missing);
    Resolve(lib, "VcCreateEasyPluginUI", &e.createEasyUI, missing);
    return missing->empty();
}

std::unique_ptr<ModuleLoader> ModuleLoader::Open(const std::string& modulePath) {
    std::unique_ptr<ModuleLoader> module(new ModuleLoader());
    module->path = modulePath;
    std::string reason;
    module->library = OpenLibrary(modulePath, &reason);
    if (module->library == nullptr)
        throw HostError("cannot load module " + modulePath + ": " + reason);

    ModuleExports& e = module->exports;
    std::string missing;
    void* lib = module->library;
    ResolveExports(lib, &e, &missing);
    if (!missing.empty()) {
        // Closed by hand: canUnload may be among the missing, and the destructor would then leave
        // the library loaded. The null pointer keeps it from being closed twice.
        CloseLibrary(lib);
        module->library = nullptr;
        throw HostError("module " + modulePath + " lacks the exports " + missing);
    }

    module->rows = CollectRows(e.registerAll);
    e.setApplicationWindow(nullptr);
    if (module->rows.empty())
        throw HostError("module " + modulePath + " registered no effects");
    return module;
}

// The reference points into `rows`, so it is good only while this loader lives.
const PlugInRow& ModuleLoader::FindEffect(const std::string& name) const {
    for (const PlugInRow& row : rows)
        if (row.name == name)
            return row;
    // A second pass, so an exact name further down wins over a looser match above it.
    for (const PlugInRow& row : rows)
        if (!name.empty() && Folded(row.name) == Folded(name))
            return row;
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
        name.size() < 4) {
        // At most three digits get here, so stoul cannot overflow; "007" picks rows[7], counted
        // from 0, and a number past the end falls through to the error.
        const size_t index = std::stoul(name);
        if (index < rows.size())
            return rows[index];
    }
    std::string names;
    for (const PlugInRow& row : rows)
        names += (names.empty() ? "" : ", ") + row.name;
    throw UsageError("unknown effect '" + name + "' (the module offers " + names + ")");
}

}   // namespace hostkit
