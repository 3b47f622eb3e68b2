// HostError: the one failure type of the host. Its text is the single line
// fxhost prints before it exits non-zero.
#pragma once

#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// A command line the program cannot make sense of (exit code 2, not 1).
class UsageError : public HostError {
public:
    explicit UsageError(const std::string& message) : HostError(message) {}
};
