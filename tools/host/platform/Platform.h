// The few operating-system services the host needs, with a native and a
// win32 implementation (Platform_native.cpp, Platform_win32.cpp; what both
// share in Platform.cpp).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace platform {

// System libraries every real host of the module has loaded before it runs
// an effect (none natively). Loading them is part of the bench's slow state.
const std::vector<std::string>& HostSystemLibraries();

// File name of the module as the build places it beside the executable.
const char* ModuleFileName();
// Directory holding the running executable, without a trailing separator.
std::string ExecutableDirectory();
std::string JoinPath(const std::string& directory, const std::string& name);
// The module built beside the running executable.
std::string DefaultModulePath();

bool StderrIsTerminal();
int ProcessId();

// Moves `from` over `to`, replacing an existing file.
bool MoveFileOver(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
// Creates the directory and its missing parents; on failure the reason
// (naming the part of the path that failed) in *why.
bool MakeDirectories(const std::string& path, std::string* why = nullptr);
// Whether both names reach one existing file (by the file system's identity,
// so a hard link or a symbolic link to it counts).
bool SameFile(const std::string& a, const std::string& b);

// What a name reaches once its symbolic links are followed.
enum class FileKind {
    Missing,
    Regular,
    Directory,
    CharacterDevice,
    Fifo,
    Socket,
    BlockDevice,
    Other
};
struct FileTarget {
    FileKind kind = FileKind::Missing;
    std::string path;   // where the links end (the name itself when it is no link)
};
// A device, FIFO or socket keeps the name as given (opening it follows any
// link, /dev/stdout's included); for a file or a new name, the path its
// symbolic links end at, a relative link read from its own folder. False
// with the reason in *why when a link loops or cannot be read, or the file
// reached has no name of its own (a deleted file behind /proc).
bool FindTarget(const std::string& name, FileTarget* target, std::string* why);
// A new file to write an output into before it is renamed over `like`, with
// the permissions `like` has when it exists; an interrupt can remove it while
// it is open. Null with the reason in *why.
std::FILE* CreateTemporary(const std::string& path, const std::string& like, std::string* why);
// The existing device, FIFO or socket of `target`, for writing: never created
// or truncated. Null with the reason in *why.
std::FILE* OpenDirect(const FileTarget& target, std::string* why);
// Standard output without line-end translation (win32), for audio on it.
void UseBinaryStandardOutput();
void UseBinaryStandardInput();

// While a path is registered, SIGINT, SIGTERM or SIGHUP (win32: Ctrl-C,
// Ctrl-Break, the console closing) removes it and ends the process with 128 +
// the signal's number (win32: 130). The handlers are there from the first
// registration to the last removal; a signal the process was told to ignore
// stays ignored. Main thread only.
void RemoveOnInterrupt(const std::string& path);
void ForgetOnInterrupt(const std::string& path);
// The two halves of that for Platform.cpp, which keeps the registry: the
// handlers of this system (false when they could not be installed), which
// call RemoveInterruptFiles, and a removal safe inside a signal handler.
bool InstallInterruptHandlers(bool install);
void RemoveInterruptFiles();
void RemoveFileNow(const char* path);

// Runs a program found on PATH with the given arguments (argv[0] is the
// program name) and waits for it. Answers its exit status, or -1 with a
// reason in *error when it could not be run at all.
int RunProgram(const std::vector<std::string>& argv, std::string* error);

}   // namespace platform
