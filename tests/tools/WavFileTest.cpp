// The host's WAV codec: round trips of every format and the strict reading
// of damaged files.
#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/audio/WavFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>

namespace {

// Each channel gets its own phase (c radians) and peak (0.999 for channel 0, about 0.299 for
// channel 7), so swapped channels or shifted frames land outside the tolerances of the round
// trips. The caller must ask for at least one channel and one frame, because the last step writes
// channel 0, frame 0.
AudioData Ramp(int32_t channels, int32_t frames) {
    AudioData audio = AudioData::Silence(48000, channels, frames);
    for (int32_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < frames; ++i)
            audio.channels[c][i] = std::sin(0.37 * i + c) * (0.999f - 0.1f * c);
    audio.channels[0][0] = -1.0f;   // the most negative code of every integer format
    return audio;
}

struct RoundTrip {
    SampleFormat format;
    int32_t channels;
    double tolerance;   // half a quantisation step
};

class WavRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Encodes the ramp, decodes the bytes again and compares header and samples. The length of 257
// frames is odd, so mono and 24-bit data do not fall on round sizes.
TEST_P(WavRoundTrip, KeepsRateChannelsAndSamples) {
    const RoundTrip& c = GetParam();
    const AudioData original = Ramp(c.channels, 257);
    // Starting from -1 makes the 0 expected below prove that EncodeWav wrote the count itself.
    int64_t clipped = -1;
    const std::vector<uint8_t> bytes = EncodeWav(original, c.format, &clipped);
    EXPECT_EQ(clipped, 0);
    const WavContents read = DecodeWav(bytes.data(), bytes.size(), "round trip");
    EXPECT_EQ(read.format, c.format);
    EXPECT_EQ(read.extensible, c.channels > 2);
    // These three stop the test on a mismatch, because the loops below index both sets of channels
    // with the expected counts and would read past the end.
    ASSERT_EQ(read.audio.sampleRate, 48000);
    ASSERT_EQ(read.audio.ChannelCount(), c.channels);
    ASSERT_EQ(read.audio.Frames(), 257);
    for (int32_t ch = 0; ch < c.channels; ++ch)
        for (int32_t i = 0; i < 257; ++i)
            ASSERT_NEAR(read.audio.channels[ch][i], original.channels[ch][i], c.tolerance)
                << "channel " << ch << " frame " << i;
    // No tolerance here: -1.0 is exactly the code -32768 of 32768 in 16 bits, and just as exact in
    // the wider formats.
    EXPECT_EQ(read.audio.channels[0][0], -1.0f);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavRoundTrip,
                         ::testing::Values(RoundTrip{SampleFormat::Int16, 1, 0.5 / 32768},
                                           RoundTrip{SampleFormat::Int16, 2, 0.5 / 32768},
                                           RoundTrip{SampleFormat::Int24, 2, 0.5 / 8388608},
                                           RoundTrip{SampleFormat::Int32, 3, 1e-7},
                                           RoundTrip{SampleFormat::Float32, 2, 0.0},
                                           RoundTrip{SampleFormat::Int24, 8, 0.5 / 8388608},
                                           RoundTrip{SampleFormat::Float32, 8, 0.0}));

TEST(WavEncode, ClipsAndCountsOutOfRangeAndNonFiniteSamples) {
    AudioData audio = AudioData::Silence(44100, 1, 5);
    // 1.5 and -1.5 are expected at the end codes 32767 and -32768 and NaN at 0, which makes the
    // three counted clips. 1.0 ends at 32767 as well but is not counted, and 0.25 is exactly code
    // 8192.
    audio.channels[0] = {1.5f, -1.5f, 1.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
    int64_t clipped = 0;
    const std::vector<uint8_t> bytes = EncodeWav(audio, SampleFormat::Int16, &clipped);
    EXPECT_EQ(clipped, 3);   // 1.0 exactly is full scale, not a clip
    const WavContents read = DecodeWav(bytes.data(), bytes.size(), "clip");
    EXPECT_FLOAT_EQ(read.audio.channels[0][0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(read.audio.channels[0][1], -1.0f);
    EXPECT_FLOAT_EQ(read.audio.channels[0][2], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(read.audio.channels[0][3], 0.0f);
    EXPECT_FLOAT_EQ(read.audio.channels[0][4], 0.25f);
}

// ---- damaged files -------------------------------------------------------

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // Lowest byte first, as RIFF stores numbers: 1234 (0x04D2) becomes D2 04 00 00. The four bytes
    // must already exist, since nothing here grows the vector.
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The search begins after the 12 bytes of "RIFF", size and "WAVE" and moves byte by byte, without
// following chunk sizes. A real hit is therefore at least 12, which leaves 0 free to mean not
// found.
size_t Find(const std::vector<uint8_t>& b, const char* id) {
    for (size_t i = 12; i + 4 <= b.size(); ++i)
        if (std::memcmp(&b[i], id, 4) == 0)
            return i;
    return 0;
}
// The RIFF size counts what follows its own 8 bytes, so a file of 100 bytes declares 92. Damage
// that changes the length calls this last, so that the reader gets past the outer length check and
// meets the fault under test.
void FixRiff(std::vector<uint8_t>& b) { Put32(b, 4, static_cast<uint32_t>(b.size() - 8)); }

// Byte offsets of a plain 16-byte fmt chunk: the fmt body starts at 20.
constexpr size_t kTag = 20, kChannels = 22, kRate = 24, kByteRate = 28, kAlign = 32, kBits = 34;

struct Damage {
    const char* name;
    bool extensible;   // start from a 3-channel (extensible) file instead of plain stereo
    // Edits the encoded bytes in place and may change their number.
    std::function<void(std::vector<uint8_t>&)> apply;
    const char* expected;   // part of the message
};

class WavDamage : public ::testing::TestWithParam<Damage> {};

// Encodes a good file of 10 frames, lets the entry damage it and expects a HostError. The message
// must hold the cause, stay on one line and begin with the name given to DecodeWav.
TEST_P(WavDamage, IsRefusedWithItsCause) {
    const Damage& d = GetParam();
    AudioData audio = Ramp(d.extensible ? 3 : 2, 10);
    std::vector<uint8_t> bytes = EncodeWav(audio, SampleFormat::Int16, nullptr);
    d.apply(bytes);
    try {
        DecodeWav(bytes.data(), bytes.size(), "bad.wav");
        FAIL() << "accepted";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find(d.expected), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
        // Searching backwards from position 0 can only match at the very start, so this is a test
        // for a prefix.
        EXPECT_EQ(std::string(e.what()).rfind("bad.wav: ", 0), 0u) << e.what();
    }
}

// The fixed offsets rely on the layout of the encoded file: the first chunk header at 12, its size
// at 16 and its body at 20. An entry that alters a length also repairs the other sizes where they
// would otherwise be refused first.
const Damage kDamages[] = {
    {"empty", false, [](std::vector<uint8_t>& b) { b.clear(); }, "not a WAV file"},
    {"not_riff", false, [](std::vector<uint8_t>& b) { std::memcpy(&b[0], "RIFX", 4); },
     "not a RIFF/WAVE"},
    {"cut_in_fmt", false, [](std::vector<uint8_t>& b) { b.resize(30); }, "truncated"},
    {"cut_in_data", false, [](std::vector<uint8_t>& b) { b.resize(b.size() - 3); }, "truncated"},
    {"cut_in_data_riff_fixed", false,
     [](std::vector<uint8_t>& b) {
         // Four bytes are one whole stereo frame of 16 bits. With the RIFF size repaired, what
         // remains wrong is the size the data chunk declares.
         b.resize(b.size() - 4);
         FixRiff(b);
     },
     "truncated 'data' chunk"},
    {"trailing_bytes", false,
     [](std::vector<uint8_t>& b) {
         // The RIFF size is left as it was, so the file is now two bytes longer than it declares.
         b.push_back(0);
         b.push_back(0);
     },
     "RIFF declares"},
    {"riff_size_tiny", false, [](std::vector<uint8_t>& b) { Put32(b, 4, 2); }, "too small"},
    {"fmt_too_short", false,
     [](std::vector<uint8_t>& b) {
         // The declared size and the two bytes of the bits field at 34 go together, so the next
         // chunk still starts where the fmt size says.
         Put32(b, 16, 14);
         b.erase(b.begin() + 34, b.begin() + 36);
         FixRiff(b);
     },
     "too short"},
    {"fmt_size_huge", false, [](std::vector<uint8_t>& b) { Put32(b, 16, 0xFFFFFFF0u); },
     "truncated 'fmt ' chunk"},
    {"data_size_huge", false,
     [](std::vector<uint8_t>& b) { Put32(b, Find(b, "data") + 4, 0x7FFFFFF0u); },
     "truncated 'data' chunk"},
    {"zero_channels", false, [](std::vector<uint8_t>& b) { Put16(b, kChannels, 0); },
     "zero channels"},
    {"nine_channels", false, [](std::vector<uint8_t>& b) { Put16(b, kChannels, 9); }, "9 channels"},
    {"rate_zero", false, [](std::vector<uint8_t>& b) { Put32(b, kRate, 0); }, "absurd sample rate"},
    {"rate_huge", false, [](std::vector<uint8_t>& b) { Put32(b, kRate, 4000000000u); },
     "absurd sample rate"},
    {"bits_8", false, [](std::vector<uint8_t>& b) { Put16(b, kBits, 8); }, "8-bit PCM"},
    {"block_align", false, [](std::vector<uint8_t>& b) { Put16(b, kAlign, 3); }, "block align"},
    {"byte_rate", false, [](std::vector<uint8_t>& b) { Put32(b, kByteRate, 1234); }, "byte rate"},
    {"adpcm", false, [](std::vector<uint8_t>& b) { Put16(b, kTag, 2); },
     "unsupported encoding 0x0002"},
    {"float_16_bits", false, [](std::vector<uint8_t>& b) { Put16(b, kTag, 3); }, "16-bit float"},
    {"partial_frame", false,
     [](std::vector<uint8_t>& b) {
         const size_t data = Find(b, "data");
         // 38 bytes are nine and a half frames. The number is even, so no pad byte is due, and the
         // file is cut to match so that neither truncation nor the RIFF size is at fault.
         Put32(b, data + 4, 38);   // stereo 16-bit frames are 4 bytes
         b.resize(data + 8 + 38);
         FixRiff(b);
     },
     "not a whole number of frames"},
    {"no_data", false, [](std::vector<uint8_t>& b) { std::memcpy(&b[Find(b, "data")], "junk", 4); },
     "no 'data' chunk"},
    {"data_before_fmt", false, [](std::vector<uint8_t>& b) { std::memcpy(&b[12], "junk", 4); },
     "'data' chunk before the 'fmt ' chunk"},
    {"chunk_header_cut", false,
     [](std::vector<uint8_t>& b) {
         // Three bytes cannot hold a chunk header, which needs four for the id and four for the
         // size.
         b.insert(b.end(), {'L', 'I', 'S'});
         FixRiff(b);
     },
     "truncated chunk header"},
    {"extensible_short_extension", true, [](std::vector<uint8_t>& b) { Put16(b, 36, 0); },
     "extension bytes"},
    {"extensible_bad_guid", true, [](std::vector<uint8_t>& b) { b[50] ^= 0xFF; }, "subformat"},
    {"extensible_valid_bits_above_container", true,
     [](std::vector<uint8_t>& b) { Put16(b, 38, 24); }, "valid bits"},
};

INSTANTIATE_TEST_SUITE_P(Files, WavDamage, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             // The name becomes the last part of the test's name, so it must be
                             // unique in the table and use letters, digits and underscores only.
                             return std::string(info.param.name);
                         });

TEST(WavDecode, RefusesNonFiniteFloatSamples) {
    AudioData audio = AudioData::Silence(44100, 1, 3);
    std::vector<uint8_t> bytes = EncodeWav(audio, SampleFormat::Float32, nullptr);
    const float infinity = std::numeric_limits<float>::infinity();
    // Three mono floats fill 12 bytes, an even number, so the file ends with the last sample and
    // not with a pad byte.
    std::memcpy(&bytes[bytes.size() - 4], &infinity, 4);
    EXPECT_THROW(DecodeWav(bytes.data(), bytes.size(), "inf.wav"), HostError);
}

TEST(WavDecode, SkipsUnknownChunksWithTheirPadByte) {
    std::vector<uint8_t> bytes = EncodeWav(Ramp(1, 4), SampleFormat::Int16, nullptr);
    // The declared size is 3, and the closing 0 is the pad byte that brings the body to an even
    // length. A reader that skipped only 3 bytes would look for the next chunk one byte too early.
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 12 puts the chunk before the fmt chunk, so the reader has to step over it before it
    // knows the format.
    bytes.insert(bytes.begin() + 12, list.begin(), list.end());
    FixRiff(bytes);
    EXPECT_EQ(DecodeWav(bytes.data(), bytes.size(), "list.wav").audio.Frames(), 4);
}

// ---- files on disk -------------------------------------------------------

bool Exists(const std::string& path) {
    // Opening for reading is the whole test, so a file that is there but cannot be opened counts
    // as absent.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

TEST(WavWrite, ReplacesAnExistingFileAndLeavesNoTemporary) {
    platform::MakeDirectories("tool_test_files");
    const std::string path = platform::JoinPath("tool_test_files", "replace.wav");
    WriteWavFile(path, Ramp(2, 100), SampleFormat::Int16, nullptr);
    // Channels, length and format all differ from the first write, so anything left of the old
    // file would show in the checks below.
    WriteWavFile(path, Ramp(1, 7), SampleFormat::Float32, nullptr);   // over the first
    const WavContents read = ReadWavFile(path);
    EXPECT_EQ(read.audio.ChannelCount(), 1);
    EXPECT_EQ(read.audio.Frames(), 7);
    // The suffix must be the one the writer gives its temporary, so the two have to change
    // together.
    EXPECT_FALSE(Exists(path + ".partial-" + std::to_string(platform::ProcessId())));
}

TEST(WavWrite, FailureLeavesNoFile) {
    platform::MakeDirectories("tool_test_files");
    const std::string path = platform::JoinPath("tool_test_files", "never.wav");
    // A file left by an earlier run would make the last checks fail. The answer is ignored because
    // usually there is nothing to remove.
    platform::RemoveFile(path);
    EXPECT_THROW(WriteWavFile(path, AudioData::Silence(44100, 0, 0), SampleFormat::Int16, nullptr),
                 HostError);
    EXPECT_THROW(WriteWavFile(platform::JoinPath("no_such_dir", "x.wav"), Ramp(1, 3),
                              SampleFormat::Int16, nullptr),
                 HostError);
    EXPECT_FALSE(Exists(path));
    EXPECT_FALSE(Exists(path + ".partial-" + std::to_string(platform::ProcessId())));
}

TEST(WavRead, MissingFileNamesThePath) {
    try {
        ReadWavFile("tool_test_files/does-not-exist.wav");
        FAIL();
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("does-not-exist.wav: cannot open"), std::string::npos);
    }
}

}   // namespace
