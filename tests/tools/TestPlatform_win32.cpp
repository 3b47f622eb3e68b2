#include "TestPlatform.h"

#include "tools/host/platform/Platform.h"

#include <windows.h>

#include <atomic>

#include <array>

namespace {

std::string Quoted(const std::string& arg) {
    std::string quoted = "\"";
    for (char c : arg)
        quoted += c == '"' ? std::string("\\\"") : std::string(1, c);
    return quoted + "\"";
}

HANDLE Inheritable(const std::string& path, bool write) {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, &security,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Ctrl-C reaches the processes of one console. The tests may run without one
// (under ctest, under Wine): a console of their own, which each child shares.
// Ctrl-C is taken, not ignored: children inherit an ignore.
void OwnConsole() {
    static const bool done = [] {
        FreeConsole();
        const bool made = AllocConsole() != 0;
        SetConsoleCtrlHandler(nullptr, FALSE);
        return made;
    }();
    (void)done;
}

std::atomic<bool> sawInterrupt{false};

BOOL WINAPI NoteInterrupt(DWORD) {
    sawInterrupt.store(true);
    return TRUE;
}

}   // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& outPath,
                           const std::string& errPath) {
    OwnConsole();
    std::string command = Quoted(platform::JoinPath(platform::ExecutableDirectory(), "fxhost.exe"));
    for (const std::string& a : args)
        command += " " + Quoted(a);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable("NUL", false);
    startup.hStdOutput = Inheritable(outPath, true);
    startup.hStdError = Inheritable(errPath, true);
    PROCESS_INFORMATION info{};
    started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                             &startup, &info) != 0;
    for (HANDLE h : {startup.hStdInput, startup.hStdOutput, startup.hStdError})
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (started) {
        CloseHandle(info.hThread);
        handle = info.hProcess;
        pid = static_cast<int>(info.dwProcessId);
    }
}

ChildProcess::~ChildProcess() {
    if (started && !ended) {
        TerminateProcess(handle, 9);
        Wait();
    }
    if (handle != nullptr)
        CloseHandle(handle);
}

bool ChildProcess::Running() {
    if (!started || ended)
        return false;
    if (WaitForSingleObject(handle, 0) == WAIT_TIMEOUT)
        return true;
    Wait();
    return false;
}

void ChildProcess::Interrupt(int) {
    if (!started || ended)
        return;
    // The event goes to every process of the console: the tests take theirs
    // with a handler of their own (a handler, unlike an ignore, is not
    // inherited by the next child) until it has come.
    sawInterrupt.store(false);
    SetConsoleCtrlHandler(NoteInterrupt, TRUE);
    if (GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
        for (int i = 0; i < 24000 && !sawInterrupt.load(); ++i)
            Sleep(5);
    SetConsoleCtrlHandler(NoteInterrupt, FALSE);
}

int ChildProcess::Wait() {
    if (!started)
        return -1;
    if (!ended) {
        // Bounded: a child that hangs fails its test instead of the whole run.
        if (WaitForSingleObject(handle, 120000) == WAIT_TIMEOUT)
            TerminateProcess(handle, 0xDEAD);
        WaitForSingleObject(handle, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(handle, &code);
        exitCode = static_cast<int>(code);
        ended = true;
    }
    return exitCode;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    // No DeleteFile first: under Wine it removes the target of a Unix link.
    auto exists = [&] { return GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; };
    // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE: developer mode suffices.
    if (CreateSymbolicLinkA(link.c_str(), target.c_str(), 0x2) && exists())
        return true;
    // Wine answers success and makes nothing, but runs the Unix ln it finds
    // under its Z: drive; the link it makes is what Wine's programs follow.
    if (GetFileAttributesA("Z:\\bin\\ln") == INVALID_FILE_ATTRIBUTES)
        return false;
    auto slashes = [](std::string path) {
        for (char& c : path)
            if (c == '\\')
                c = '/';
        return path;
    };
    // -f: Wine's DeleteFile does not remove a Unix link.
    std::string command =
        "Z:\\bin\\ln -sfn " + Quoted(slashes(target)) + " " + Quoted(slashes(link));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return false;
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    // The handle of a Unix process is signalled at once: the link itself is the sign.
    for (int i = 0; i < 2000 && !exists(); ++i)
        Sleep(5);
    return exists();
}

StalledInput::StalledInput() {
    name = "\\\\.\\pipe\\fxhost-stalled-" + std::to_string(GetCurrentProcessId());
    // Each open takes an instance of its own (fxhost's check that the input is
    // not the output opens it too); the child's read of the last one waits,
    // since nothing is ever written.
    for (void*& instance : instances)
        instance = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                    PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
}

StalledInput::~StalledInput() {
    for (void* instance : instances)
        if (instance != INVALID_HANDLE_VALUE)
            CloseHandle(instance);
}

std::vector<std::pair<int, int>> InterruptsAndCodes() { return {{0, 130}}; }
