// OutputFile: an output that the command line names, written so that nothing
// but a regular file is ever replaced.
//
//   regular file or new name  a temporary beside it, renamed over it by Commit
//   symbolic link             followed: its target is replaced that way, the link stays
//   device, FIFO, socket      written directly, never created or truncated
//   "-"                       standard output
//
// A folder, a block device or anything else is refused. An output that is
// not committed (an error, an interrupt) leaves what was there before: the
// destructor removes the temporary, and so does SIGINT or SIGTERM, which then
// ends the process with 130 or 143.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

class OutputFile {
public:
    // Opens (or for a regular file, creates the temporary of) the output.
    // "-" is `standardOutput` when one is given, else a file of that name.
    // Throws HostError naming the output.
    OutputFile(const std::string& name, std::ostream* standardOutput);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Appends bytes; throws HostError when they cannot be written.
    void Write(const void* bytes, size_t size);
    // Completes the output: flushes it and, for a regular file, renames the
    // temporary over the target. Throws HostError.
    void Commit();

    // The name as the command line gave it.
    const std::string& Name() const { return name; }
    // Whether written bytes can be rewritten later (a WAV header patched
    // after streaming): only the temporary of a regular file.
    bool Seekable() const { return !temporary.empty(); }
    // [Seekable] Where the next bytes go; throws HostError.
    void Seek(uint64_t offset);
    // [Seekable] The bytes written so far (the largest offset reached).
    uint64_t Length() const { return length; }
    uint64_t Position() const { return position; }

private:
    void Discard();

    std::string name;
    std::string target;      // the file a regular output finally is
    std::string temporary;   // empty unless the output is a regular file
    std::FILE* file = nullptr;
    std::ostream* stream = nullptr;
    bool committed = false;
    uint64_t position = 0;
    uint64_t length = 0;
};
