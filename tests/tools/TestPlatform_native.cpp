/*
 * Runs fxhost as a child with posix_spawn, collects its exit with waitpid, and makes the links and
 * FIFOs the tests ask for. The constructor sets the pid and whether the start worked. Running and
 * Wait can each collect the child, and the one that does stores the exit code and sets the ended
 * flag. After that the pid is neither waited for nor signalled, since the system may give the
 * number to another process.
 */
#include "TestPlatform.h"

#include "tools/host/platform/Platform.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& outPath,
                           const std::string& errPath) {
    std::vector<std::string> argv = {platform::JoinPath(platform::ExecutableDirectory(), "fxhost")};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    // The pointers lead into the strings of argv, which must therefore stay unchanged until the
    // spawn.
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The child starts with the default actions, whatever the test runner set.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The set of signals has no effect without this flag.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    started = posix_spawn(&child, pointers[0], &actions, &attributes, pointers.data(), environ) ==
              0;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    pid = static_cast<int>(child);
}

ChildProcess::~ChildProcess() {
    if (started && !ended) {
        // SIGKILL cannot be caught, so the Wait that follows ends, and it leaves no zombie.
        kill(pid, SIGKILL);
        Wait();
    }
}

bool ChildProcess::Running() {
    if (!started || ended)
        return false;
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // With WNOHANG, waitpid gives 0 while the child still runs.
    if (done != pid)
        return true;
    ended = true;
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return false;
}

void ChildProcess::Interrupt(int signal) {
    if (started && !ended)
        kill(pid, signal);
}

int ChildProcess::Wait() {
    if (!started)
        return -1;
    if (!ended) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0) {
        }
        ended = true;
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exitCode;
}

bool MakeSymbolicLink(const std::string& target, const std::string& link) {
    // symlink fails on a name that exists; unlink takes away an old link, not its target.
    unlink(link.c_str());
    return symlink(target.c_str(), link.c_str()) == 0;
}

StalledInput::StalledInput() {
    platform::MakeDirectories("tool_test_files");
    name = "tool_test_files/stalled-" + std::to_string(getpid()) + ".wav";
    unlink(name.c_str());
    mkfifo(name.c_str(), 0600);   // no writer ever opens it: a reader waits in open()
}

StalledInput::~StalledInput() { unlink(name.c_str()); }

// The codes are 128 plus the signal number: 128 + 2 and 128 + 15. The child has to catch the
// signal and exit with the code itself, as Wait gives -1 for a death by signal.
std::vector<std::pair<int, int>> InterruptsAndCodes() { return {{SIGINT, 130}, {SIGTERM, 143}}; }
