#include "tools/host/platform/Platform.h"
#include "tools/hostkit/ModuleLoader.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <process.h>

namespace platform {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}   // namespace

// A window, its drawing and the registry: what any editor host has mapped.
const std::vector<std::string>& HostSystemLibraries() {
    static const std::vector<std::string> names = {"user32.dll", "gdi32.dll", "advapi32.dll"};
    return names;
}

const char* ModuleFileName() { return "CommonCorvandelworks.dll"; }

std::string ExecutableDirectory() {
    char buffer[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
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
    for (size_t i = 1; i <= path.size() && reason.empty(); ++i) {
        if (i < path.size() && !IsSeparator(path[i]))
            continue;
        const std::string partial = path.substr(0, i);
        if (partial.size() == 2 && partial[1] == ':')
            continue;   // a drive letter
        if (CreateDirectoryA(partial.c_str(), nullptr))
            continue;
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            reason = partial + ": " + hostkit::LastSystemErrorText();
            continue;
        }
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
    const HANDLE file = CreateFileA(path.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const bool known = GetFileInformationByHandle(file, info) != 0;
    CloseHandle(file);
    return known;
}

}   // namespace

bool SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    return FileIdentity(a, &first) && FileIdentity(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh &&
           first.nFileIndexLow == second.nFileIndexLow;
}

namespace {

// A handle as a FILE* of the C runtime, which the writer uses everywhere.
std::FILE* AsFile(HANDLE handle, std::string* why) {
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        *why = "no file descriptor for it";
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    if (file == nullptr) {
        _close(fd);
        *why = "no stream for it";
    }
    return file;
}

bool IsNotFound(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

}   // namespace

bool FindTarget(const std::string& name, FileTarget* target, std::string* why) {
    target->path = name;
    // \\.\ names (pipes, devices) are not probed: opening a pipe would take its one connection.
    if (name.compare(0, 4, "\\\\.\\") == 0) {
        target->kind = FileKind::CharacterDevice;
        return true;
    }
    // Opening follows symbolic links (under Wine, the Unix links too); the
    // final path names the file they end at.
    const HANDLE file = CreateFileA(name.c_str(), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (IsNotFound(GetLastError())) {
            target->kind = FileKind::Missing;
            return true;
        }
        *why = name + ": " + hostkit::LastSystemErrorText();
        return false;
    }
    switch (GetFileType(file)) {
    case FILE_TYPE_DISK: {
        BY_HANDLE_FILE_INFORMATION info{};
        GetFileInformationByHandle(file, &info);
        target->kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                                          : FileKind::Regular;
        char final[MAX_PATH * 4] = {};
        const DWORD length =
            GetFinalPathNameByHandleA(file, final, sizeof final, FILE_NAME_NORMALIZED);
        if (length > 0 && length < sizeof final) {
            std::string path(final, length);
            if (path.compare(0, 8, "\\\\?\\UNC\\") == 0)
                path = "\\" + path.substr(7);
            else if (path.compare(0, 4, "\\\\?\\") == 0)
                path = path.substr(4);
            target->path = path;
        }
        break;
    }
    case FILE_TYPE_CHAR: target->kind = FileKind::CharacterDevice; break;
    case FILE_TYPE_PIPE: target->kind = FileKind::Fifo; break;
    default: target->kind = FileKind::Other; break;
    }
    CloseHandle(file);
    return true;
}

std::FILE* CreateTemporary(const std::string& path, const std::string&, std::string* why) {
    // Shared for deletion: the console handler removes it while it is open.
    auto create = [&]() {
        return CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE file = create();
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        DeleteFileA(path.c_str());   // left by an earlier run of the same process id
        file = create();
    }
    if (file == INVALID_HANDLE_VALUE) {
        *why = hostkit::LastSystemErrorText();
        return nullptr;
    }
    return AsFile(file, why);
}

std::FILE* OpenDirect(const FileTarget& target, std::string* why) {
    const HANDLE file = CreateFileA(target.path.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *why = hostkit::LastSystemErrorText();
        return nullptr;
    }
    if (GetFileType(file) == FILE_TYPE_DISK) {
        CloseHandle(file);
        *why = "it was replaced by a file while it was opened";
        return nullptr;
    }
    return AsFile(file, why);
}

void UseBinaryStandardOutput() {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

void UseBinaryStandardInput() { _setmode(_fileno(stdin), _O_BINARY); }

namespace {

// Runs on a thread of its own; the temporaries are shared for deletion, so
// they go although the main thread still has them open.
BOOL WINAPI RemoveAndExit(DWORD) {
    RemoveInterruptFiles();
    ExitProcess(130);
    return TRUE;
}

}   // namespace

void RemoveFileNow(const char* path) { DeleteFileA(path); }

bool InstallInterruptHandlers(bool install) {
    return SetConsoleCtrlHandler(RemoveAndExit, install ? TRUE : FALSE) != 0;
}

int RunProgram(const std::vector<std::string>& argv, std::string* error) {
    // sox and its kind live on the Linux side of a Wine run; the native demo draws the pictures.
    if (error)
        *error = "the win32 build runs no helper programs such as " +
                 (argv.empty() ? std::string("sox") : argv[0]);
    return -1;
}

}   // namespace platform
