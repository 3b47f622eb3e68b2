/*
 * Opens a shared library with every symbol bound at load time, keeping the dlerror text when
 * dlopen returns null.
 */
#include <dlfcn.h>

#include <string>

namespace module_host {

void* LoadModuleFile(const char* file, std::string& failure) {
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        failure = std::string("dlopen: ") + dlerror();
    return handle;
}

void* FindExport(void* module, const char* name) { return dlsym(module, name); }

}  // namespace module_host
