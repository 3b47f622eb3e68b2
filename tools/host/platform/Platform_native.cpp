#include "tools/host/platform/Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {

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
    std::string path(buffer.data(), static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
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
            if (partial.empty() || mkdir(partial.c_str(), 0777) == 0)
                continue;
            struct stat info {};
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
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

namespace {

FileKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Directory;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    return FileKind::Other;
}

constexpr int kMaxLinks = 40;   // the kernel's own limit for one lookup

}   // namespace

bool FindTarget(const std::string& name, FileTarget* target, std::string* why) {
    // What the kernel reaches, magic links such as /dev/stdout included: a
    // device, FIFO or socket is then opened by the name as it is.
    struct stat reached {};
    const bool exists = stat(name.c_str(), &reached) == 0;
    if (!exists && errno != ENOENT) {
        *why = name + ": " + std::strerror(errno);
        return false;
    }
    target->path = name;
    if (exists && !S_ISREG(reached.st_mode)) {
        target->kind = KindOfMode(reached.st_mode);
        return true;
    }
    // A file (or none yet): the rename needs the name the links end at.
    std::string current = name;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        if (hops == kMaxLinks) {
            *why = name + ": " + std::strerror(ELOOP);
            return false;
        }
        // Links in /proc tell no true size: grow until the text fits.
        std::vector<char> link(static_cast<size_t>(info.st_size > 255 ? info.st_size : 255) + 2);
        ssize_t length = readlink(current.c_str(), link.data(), link.size());
        while (length > 0 && static_cast<size_t>(length) >= link.size() && link.size() < 65536) {
            link.resize(link.size() * 4);
            length = readlink(current.c_str(), link.data(), link.size());
        }
        if (length <= 0 || static_cast<size_t>(length) >= link.size()) {
            *why = current + ": the link cannot be read" +
                   (length < 0 ? std::string(" (") + std::strerror(errno) + ")" : "");
            return false;
        }
        const std::string to(link.data(), static_cast<size_t>(length));
        const size_t slash = current.rfind('/');
        current = to[0] == '/' || slash == std::string::npos ? to
                                                             : current.substr(0, slash + 1) + to;
    }
    struct stat there {};
    if (exists && (stat(current.c_str(), &there) != 0 || there.st_dev != reached.st_dev ||
                   there.st_ino != reached.st_ino)) {
        *why = name + ": the file it reaches has no name to replace";
        return false;
    }
    target->kind = exists ? FileKind::Regular : FileKind::Missing;
    target->path = current;
    return true;
}

std::FILE* CreateTemporary(const std::string& path, const std::string& like, std::string* why) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) {
        // Left by an earlier run of the same process id that was killed outright.
        unlink(path.c_str());
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    struct stat info {};
    if (stat(like.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        (void)fchmod(fd, info.st_mode & 07777);
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *why = std::strerror(errno);
        close(fd);
        unlink(path.c_str());
    }
    return file;
}

std::FILE* OpenDirect(const FileTarget& target, std::string* why) {
    int fd = -1;
    if (target.kind == FileKind::Socket) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (target.path.size() >= sizeof address.sun_path) {
            *why = "the socket's name is too long";
            return nullptr;
        }
        std::memcpy(address.sun_path, target.path.c_str(), target.path.size() + 1);
        fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 &&
            connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = errno;
            close(fd);
            fd = -1;
            errno = error;
        }
    } else {
        fd = open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        struct stat info {};
        if (fd >= 0 && (fstat(fd, &info) != 0 || S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) {
            close(fd);
            *why = "it was replaced by a file while it was opened";
            return nullptr;
        }
    }
    if (fd < 0) {
        *why = std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        *why = std::strerror(errno);
        close(fd);
    }
    return file;
}

void UseBinaryStandardOutput() {}
void UseBinaryStandardInput() {}

namespace {

constexpr int kInterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[3];

extern "C" void RemoveAndExit(int signal) {
    RemoveInterruptFiles();
    _exit(128 + signal);
}

}   // namespace

void RemoveFileNow(const char* path) { unlink(path); }

bool InstallInterruptHandlers(bool install) {
    for (int i = 0; i < 3; ++i) {
        if (install) {
            struct sigaction action {};
            action.sa_handler = RemoveAndExit;
            sigemptyset(&action.sa_mask);
            for (int other : kInterruptSignals)
                sigaddset(&action.sa_mask, other);
            sigaction(kInterruptSignals[i], nullptr, &previousActions[i]);
            if (previousActions[i].sa_handler != SIG_IGN)
                sigaction(kInterruptSignals[i], &action, nullptr);
        } else {
            sigaction(kInterruptSignals[i], &previousActions[i], nullptr);
        }
    }
    return true;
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
    const int failed = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        if (error)
            *error = argv[0] + ": " + std::strerror(failed);
        return -1;
    }
    int status = 0;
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

}   // namespace platform
