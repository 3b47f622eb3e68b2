// The containers of the native build (libsndfile beside the own WAV codec):
// each one written and read back with the sample format kept and the samples
// of the WAV output, and a sox pipe through fxhost.
#include "FxhostTestKit.h"

#include "tools/host/audio/AudioStream.h"

#include <cstdlib>

using namespace fxhost_test;

namespace {

// The same noise comes out on each run, because the state starts from a fixed number. It runs on
// from one channel into the next instead of starting again, so a swap of the channels would show
// in a comparison.
AudioData Noise(int32_t channels, int64_t frames) {
    AudioData audio = AudioData::Silence(48000, channels, frames);
    uint32_t state = 12345;
    for (auto& channel : audio.channels)
        for (float& v : channel) {
            // Unsigned arithmetic wraps at 2^32 by definition, so the sequence does not depend on
            // the platform.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits become a signed step of 1/16777216, which a float holds exactly. The
            // first state is 87628868; shifted it is 342300, less 8388608 is -8046308, and the
            // sample is about -0.4796. The range is -0.5 to just under 0.5.
            v = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / 16777216.0f;
        }
    return audio;
}

// The format is handed out through the pointer, which must not be null, and the samples are the
// return value. Both come from one reader, so they describe the same opening of the file.
AudioData ReadAny(const std::string& path, StreamFormat* format) {
    std::unique_ptr<AudioReader> reader = OpenAudioReader(path, nullptr);
    *format = reader->Format();
    return ReadWhole(*reader, path).audio;
}

}   // namespace

// The WAV output of a run is the reference. Each container is written from the same input with the
// same effect, so a sample that differs comes from the container and not from the engine.
TEST(FxhostFormats, EachContainerOutAndIn) {
    REQUIRE_ENGINE("Echo");
    struct Case {
        const char* extension;
        const char* container;   // what the reader says
        // False limits the checks to the container, rate, channels, frames and reported format,
        // since a lossy codec does not give the same samples back.
        bool lossless;
    };
    const Case cases[] = {{"flac", "FLAC", true}, {"aiff", "AIFF", true}, {"w64", "W64", true},
                          {"rf64", "RF64", true}, {"wav", "WAV", true},   {"ogg", "Ogg", false}};
    for (SampleFormat input : {SampleFormat::Int16, SampleFormat::Int24}) {
        WriteWavFile(File("fmt-in.wav"), Noise(2, 3000), input, nullptr);
        ASSERT_EQ(
            Fxhost({"process", File("fmt-in.wav"), File("fmt-ref.wav"), "Echo", "--quiet"}).code,
            0);
        const AudioData reference = ReadBack(File("fmt-ref.wav"));
        for (const Case& c : cases) {
            // The body runs for each pairing of format and container, so a failure has to say
            // which pair it belongs to.
            SCOPED_TRACE(std::string(c.extension) + " from " + SampleFormatName(input));
            const std::string out = File(std::string("fmt-out.") + c.extension);
            const Outcome run = Fxhost({"process", File("fmt-in.wav"), out, "Echo", "--quiet"});
            ASSERT_EQ(run.code, 0) << run.err;
            StreamFormat format;
            const AudioData written = ReadAny(out, &format);
            EXPECT_EQ(format.container, c.container);
            EXPECT_EQ(format.sampleRate, 48000);
            ASSERT_EQ(written.ChannelCount(), 2);
            ASSERT_EQ(written.Frames(), 3000);
            // The reader reports decoded Ogg as Float32 whatever the input was. The exact
            // comparison and the second run below are skipped for it.
            if (!c.lossless) {
                EXPECT_EQ(format.format, SampleFormat::Float32);
                continue;
            }
            EXPECT_EQ(format.format, input);
            // Exact equality, with no tolerance: both files hold the same integer sample format.
            EXPECT_EQ(written.channels, reference.channels);
            // And in: the container as the input gives the WAV's run.
            ASSERT_EQ(Fxhost({"process", out, File("fmt-back.wav"), "Echo", "--quiet"}).code, 0);
            // The effect now runs a second time, so the result needs a reference of its own: the
            // WAV output processed again. Its samples equal those in the container, so both second
            // runs must agree.
            ASSERT_EQ(Fxhost({"process", File("fmt-ref.wav"), File("fmt-back-ref.wav"), "Echo",
                              "--quiet"})
                          .code,
                      0);
            EXPECT_EQ(ReadWavFile(File("fmt-back.wav")).format, input);
            EXPECT_EQ(ReadBack(File("fmt-back.wav")).channels,
                      ReadBack(File("fmt-back-ref.wav")).channels);
        }
    }
    // A format the container cannot hold: refused when asked for, and the
    // nearest one (with a note) when it was only the input's.
    WriteWavFile(File("fmt-f32.wav"), Noise(1, 100), SampleFormat::Float32, nullptr);
    // Here f32 is asked for by option, which makes it an error with exit code 2. The run further
    // down leaves the option out and succeeds with s24.
    const Outcome asked =
        Fxhost({"process", File("fmt-f32.wav"), File("fmt-no.flac"), "Echo", "--format", "f32"});
    EXPECT_EQ(asked.code, 2);
    EXPECT_NE(asked.err.find("flac holds s24, s16, not f32"), std::string::npos) << asked.err;
    // A refused run must not leave even an empty file under the output's name.
    EXPECT_FALSE(Exists(File("fmt-no.flac")));
    const Outcome kept = Fxhost({"process", File("fmt-f32.wav"), File("fmt-near.flac"), "Echo"});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_NE(kept.err.find("flac holds no f32; writing s24"), std::string::npos) << kept.err;
    // --type over the extension; a library container is not streamed.
    ASSERT_EQ(Fxhost(
                  {"process", File("fmt-f32.wav"), File("fmt-typed.wav"), "Echo", "--type", "aiff"})
                  .code,
              0);
    StreamFormat typed;
    // The name still ends in .wav, so the AIFF expected below can only come from what the file
    // holds.
    ReadAny(File("fmt-typed.wav"), &typed);
    EXPECT_EQ(typed.container, "AIFF");
    // The container is valid but the destination is not: exit code 1 here, against 2 for the
    // format refused above.
    const Outcome piped = Fxhost({"process", File("fmt-f32.wav"), "-", "Echo", "--type", "flac"});
    EXPECT_EQ(piped.code, 1);
    EXPECT_NE(piped.err.find("written to files only"), std::string::npos) << piped.err;
}

// sox in.flac -t wav - | fxhost process - - Echo | sox -t wav - out.flac
TEST(FxhostFormats, SoxPipeThroughStandardInputAndOutput) {
    REQUIRE_ENGINE("Echo");
    if (std::system("command -v sox >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sox is not installed (scripts/setup.sh installs it)";
    WriteWavFile(File("pipe-src.wav"), Noise(2, 48000), SampleFormat::Int24, nullptr);
    const std::string fxhost = platform::JoinPath(platform::ExecutableDirectory(), "fxhost");
    const std::string in = File("pipe-in.flac");
    const std::string out = File("pipe-out.flac");
    ASSERT_EQ(std::system(("sox " + File("pipe-src.wav") + " " + in).c_str()), 0);
    // Without pipefail the status would be that of the last sox alone, and a failure of fxhost or
    // the first sox could pass unseen. It is set in bash because the shell std::system starts need
    // not know it. The error output of fxhost and of the last sox goes to separate files, so that
    // each can be looked at alone.
    const std::string pipe = "bash -c 'set -o pipefail; sox " + in + " -t wav - | " + fxhost +
                             " --module " + FXHOST_MODULE_FILE + " process - - Echo 2>" +
                             File("pipe-err.txt") + " | sox -t wav - " + out + " 2>" +
                             File("pipe-sox.txt") + "'";
    ASSERT_EQ(std::system(pipe.c_str()), 0) << Slurp(File("pipe-err.txt"));
    EXPECT_EQ(Slurp(File("pipe-sox.txt")), "");   // no warning about the stream's sizes
    // The same FLAC goes through the same effect by file name, without pipes. Both results must
    // match sample for sample.
    ASSERT_EQ(Fxhost({"process", in, File("pipe-direct.flac"), "Echo", "--quiet"}).code, 0);
    StreamFormat piped, direct;
    const AudioData a = ReadAny(out, &piped);
    const AudioData b = ReadAny(File("pipe-direct.flac"), &direct);
    EXPECT_EQ(piped.format, SampleFormat::Int24);
    EXPECT_EQ(a.Frames(), 48000);
    EXPECT_EQ(a.channels, b.channels);
}
