/*
 * Writes an output so that a regular file changes only when it is complete. The constructor picks
 * one of three routes: a caller's stream, a temporary beside the target, or a device, FIFO or
 * socket opened directly. Write and Seek then work on that route until Commit, and a non-empty
 * `temporary` is what marks the regular-file route throughout. Without a successful Commit the
 * destructor discards what was opened.
 */
#include "tools/host/audio/OutputFile.h"

#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"

#include <cerrno>
#include <cstring>

OutputFile::OutputFile(const std::string& outputName, std::ostream* standardOutput)
    : name(outputName) {
    if (name.empty())
        throw UsageError("an empty output file name: name a file, or - for standard output");
    if (name == "-" && standardOutput != nullptr) {
        platform::UseBinaryStandardOutput();
        stream = standardOutput;
        return;
    }
    platform::FileTarget found;
    std::string why;
    if (!platform::FindTarget(name, &found, &why))
        throw HostError(why);
    switch (found.kind) {
    case platform::FileKind::Missing:
    case platform::FileKind::Regular:
        target = found.path;
        // In the target's own folder, so that the rename stays on one file system.
        temporary = target + ".partial-" + std::to_string(platform::ProcessId());
        file = platform::CreateTemporary(temporary, target, &why);
        if (file == nullptr) {
            temporary.clear();
            throw HostError(name + ": cannot create (" + why + ")");
        }
        // Registered only once the file has been created, so an interrupt cannot remove a file of
        // that name that this object did not make.
        platform::RemoveOnInterrupt(temporary);
        return;
    case platform::FileKind::CharacterDevice:
    case platform::FileKind::Fifo:
    case platform::FileKind::Socket:
        // `temporary` stays empty here, which makes Seekable false and lets Commit skip the
        // rename.
        file = platform::OpenDirect(found, &why);
        if (file == nullptr)
            throw HostError(name + ": cannot open for writing (" + why + ")");
        return;
    case platform::FileKind::Directory:
        throw HostError(name + ": is a folder; name a file to write");
    case platform::FileKind::BlockDevice:
        throw HostError(name + ": is a block device; fxhost writes no disk directly");
    case platform::FileKind::Other: break;
    }
    throw HostError(name + ": neither a file, a device, a FIFO nor a socket; not written");
}

OutputFile::~OutputFile() {
    if (!committed)
        Discard();
}

void OutputFile::Discard() {
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    if (!temporary.empty()) {
        // Removed before it is forgotten, so an interrupt between the two still finds the name
        // registered.
        platform::RemoveFile(temporary);
        platform::ForgetOnInterrupt(temporary);
        temporary.clear();
    }
}

void OutputFile::Write(const void* bytes, size_t size) {
    if (committed)
        throw HostError(name + ": written after it was complete");
    if (stream != nullptr) {
        stream->write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        if (!*stream)
            throw HostError(name + ": write to standard output failed");
        return;
    }
    if (std::fwrite(bytes, 1, size, file) != size)
        throw HostError(name + ": write failed (" + std::strerror(errno) + ")");
    // Only the FILE routes count bytes; the stream route has returned above. After 1000 bytes,
    // Seek(0) and a 44-byte Write leave position at 44 and length at 1000, so patching a header
    // does not shrink the length.
    position += size;
    if (position > length)
        length = position;
}

void OutputFile::Seek(uint64_t offset) {
    if (!Seekable() || committed)
        throw HostError(name + ": cannot go back in this output");
#ifdef _WIN32
    const bool moved = _fseeki64(file, static_cast<int64_t>(offset), SEEK_SET) == 0;
#else
    const bool moved = fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
    if (!moved)
        throw HostError(name + ": seek failed (" + std::strerror(errno) + ")");
    position = offset;
}

void OutputFile::Commit() {
    if (committed)
        return;
    if (stream != nullptr) {
        stream->flush();
        if (!*stream)
            throw HostError(name + ": write to standard output failed");
        committed = true;
        return;
    }
    const bool flushed = std::fflush(file) == 0;
    // Kept because fclose may overwrite errno before the message is built.
    const int flushError = errno;
    const bool closed = std::fclose(file) == 0;
    // Cleared before any throw, since fclose ends the handle even when it fails and Discard must
    // not close it again.
    file = nullptr;
    if (!flushed || !closed)
        throw HostError(name + ": write failed (" + std::strerror(flushed ? errno : flushError) +
                        ")");
    if (!temporary.empty()) {
        // Runs only after the close has succeeded, so a short write never replaces the target. If
        // the move fails, `temporary` is still set and the destructor removes it.
        if (!platform::MoveFileOver(temporary, target))
            throw HostError(name + ": cannot replace " + (target == name ? "the file" : target));
        // After the rename: an interrupt between the two finds nothing to remove.
        platform::ForgetOnInterrupt(temporary);
        temporary.clear();
    }
    committed = true;
}
