/*
 * Finds the host window by class name and queues the message without waiting.
 */
#include "host/module/ModuleState.h"

#include <windows.h>

void module_state::PostUnloadNotice(void* moduleHandle) {
    if (HWND host = FindWindowA("AudioEngine", nullptr))
        PostMessageA(host, WM_USER + 5, 0, reinterpret_cast<LPARAM>(moduleHandle));
}
