// Fuzz target: the reference host's WAV reader. Any byte string is either
// decoded or refused with a HostError; any other exception (an allocation the
// size checks should have prevented, say) escapes and fails the run, as do
// the sanitizers' findings. A decoded file must also be self-consistent,
// and so must the same bytes read as a stream of unknown length.
#include "tools/host/engine/HostKit.h"
#include "tools/host/audio/WavFile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const WavContents wav = DecodeWav(data, size, "fuzz input");
        const AudioData& audio = wav.audio;
        bool consistent = audio.ChannelCount() >= 1 && audio.ChannelCount() <= kMaxChannels &&
                          audio.sampleRate >= kMinSampleRate && audio.sampleRate <= kMaxSampleRate;
        for (const auto& channel : audio.channels)
            consistent = consistent && static_cast<int64_t>(channel.size()) == audio.Frames();
        // Every frame came from the input: at least two bytes per sample.
        consistent = consistent &&
                     audio.Frames() * audio.ChannelCount() * 2 <= static_cast<int64_t>(size);
        if (!consistent) {
            std::fprintf(stderr, "wav fuzzer: a decoded file is not consistent\n");
            std::abort();
        }
    } catch (const HostError&) {
        // refused: the expected answer to a damaged file
    }
    // The same bytes as a pipe, whose length nobody knows in advance.
    try {
        std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
        std::unique_ptr<AudioReader> reader = OpenWavReader(StreamInput(stream), "fuzz stream");
        const AudioData audio = ReadWhole(*reader, "fuzz stream").audio;
        if (audio.Frames() * audio.ChannelCount() * 2 > static_cast<int64_t>(size)) {
            std::fprintf(stderr, "wav fuzzer: a stream gave more samples than it held\n");
            std::abort();
        }
    } catch (const HostError&) {
    }
    return 0;
}
