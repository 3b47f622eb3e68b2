/*
 * Opens, searches and closes DLLs through the Windows loader and words its error codes for
 * ModuleLoader's messages.
 */
#include "tools/hostkit/ModuleLoader.h"

#include <windows.h>

namespace hostkit {

std::string LastSystemErrorText() {
    // Read first, as later system calls may overwrite the code.
    const DWORD code = GetLastError();
    char text[256] = {};
    // Inserts are ignored because no arguments are passed; if no text is found the zeroed buffer
    // stays empty and the result is just "error 126", say.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text - 1, nullptr);
    std::string reason(text);
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return "error " + std::to_string(code) + (reason.empty() ? "" : " (" + reason + ")");
}

void* OpenLibrary(const std::string& path, std::string* error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr && error != nullptr)
        *error = LastSystemErrorText();
    return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}

}   // namespace hostkit
