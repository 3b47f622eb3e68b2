// HostError: the one failure type of the host kit and of fxhost. Its text is
// a whole sentence for the user: the single line fxhost prints before it
// exits non-zero.
#pragma once

#include <stdexcept>
#include <string>

class HostError : public std::runtime_error {
public:
    explicit HostError(const std::string& message) : std::runtime_error(message) {}
};

// A name or value the user gave that the program cannot make sense of (an
// unknown effect or parameter, a value outside its range): fxhost exits 2.
class UsageError : public HostError {
public:
    explicit UsageError(const std::string& message) : HostError(message) {}
};
