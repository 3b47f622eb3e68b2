// The win32 fxhost.exe has no sound file library (Debian builds none for the
// target): it reads and writes WAV and RF64 with the project's own codec and
// says so for everything else.
#include "tools/host/audio/AudioStream.h"
#include "tools/host/engine/HostKit.h"

std::vector<std::string> WritableTypes() { return {"wav", "rf64"}; }

std::unique_ptr<AudioReader> OpenLibraryReader(const std::string& path) {
    throw HostError(path + ": not a RIFF/WAVE file; fxhost.exe reads WAV and RF64 only (the native "
                           "fxhost also reads AIFF, FLAC, Ogg Vorbis and W64)");
}

std::unique_ptr<AudioWriter> OpenLibraryWriter(OutputFile& output, int32_t, int32_t,
                                               const WriterSettings& settings) {
    throw HostError(output.Name() + ": fxhost.exe writes WAV and RF64 only, not " + settings.type +
                    " (the native fxhost writes it)");
}
