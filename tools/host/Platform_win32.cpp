/*
 * Serves the host's needs through the ANSI Win32 calls and the C runtime. Paths may use either
 * separator on input, and JoinPath adds a backslash. OpenLibrary and MakeDirectories take their
 * reason from the thread's last error, so LastErrorText must run before another system call
 * replaces it. SameFile compares identities that FileIdentity reads through a short-lived handle,
 * and RunProgram starts nothing and always answers -1.
 */
#include "tools/host/Platform.h"

#include <windows.h>

#include <cstdio>
#include <direct.h>
#include <io.h>
#include <process.h>

namespace platform {

namespace {

std::string LastErrorText() {
    const DWORD code = GetLastError();
    char text[256] = {};
    // Inserts are ignored because no arguments are passed for them. When the system has no text
    // for the code, the buffer stays empty and the answer is just the number, as in "error 126".
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text - 1, nullptr);
    std::string reason(text);
    // System messages end in a line break, which would otherwise split the message the reason is
    // put into.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
        reason.pop_back();
    return "error " + std::to_string(code) + (reason.empty() ? "" : " (" + reason + ")");
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

void* OpenLibrary(const std::string& path, std::string* error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr && error != nullptr)
        *error = LastErrorText();
    return reinterpret_cast<void*>(library);
}

void* FindSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void CloseLibrary(void* library) {
    if (library != nullptr)
        FreeLibrary(static_cast<HMODULE>(library));
}

// A window, its drawing and the registry: what any editor host has mapped.
const std::vector<std::string>& HostSystemLibraries() {
    static const std::vector<std::string> names = {"user32.dll", "gdi32.dll", "advapi32.dll"};
    return names;
}

const char* ModuleFileName() { return "CommonCorvandelworks.dll"; }

std::string ExecutableDirectory() {
    char buffer[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A length that reaches the buffer's size means the path was cut short, so it is not used.
    if (length == 0 || length >= sizeof buffer)
        return ".";
    std::string path(buffer, length);
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    if (IsSeparator(directory.back()))
        return directory + name;
    return directory + "\\" + name;
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

int ProcessId() { return _getpid(); }

bool MoveFileOver(const std::string& from, const std::string& to) {
    // rename() of the C runtime refuses to replace an existing file.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool MakeDirectories(const std::string& path, std::string* why) {
    std::string reason;
    if (path.empty())
        reason = "empty name";
    // Cuts the path at each separator and at its end: "C:\a\b" gives "C:", "C:\a" and "C:\a\b".
    // Starting at 1 keeps a leading separator from giving an empty part.
    for (size_t i = 1; i <= path.size() && reason.empty(); ++i) {
        if (i < path.size() && !IsSeparator(path[i]))
            continue;
        const std::string partial = path.substr(0, i);
        if (partial.size() == 2 && partial[1] == ':')
            continue;  // a drive letter
        if (CreateDirectoryA(partial.c_str(), nullptr))
            continue;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = partial + ": " + LastErrorText();
            continue;
        }
        // A plain file of that name gives the same error, so the attributes decide.
        const DWORD attributes = GetFileAttributesA(partial.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
            reason = partial + " exists and is not a directory";
    }
    if (!reason.empty() && why != nullptr)
        *why = reason;
    return reason.empty();
}

namespace {

// Volume serial number and file index: the file's identity under any name.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION* info) {
    // Access 0 is enough to query the file without the right to read it. Sharing everything avoids
    // a clash with programs that hold it open, and backup semantics let a directory be opened too.
    const HANDLE file = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return known;
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    // If either name cannot be opened the answer is false, even when both names are equal.
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

int RunProgram(const std::vector<std::string>& argv, std::string* error) {
    // sox and its kind live on the Linux side of a Wine run; the native demo draws the pictures.
    if (error)
        *error = "the win32 build runs no helper programs such as " +
                 (argv.empty() ? std::string("sox") : argv[0]);
    return -1;
}

}  // namespace platform
