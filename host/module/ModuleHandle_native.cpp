#include "host/engine/ModuleContext.h"

#include <dlfcn.h>

namespace {

// The handle dlopen gives for the object that holds this code.
void* OwnHandle() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnHandle), &info) == 0 || info.dli_fname == nullptr)
        return nullptr;
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);   // RTLD_NOLOAD took a reference; keep the count as it was
    return handle;
}

struct HandleAtLoad {
    HandleAtLoad() { module_context::SetModuleHandle(OwnHandle()); }
    ~HandleAtLoad() { module_context::SetModuleHandle(nullptr); }
} handleAtLoad;

}   // namespace
