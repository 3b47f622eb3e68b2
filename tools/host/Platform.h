// The few operating-system services the host needs, with a native and a
// win32 implementation (Platform_native.cpp, Platform_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace platform {

// Loads a dynamic library; null and a reason in *error on failure.
void* OpenLibrary(const std::string& path, std::string* error);
void* FindSymbol(void* library, const char* name);
void CloseLibrary(void* library);

// System libraries every real host of the module has loaded before it runs
// an effect (none natively). Loading them is part of the bench's slow state.
const std::vector<std::string>& HostSystemLibraries();

// File name of the module as the build places it beside the executable.
const char* ModuleFileName();
// Directory holding the running executable, without a trailing separator.
std::string ExecutableDirectory();
std::string JoinPath(const std::string& directory, const std::string& name);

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

// Runs a program found on PATH with the given arguments (argv[0] is the
// program name) and waits for it. Answers its exit status, or -1 with a
// reason in *error when it could not be run at all.
int RunProgram(const std::vector<std::string>& argv, std::string* error);

}  // namespace platform
