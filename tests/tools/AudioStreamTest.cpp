// Streams in both builds: "-" as input and output, the headers of streams
// whose length is unknown, RF64 past 4 GB, the sample format kept, dither.
#include "FxhostTestKit.h"

#include "tools/host/audio/AudioStream.h"
#include "tools/host/engine/HostKit.h"

#include <cmath>
#include <cstring>

using namespace fxhost_test;

namespace {

uint32_t U32At(const std::string& b, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
    return v;
}
uint64_t U64At(const std::string& b, size_t at) {
    return U32At(b, at) | (uint64_t(U32At(b, at + 4)) << 32);
}
void Put32At(std::string& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

AudioData ReadStream(const std::string& bytes) {
    std::istringstream in(bytes);
    std::unique_ptr<AudioReader> reader = OpenWavReader(StreamInput(in), "stream");
    return ReadWhole(*reader, "stream").audio;
}

AudioData Ramp(int32_t channels, int64_t frames) {
    AudioData audio = AudioData::Silence(44100, channels, frames);
    for (int32_t c = 0; c < channels; ++c)
        for (int64_t f = 0; f < frames; ++f)
            audio.channels[static_cast<size_t>(c)][static_cast<size_t>(f)] =
                static_cast<float>((f * 7 + c * 3) % 200 - 100) / 128.0f;
    return audio;
}

std::string Encoded(const AudioData& audio, SampleFormat format) {
    const std::vector<uint8_t> bytes = EncodeWav(audio, format, nullptr);
    return std::string(bytes.begin(), bytes.end());
}

// The frames of a synthetic stream: a header, then as many zero bytes as
// asked for, made as they are read.
class ZeroStream : public ByteInput {
public:
    ZeroStream(std::vector<uint8_t> h, uint64_t zeros) : header(std::move(h)), left(zeros) {}
    size_t Read(void* to, size_t size) override {
        size_t done = 0;
        auto* bytes = static_cast<uint8_t*>(to);
        while (done < size && at < header.size())
            bytes[done++] = header[at++];
        const size_t zeros = static_cast<size_t>(std::min<uint64_t>(size - done, left));
        std::memset(bytes + done, 0, zeros);
        left -= zeros;
        return done + zeros;
    }
    int64_t Size() const override { return -1; }

private:
    std::vector<uint8_t> header;
    size_t at = 0;
    uint64_t left;
};

}   // namespace

// "-" in and out: the stream carries what a file run writes, and its header
// says "unknown" exactly where the length cannot be known (a tail).
TEST(FxhostStreams, StandardInputToStandardOutput) {
    REQUIRE_ENGINE("Echo");
    platform::MakeDirectories(kDir);
    WriteWavFile(File("stream-in.wav"), Ramp(2, 3000), SampleFormat::Int24, nullptr);
    const std::string input = Slurp(File("stream-in.wav"));
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool lengthKnown;
    };
    for (const Case& c : {Case{"no tail", {}, true}, Case{"tail", {"--tail"}, false},
                          Case{"tail, small blocks", {"--tail", "--block", "7"}, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"process", "-", "-", "Echo"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const Outcome streamed = Fxhost(args, input);
        ASSERT_EQ(streamed.code, 0) << streamed.err;
        std::vector<std::string> fileArgs = {"process", File("stream-in.wav"),
                                             File("stream-out.wav"), "Echo"};
        fileArgs.insert(fileArgs.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Fxhost(fileArgs).code, 0);
        const std::string file = Slurp(File("stream-out.wav"));

        ASSERT_GT(streamed.out.size(), 44u);
        EXPECT_EQ(streamed.out.substr(0, 4), "RIFF");
        EXPECT_EQ(U32At(streamed.out, 4) == 0xFFFFFFFFu, !c.lengthKnown);
        EXPECT_EQ(U32At(file, 4), file.size() - 8);
        EXPECT_EQ(streamed.out.size(), file.size());
        // Same samples, same format (the input's s24), whatever the header says.
        EXPECT_EQ(streamed.out.substr(44), file.substr(44));
        EXPECT_EQ(U32At(file, 32) & 0xFFFF0000u, 24u << 16);
        const AudioData back = ReadStream(streamed.out);
        EXPECT_EQ(back.channels, ReadBack(File("stream-out.wav")).channels);
        EXPECT_NE(streamed.err.find("-> - (s24)"), std::string::npos) << streamed.err;
    }
}

// What writers put in a stream's sizes when they do not know them: each
// reads to the stream's end, from a pipe and (where the sizes are patched
// to nothing) from a file.
TEST(FxhostStreams, UnknownLengthHeadersAreReadToTheEnd) {
    const AudioData audio = Ramp(2, 777);
    const std::string plain = Encoded(audio, SampleFormat::Int16);
    const size_t data = plain.find("data");
    struct Case {
        const char* name;
        uint32_t riff;
        uint32_t dataSize;
    };
    for (const Case& c : {Case{"all ones", 0xFFFFFFFFu, 0xFFFFFFFFu}, Case{"zero", 0xFFFFFFFFu, 0},
                          Case{"sox", 0x7FFFF024u, 0x7FFFF000u}}) {
        SCOPED_TRACE(c.name);
        std::string bytes = plain;
        Put32At(bytes, 4, c.riff);
        Put32At(bytes, data + 4, c.dataSize);
        const AudioData expected =
            DecodeWav(reinterpret_cast<const uint8_t*>(plain.data()), plain.size(), "p").audio;
        EXPECT_EQ(ReadStream(bytes).channels, expected.channels);
        // A stream kept in a file (fxhost process - - > x.wav) reads as well.
        if (c.riff == 0xFFFFFFFFu) {
            WriteText(File("kept-stream.wav"), bytes);
            EXPECT_EQ(ReadWavFile(File("kept-stream.wav")).audio.channels, expected.channels);
        }
    }
    // A stream that declares its length and ends before it is cut, not short.
    std::string cut = plain.substr(0, plain.size() - 40);
    std::istringstream in(cut);
    std::unique_ptr<AudioReader> reader = OpenWavReader(StreamInput(in), "cut");
    EXPECT_EQ(reader->Format().frames, 777);
    std::vector<float> block(2000);
    EXPECT_THROW(reader->Read(block.data(), 1000), HostError);
    // A stream of unknown length that ends within a frame is refused too.
    std::string ragged = plain.substr(0, plain.size() - 1);
    Put32At(ragged, 4, 0xFFFFFFFFu);
    Put32At(ragged, data + 4, 0xFFFFFFFFu);
    EXPECT_THROW(ReadStream(ragged), HostError);
}

// Past 4 GB the header is RF64, with the sizes in its ds64 chunk; a stream
// that says so is read without storing it (only the first frames here).
TEST(FxhostStreams, Rf64BeyondFourGigabytes) {
    const uint64_t dataBytes = (uint64_t(5) << 30) + 8;   // 5 GiB of stereo s16
    const std::vector<uint8_t> big =
        WavHeader(48000, 2, SampleFormat::Int16, dataBytes, true, true);
    const std::string header(big.begin(), big.end());
    EXPECT_EQ(header.substr(0, 4), "RF64");
    EXPECT_EQ(header.substr(12, 4), "ds64");
    EXPECT_EQ(U64At(header, 20), header.size() + dataBytes - 8);
    EXPECT_EQ(U64At(header, 28), dataBytes);
    EXPECT_EQ(U64At(header, 36), dataBytes / 4);
    // The same layout below 4 GB is a RIFF whose room for ds64 is a JUNK chunk.
    const std::vector<uint8_t> small = WavHeader(48000, 2, SampleFormat::Int16, 400, true, true);
    EXPECT_EQ(small.size(), big.size());
    EXPECT_EQ(std::string(small.begin(), small.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(small.begin() + 12, small.begin() + 16), "JUNK");
    // Without that room a file past 4 GB cannot be written as WAV at all.
    EXPECT_THROW(WavHeader(48000, 2, SampleFormat::Int16, dataBytes, true, false), HostError);

    std::unique_ptr<AudioReader> reader =
        OpenWavReader(std::make_unique<ZeroStream>(big, 4096), "rf64 stream");
    EXPECT_EQ(reader->Format().container, "RF64");
    EXPECT_EQ(reader->Format().frames, static_cast<int64_t>(dataBytes / 4));
    std::vector<float> block(2048, 1.0f);
    EXPECT_EQ(reader->Read(block.data(), 1024), 1024);
    EXPECT_EQ(block[0], 0.0f);
    // A ds64 that does not know the sizes either: read to the end.
    std::vector<uint8_t> unknown = WavHeader(48000, 2, SampleFormat::Int16, 0, false, false);
    std::vector<uint8_t> rf64Unknown(big.begin(), big.end());
    for (size_t i = 20; i < 44; ++i)
        rf64Unknown[i] = 0xFF;
    reader = OpenWavReader(std::make_unique<ZeroStream>(rf64Unknown, 4000), "unknown rf64");
    EXPECT_EQ(reader->Format().frames, -1);
    int64_t frames = 0;
    while (const int64_t n = reader->Read(block.data(), 1024))
        frames += n;
    EXPECT_EQ(frames, 1000);
    EXPECT_EQ(std::string(unknown.begin(), unknown.begin() + 4), "RIFF");
}

// A regular output written from a stream of unknown length keeps the room for
// RF64 and has true sizes afterwards; --type rf64 writes RF64 whatever the size.
TEST(FxhostStreams, FilesFromStreamsCarryTheirSizes) {
    REQUIRE_ENGINE("Echo");
    WriteWavFile(File("stream-in16.wav"), Ramp(1, 2000), SampleFormat::Int16, nullptr);
    std::string input = Slurp(File("stream-in16.wav"));
    Put32At(input, 4, 0xFFFFFFFFu);
    Put32At(input, 40, 0xFFFFFFFFu);
    ASSERT_EQ(Fxhost({"process", "-", File("stream-file.wav"), "Echo"}, input).code, 0);
    const std::string file = Slurp(File("stream-file.wav"));
    EXPECT_EQ(file.substr(12, 4), "JUNK");
    EXPECT_EQ(U32At(file, 4), file.size() - 8);
    EXPECT_EQ(ReadWavFile(File("stream-file.wav")).audio.Frames(), 2000);
    EXPECT_EQ(ReadWavFile(File("stream-file.wav")).format, SampleFormat::Int16);

    ASSERT_EQ(Fxhost({"process", File("stream-in16.wav"), File("stream-out.rf64"), "Echo"}).code,
              0);
    const std::string rf64 = Slurp(File("stream-out.rf64"));
    EXPECT_EQ(rf64.substr(0, 4), "RF64");
    EXPECT_EQ(U64At(rf64, 20), rf64.size() - 8);
    std::unique_ptr<AudioReader> reader = OpenAudioReader(File("stream-out.rf64"), nullptr);
    EXPECT_EQ(reader->Format().frames, 2000);
    EXPECT_EQ(rf64.substr(80), file.substr(80));
    // --type in capitals, as the extensions are taken.
    ASSERT_EQ(Fxhost({"process", File("stream-in16.wav"), File("stream-typed.wav"), "Echo",
                      "--type", "RF64"})
                  .code,
              0);
    EXPECT_EQ(Slurp(File("stream-typed.wav")), rf64);
}

// The output keeps the input's sample format unless --format says; dither is
// reproducible, stays within its LSB and is only there when asked for.
TEST(FxhostStreams, SampleFormatKeptAndDitherReproducible) {
    REQUIRE_ENGINE("Echo");
    for (SampleFormat f :
         {SampleFormat::Int16, SampleFormat::Int24, SampleFormat::Int32, SampleFormat::Float32}) {
        SCOPED_TRACE(SampleFormatName(f));
        WriteWavFile(File("kept-in.wav"), Ramp(2, 500), f, nullptr);
        ASSERT_EQ(Fxhost({"process", File("kept-in.wav"), File("kept-out.wav"), "Echo"}).code, 0);
        EXPECT_EQ(ReadWavFile(File("kept-out.wav")).format, f);
        ASSERT_EQ(Fxhost({"process", File("kept-in.wav"), File("kept-s16.wav"), "Echo", "--format",
                          "s16"})
                      .code,
                  0);
        EXPECT_EQ(ReadWavFile(File("kept-s16.wav")).format, SampleFormat::Int16);
    }
    WriteWavFile(File("dither-in.wav"), Ramp(2, 4000), SampleFormat::Float32, nullptr);
    auto run = [](const std::string& out, bool dither) {
        std::vector<std::string> args = {"process",  File("dither-in.wav"),
                                         File(out),  "Echo",
                                         "--format", "s16"};
        if (dither)
            args.push_back("--dither");
        EXPECT_EQ(Fxhost(args).code, 0);
        return ReadWavFile(File(out)).audio;
    };
    const AudioData plain = run("dither-none.wav", false);
    const AudioData first = run("dither-a.wav", true);
    EXPECT_EQ(Slurp(File("dither-a.wav")),
              (run("dither-b.wav", true), Slurp(File("dither-b.wav"))));
    int64_t changed = 0;
    for (size_t c = 0; c < plain.channels.size(); ++c)
        for (size_t i = 0; i < plain.channels[c].size(); ++i) {
            const float step = std::fabs(first.channels[c][i] - plain.channels[c][i]) * 32768.0f;
            EXPECT_LE(step, 1.0f);
            changed += step > 0.0f;
        }
    EXPECT_GT(changed, 1000);
}

// What a build cannot write is refused before anything is written: an
// unknown extension in both builds, the library's containers in win32.
TEST(FxhostStreams, UnwritableOutputsAreRefused) {
    REQUIRE_ENGINE("Echo");
    WriteWavFile(File("refuse-in.wav"), Ramp(1, 100), SampleFormat::Int16, nullptr);
    const Outcome mp3 = Fxhost({"process", File("refuse-in.wav"), File("refused.mp3"), "Echo"});
    EXPECT_EQ(mp3.code, 2);
    EXPECT_NE(mp3.err.find("cannot write .mp3 files; it writes wav, rf64"), std::string::npos)
        << mp3.err;
    EXPECT_FALSE(Exists(File("refused.mp3")));
    const Outcome type =
        Fxhost({"process", File("refuse-in.wav"), File("refused.wav"), "Echo", "--type", "mp3"});
    EXPECT_EQ(type.code, 2);
    EXPECT_NE(type.err.find("--type takes wav, rf64"), std::string::npos) << type.err;
#ifdef _WIN32
    for (const char* name : {"refused.flac", "refused.aiff", "refused.ogg", "refused.w64"}) {
        const Outcome r = Fxhost({"process", File("refuse-in.wav"), File(name), "Echo"});
        EXPECT_EQ(r.code, 2) << name;
        EXPECT_NE(r.err.find("this build writes wav, rf64 only;"), std::string::npos) << r.err;
        EXPECT_FALSE(Exists(File(name)));
    }
    const Outcome typed =
        Fxhost({"process", File("refuse-in.wav"), File("refused.wav"), "Echo", "--type", "flac"});
    EXPECT_EQ(typed.code, 2);
    EXPECT_NE(typed.err.find(
                  "--type takes wav, rf64, not 'flac' (flac needs the native fxhost, libsndfile)"),
              std::string::npos)
        << typed.err;
    WriteText(File("not-wav.flac"), "fLaC and then nothing a WAV reader knows");
    const Outcome read = Fxhost({"process", File("not-wav.flac"), File("refused.wav"), "Echo"});
    EXPECT_EQ(read.code, 1);
    EXPECT_NE(read.err.find("fxhost.exe reads WAV and RF64 only"), std::string::npos) << read.err;
#endif
}
