// What this process holds (win32 only): windows, GDI objects and threads, as
// `fxhost validate`'s editor checks and the editor tests count them before and
// after an editor's life. Header only and on nothing but the system, so a test
// target can use it without the host library.
#pragma once

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>

namespace process_resources {

inline BOOL CALLBACK CountChildWindow(HWND, LPARAM count) {
    ++*reinterpret_cast<int32_t*>(count);
    return TRUE;
}

inline BOOL CALLBACK CountOwnWindow(HWND window, LPARAM count) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId())
        return TRUE;
    ++*reinterpret_cast<int32_t*>(count);
    EnumChildWindows(window, CountChildWindow, count);
    return TRUE;
}

// Windows of this process, top-level and child.
inline int32_t LiveWindows() {
    int32_t count = 0;
    EnumWindows(CountOwnWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

// Live GDI objects of the process. Wine answers 0 for GetGuiResources; its
// handle table is indexed by the handle's low word and takes a handle without
// its generation word, so there the table is probed.
inline int32_t LiveGdiObjects() {
    if (DWORD n = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
        return static_cast<int32_t>(n);
    int32_t count = 0;
    for (uintptr_t low = 1; low < 0x10000; ++low)
        if (GetObjectType(reinterpret_cast<HGDIOBJ>(low)) != 0)
            ++count;
    return count;
}

// Threads of this process; -1 when the system gives no snapshot.
inline int32_t LiveThreads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    int32_t count = 0;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId())
            ++count;
    CloseHandle(snapshot);
    return count;
}

}   // namespace process_resources
