/*
 * Opens, searches and closes shared libraries through the dlfcn calls, for ModuleLoader.
 */
#include "tools/hostkit/ModuleLoader.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstring>

namespace hostkit {

std::string LastSystemErrorText() { return std::strerror(errno); }

void* OpenLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW makes an unresolved function fail here, with a reason to report, and not at its
    // first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        const char* reason = dlerror();
        *error = reason ? reason : "unknown error";
    }
    return library;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) {
    if (library != nullptr)
        dlclose(library);
}

}   // namespace hostkit
