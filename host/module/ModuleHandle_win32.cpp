#include "host/engine/ModuleContext.h"

#include <windows.h>

// Attach and detach always succeed; the default sets are built by static
// construction before attach and destroyed after detach.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        module_context::SetModuleHandle(instance);
    else if (reason == DLL_PROCESS_DETACH)
        module_context::SetModuleHandle(nullptr);
    return TRUE;
}
