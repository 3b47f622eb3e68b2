// What the output tests need from the system, with a native and a win32
// version: fxhost run as a program of its own (for real standard output and
// an interrupt from outside), symbolic links, and an input that never comes.
#pragma once

#include <string>
#include <utility>
#include <vector>

// False where this system (or Wine) cannot make one for the tests.
bool MakeSymbolicLink(const std::string& target, const std::string& link);

// A name that opens as an input and then delivers nothing until the object
// goes (natively a FIFO, win32 a named pipe): a run reading it waits.
class StalledInput {
public:
    StalledInput();
    ~StalledInput();
    StalledInput(const StalledInput&) = delete;
    StalledInput& operator=(const StalledInput&) = delete;
    const std::string& Name() const { return name; }

private:
    std::string name;
    void* instances[4] = {};   // win32: pipe instances
};

// The interrupts a run can get here and the exit code each must give.
std::vector<std::pair<int, int>> InterruptsAndCodes();

// fxhost, the program built beside the tests.

class ChildProcess {
public:
    // Starts fxhost with `args`; its standard output and error go to the files.
    ChildProcess(const std::vector<std::string>& args, const std::string& outPath,
                 const std::string& errPath);
    ~ChildProcess();   // ends a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return started; }
    int Pid() const { return pid; }
    bool Running();
    // Natively the signal given (SIGINT, SIGTERM); win32 Ctrl-C to the console
    // the child shares with the tests, whatever `signal` says.
    void Interrupt(int signal);
    // The exit code; -1 when it did not end by itself (a signal, a crash).
    int Wait();

private:
    bool started = false;
    bool ended = false;
    int pid = 0;
    int exitCode = -1;
    void* handle = nullptr;   // win32: the process handle
};
