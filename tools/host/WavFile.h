// WavFile: the host's own RIFF/WAVE codec. Reads and writes PCM with 16, 24
// and 32-bit integers and 32-bit float, 1 to 8 channels, plain or
// WAVE_FORMAT_EXTENSIBLE. Reading is strict: every size is checked against
// the bytes present before anything is allocated, and every fault is a
// HostError naming it. Writing goes through an OutputFile: a regular file
// is replaced only once it is complete, and nothing else is ever replaced.
#pragma once

#include "tools/host/AudioData.h"
#include "tools/host/OutputFile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class SampleFormat { Int16, Int24, Int32, Float32 };

// "s16", "s24", "s32", "f32"; false for any other text.
bool ParseSampleFormat(const std::string& text, SampleFormat* format);
const char* SampleFormatName(SampleFormat format);
int32_t BitsOf(SampleFormat format);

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
