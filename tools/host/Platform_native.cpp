/*
 * Serves the host's operating-system needs through POSIX calls and the Linux /proc file system:
 * loading libraries, handling paths and files, and running helper programs. The functions keep no
 * state between them, so they can be called in any order, except that a handle from OpenLibrary
 * has to go to FindSymbol before CloseLibrary ends it. Failures come back as null, false, -1 or a
 * fallback such as ".".
 */
#include "tools/host/Platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

void* OpenLibrary(const std::string& path, std::string* error) {
    // RTLD_NOW resolves the library's undefined symbols here, so a missing one makes the load fail
    // instead of ending the program at its first call; RTLD_LOCAL keeps its symbols from serving
    // libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error != nullptr) {
        // dlerror clears its message as it is read, so it is called once and the answer kept.
        const char* reason = dlerror();
        *error = reason ? reason : "unknown error";
    }
    return library;
}

void* FindSymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) {
    if (library != nullptr)
        dlclose(library);
}

const std::vector<std::string>& HostSystemLibraries() {
    static const std::vector<std::string> none;
    return none;
}

const char* ModuleFileName() { return "CommonCorvandelworks.so"; }

std::string ExecutableDirectory() {
    std::vector<char> buffer(4096);
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return ".";
    // readlink writes no terminating zero, so the length bounds the text.
    std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // "/opt/host/fxhost" gives "/opt/host"; for "/fxhost" the cut would leave nothing, hence the
    // root itself.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (directory.empty())
        return name;
    if (directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int ProcessId() { return static_cast<int>(getpid()); }

bool MoveFileOver(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool MakeDirectories(const std::string& path, std::string* why) {
    std::string reason;
    if (path.empty()) {
        reason = "empty name";
    } else {
        size_t start = 0;
        while (start <= path.size() && reason.empty()) {
            size_t slash = path.find('/', start);
            if (slash == std::string::npos)
                slash = path.size();
            const std::string partial = path.substr(0, slash);
            start = slash + 1;
            // A leading slash gives an empty first part, which is skipped: "/a/b" makes "/a", then
            // "/a/b".
            if (partial.empty() || mkdir(partial.c_str(), 0777) == 0)
                continue;
            struct stat info {};
            // EEXIST is also reported for a plain file of that name, so stat decides; it follows
            // links, so a link to a directory passes.
            if (errno != EEXIST)
                reason = partial + ": " + std::strerror(errno);
            else if (stat(partial.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
                reason = partial + " exists and is not a directory";
        }
    }
    if (!reason.empty() && why != nullptr)
        *why = reason;
    return reason.empty();
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // Inode numbers are unique only within one device, so both numbers must match.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

int RunProgram(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty())
        return -1;
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // The child's output would mix with ours: send it to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The error number is returned, not left in errno. The pointers in args borrow argv's strings,
    // and the closing null marks their end.
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        if (error)
            *error = argv[0] + ": " + std::strerror(failed);
        return -1;
    }
    int status = 0;
    // A signal handled by this process can interrupt the wait; the loop then waits again, so the
    // child is still collected.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            if (error)
                *error = argv[0] + ": " + std::strerror(errno);
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        // posix_spawnp may report a missing program only through the child.
        if (WEXITSTATUS(status) == 127) {
            if (error)
                *error = argv[0] + ": not found on PATH";
            return -1;
        }
        return WEXITSTATUS(status);
    }
    if (error)
        *error = argv[0] + ": ended by a signal";
    return -1;
}

}  // namespace platform
