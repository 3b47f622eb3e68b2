/*
 * Loads a DLL and finds its exports by name; failure is written only when LoadLibraryA returns
 * null, with the GetLastError code.
 */
#include <windows.h>

#include <string>

namespace module_host {

void* LoadModuleFile(const char* file, std::string& failure) {
    HMODULE handle = LoadLibraryA(file);
    if (handle == nullptr)
        failure = "LoadLibraryA failed with error " + std::to_string(GetLastError());
    return handle;
}

void* FindExport(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace module_host
