// WavFile: the project's own RIFF/WAVE codec. It is what the win32 fxhost.exe
// reads and writes (Debian has no sound file library for that target) and
// what the tests use; the native fxhost keeps it for WAV and RF64 so that
// both builds read the same samples and write the same bytes (the demo's and
// every existing command's outputs), and hands the other containers to the
// library (SoundFile_native.cpp).
//
// PCM with 16, 24 and 32-bit integers and 32-bit float, 1 to 8 channels,
// plain or WAVE_FORMAT_EXTENSIBLE, RIFF or RF64. Reading is strict: where the
// length is known every size is checked against the bytes present before
// anything is allocated, and every fault is a HostError naming it. A stream
// whose sizes say "unknown" (0xFFFFFFFF, or 0 for the data) is read to its
// end. Writing goes through an OutputFile: a regular file is replaced only
// once it is complete, and nothing else is ever replaced.
#pragma once

#include "tools/host/audio/AudioData.h"
#include "tools/host/audio/AudioStream.h"
#include "tools/host/audio/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kMinSampleRate = 1000;
constexpr int32_t kMaxSampleRate = 768000;
// Largest file the host loads: keeps a 32-bit process clear of its limits.
constexpr int64_t kMaxWavBytes = int64_t(1) << 30;

struct WavContents {
    AudioData audio;
    SampleFormat format = SampleFormat::Float32;
    bool extensible = false;
};

// Throws HostError; `what` names the source in messages (a file name).
WavContents DecodeWav(const uint8_t* bytes, size_t size, const std::string& what);
WavContents ReadWavFile(const std::string& path);
// All of a reader's frames in memory (at most 2^27 samples); `what` names it.
WavContents ReadWhole(AudioReader& reader, const std::string& what);

// Samples outside -1..1 are clipped for the integer formats and counted in
// *clipped (non-finite samples become 0 and count too). Float32 is written
// as it comes. More than two channels are written as WAVE_FORMAT_EXTENSIBLE.
std::vector<uint8_t> EncodeWav(const AudioData& audio, SampleFormat format, int64_t* clipped);
// The whole file into `output`, which is then committed. The sizes are known
// before the first byte, so a pipe or a device gets the same bytes as a file.
void WriteWav(OutputFile& output, const AudioData& audio, SampleFormat format, int64_t* clipped);
// WriteWav to the file of that name ("-" is a file named "-" here).
void WriteWavFile(const std::string& path, const AudioData& audio, SampleFormat format,
                  int64_t* clipped);

// Where a WAV stream's bytes come from.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    // Up to `size` bytes; fewer only at the end.
    virtual size_t Read(void* bytes, size_t size) = 0;
    // The bytes the whole input holds, or -1 for a pipe.
    virtual int64_t Size() const = 0;
};

// Reads the header up to the 'data' chunk at once; `what` names the input.
std::unique_ptr<AudioReader> OpenWavReader(std::unique_ptr<ByteInput> input,
                                           const std::string& what);
std::unique_ptr<ByteInput> FileInput(const std::string& path);
std::unique_ptr<ByteInput> StreamInput(std::istream& stream);
// Whether the first 12 bytes begin a RIFF or RF64 WAVE file.
bool LooksLikeWav(const uint8_t* bytes, size_t size);

// The header of a WAV output of `dataBytes` bytes. A seekable output keeps
// room for an RF64 header (a 'JUNK' chunk) where `roomForRf64`; a stream's
// sizes (`known` false) are 0xFFFFFFFF.
std::vector<uint8_t> WavHeader(int32_t sampleRate, int32_t channels, SampleFormat format,
                               uint64_t dataBytes, bool known, bool roomForRf64);
std::unique_ptr<AudioWriter> OpenWavWriter(OutputFile& output, int32_t sampleRate, int32_t channels,
                                           const WriterSettings& settings);
