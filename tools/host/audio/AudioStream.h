// AudioStream: audio read and written block by block, so that a run's memory
// stays the same however long the file is. A reader hands out interleaved
// float frames; a writer takes planar blocks and quantises them for the
// integer formats in one way for every container and both builds.
#pragma once

#include "tools/host/audio/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

enum class SampleFormat { Int16, Int24, Int32, Float32 };

// "s16", "s24", "s32", "f32"; false for any other text.
bool ParseSampleFormat(const std::string& text, SampleFormat* format);
const char* SampleFormatName(SampleFormat format);
int32_t BitsOf(SampleFormat format);

struct StreamFormat {
    int32_t sampleRate = 0;
    int32_t channels = 0;
    int64_t frames = -1;   // -1: a stream that says nothing of its length
    SampleFormat format = SampleFormat::Float32;
    bool extensible = false;
    std::string container = "WAV";
};

class AudioReader {
public:
    virtual ~AudioReader() = default;
    const StreamFormat& Format() const { return format; }
    // Up to `frames` interleaved frames into `samples`; 0 at the end. Throws
    // HostError for a fault in the stream (truncated, not finite).
    virtual int64_t Read(float* samples, int64_t frames) = 0;

protected:
    StreamFormat format;
};

class AudioWriter {
public:
    virtual ~AudioWriter() = default;
    // One pointer per channel, `frames` samples each.
    virtual void Write(const float* const* channels, int64_t frames) = 0;
    // Completes the container and commits the output.
    virtual void Finish() = 0;
    int64_t Clipped() const { return clipped; }

protected:
    int64_t clipped = 0;
};

// TPDF dither of one LSB peak either side: the difference of two uniform
// values from a fixed-seed generator, so two runs write the same bytes.
class Dither {
public:
    double Next();

private:
    uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t Step();
};

// A sample as an integer of `format` (not Float32): full scale is the largest
// code, rounding to nearest, clipped outside -1..1 (counted in *clipped, as
// are non-finite samples, which become 0). With `dither` TPDF is added first.
int64_t QuantiseSample(float v, SampleFormat format, Dither* dither, int64_t* clipped);

// The containers fxhost writes, by --type word: "wav", "rf64", and natively
// "w64", "aiff", "flac", "ogg".
std::vector<std::string> WritableTypes();
// The type a name's extension asks for ("" when the name has none); throws
// UsageError for an extension that cannot be written, with the list.
std::string TypeOfName(const std::string& name);
// "wav" for the project's own codec; else the library's container.
bool IsOwnWavType(const std::string& type);

struct WriterSettings {
    std::string type = "wav";
    SampleFormat format = SampleFormat::Float32;
    bool dither = false;
    // About the frames the output will have; -1 unknown. A WAV output that
    // may pass 4 GB keeps room for the RF64 header.
    int64_t expectedFrames = -1;
    // The frames the output will have for certain (no tail), -1 unknown: a
    // stream's header then carries the true sizes, and a different count
    // is a failure.
    int64_t exactFrames = -1;
};

// The input a command line names: "-" is `standardInput` (a WAV stream).
// Throws HostError naming it.
std::unique_ptr<AudioReader> OpenAudioReader(const std::string& name, std::istream* standardInput);
std::unique_ptr<AudioReader> OpenLibraryReader(const std::string& path);   // _native / _win32
// A writer for `output` at that rate and channel count. Throws HostError (a
// format the container does not hold, a container this build lacks).
std::unique_ptr<AudioWriter> OpenAudioWriter(OutputFile& output, int32_t sampleRate,
                                             int32_t channels, const WriterSettings& settings);
std::unique_ptr<AudioWriter> OpenLibraryWriter(OutputFile& output, int32_t sampleRate,
                                               int32_t channels, const WriterSettings& settings);
// The sample formats a container holds; the first is taken when the input's is not among them.
std::vector<SampleFormat> FormatsOfType(const std::string& type);
