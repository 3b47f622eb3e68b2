/*
 * Turns RIFF/WAVE bytes into per-channel float samples and back, refusing malformed or unsupported
 * input with a HostError that starts with the caller's label. Reading runs from ReadWavFile, which
 * loads the file into memory, to DecodeWav, which walks the chunks, has ParseFmt validate the
 * format and then de-interleaves the data. Writing runs from WriteWavFile through WriteWav to
 * EncodeWav, which builds the complete file image in memory before anything goes to the output.
 * Integer samples are scaled by a power of two, and the write side counts the samples it had to
 * clip. The functions share no mutable state, only constants.
 */
#include "tools/host/WavFile.h"

#include "tools/host/HostError.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Encoding codes at the start of a 'fmt ' chunk. The extensible code only says that the real PCM
// or float code sits further on, in the subformat GUID.
constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The bytes of a KSDATAFORMAT_SUBTYPE GUID after its leading format code.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Keeps the decoded floats of one file within a 32-bit process's reach.
constexpr int64_t kMaxSamples = int64_t(1) << 27;

// Assembling values byte by byte gives little-endian results on any host and works at odd
// addresses, which a pointer cast would not.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    // Each byte is widened to unsigned before shifting; a top byte of 0x80 or more shifted by 24
    // as a plain int would not fit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Chunk names come straight from the file, so bytes outside printable ASCII become '?' to keep
// error messages readable.
std::string ChunkName(const uint8_t* p) {
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
    return "'" + name + "'";
}

// Filled only by ParseFmt, once its checks have passed. The default has a blockAlign of 0, so it
// must not be used for division before a 'fmt ' chunk was parsed.
struct FmtInfo {
    uint16_t code = 0;  // kTagPcm or kTagFloat after resolving the extensible subformat
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bits = 0;
    int32_t blockAlign = 0;
    bool extensible = false;
};

// Needs size readable bytes at p, which DecodeWav has checked against the file. The extensible tag
// is resolved first so that the later checks judge the real encoding. A returned FmtInfo has at
// least one channel and a 16, 24 or 32-bit container, so its blockAlign is at least 2.
FmtInfo ParseFmt(const uint8_t* p, uint32_t size, const std::string& what) {
    auto fail = [&](const std::string& text) -> HostError { return HostError(what + ": " + text); };
    if (size < 16)
        throw fail("'fmt ' chunk of " + std::to_string(size) + " bytes is too short (16 needed)");
    FmtInfo info;
    uint16_t tag = U16(p);
    const uint16_t channels = U16(p + 2);
    const uint32_t rate = U32(p + 4);
    const uint32_t byteRate = U32(p + 8);
    const uint16_t blockAlign = U16(p + 12);
    const uint16_t bits = U16(p + 14);

    if (tag == kTagExtensible) {
        // 40 is the 16 basic bytes, the 2-byte extension size and the 22 extension bytes; the
        // reads up to p + 39 below depend on it.
        if (size < 40)
            throw fail("extensible 'fmt ' chunk of " + std::to_string(size) +
                       " bytes is too short (40 needed)");
        const uint16_t extraSize = U16(p + 16);
        if (extraSize < 22)
            throw fail("extensible 'fmt ' chunk declares " + std::to_string(extraSize) +
                       " extension bytes (22 needed)");
        // Valid bits are only compared with the container size and not kept; samples are later
        // decoded at full container width.
        const uint16_t validBits = U16(p + 18);
        if (validBits > bits)
            throw fail(std::to_string(validBits) + " valid bits in a " + std::to_string(bits) +
                       "-bit container");
        // The 16-byte GUID starts at offset 24: two bytes of encoding code, then the 14 fixed
        // bytes compared here. Only with that tail does the code carry the same meaning as a plain
        // tag.
        if (std::memcmp(p + 26, kSubformatTail, sizeof kSubformatTail) != 0)
            throw fail("extensible subformat is not a standard PCM or float GUID");
        tag = U16(p + 24);
        info.extensible = true;
    }
    if (tag != kTagPcm && tag != kTagFloat) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", tag);
        throw fail(std::string("unsupported encoding ") + code +
                   " (PCM and IEEE float only)");
    }
    if (channels == 0)
        throw fail("zero channels");
    if (channels > kMaxChannels)
        throw fail(std::to_string(channels) + " channels (1 to 8 supported)");
    // Compared as unsigned, so a rate above the int32 range is refused here instead of turning
    // negative in the conversion below.
    if (rate < static_cast<uint32_t>(kMinSampleRate) || rate > static_cast<uint32_t>(kMaxSampleRate))
        throw fail("absurd sample rate " + std::to_string(rate) + " Hz (" +
                   std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) +
                   " supported)");
    const bool bitsOk = tag == kTagPcm ? (bits == 16 || bits == 24 || bits == 32) : bits == 32;
    if (!bitsOk)
        throw fail(std::to_string(bits) + "-bit " + (tag == kTagPcm ? "PCM" : "float") +
                   " is not supported (PCM 16/24/32, float 32)");
    // Samples must be tightly packed, since DecodeWav finds a channel by multiplying its index by
    // the sample size. For 24-bit stereo at 48000 Hz, the align must be 2 x 3 = 6 and the byte
    // rate 288000.
    const uint32_t expectedAlign = static_cast<uint32_t>(channels) * (bits / 8u);
    if (blockAlign != expectedAlign)
        throw fail("block align " + std::to_string(blockAlign) + " does not match " +
                   std::to_string(channels) + " channels of " + std::to_string(bits) + " bits");
    if (byteRate != rate * expectedAlign)
        throw fail("byte rate " + std::to_string(byteRate) + " does not match " +
                   std::to_string(rate) + " Hz x " + std::to_string(expectedAlign) + " bytes");
    info.code = tag;
    info.channels = channels;
    info.sampleRate = static_cast<int32_t>(rate);
    info.bits = bits;
    info.blockAlign = blockAlign;
    return info;
}

// Relies on ParseFmt having limited the bits: PCM that is neither 16 nor 24 can only be 32.
SampleFormat FormatOf(const FmtInfo& info) {
    if (info.code == kTagFloat)
        return SampleFormat::Float32;
    return info.bits == 16 ? SampleFormat::Int16
           : info.bits == 24 ? SampleFormat::Int24
                             : SampleFormat::Int32;
}

// Reads one little-endian sample. Integer codes are divided by 2^(bits-1), so the lowest code
// gives exactly -1.0 and 16-bit 32767 gives just under 1.0.
float DecodeSample(const uint8_t* p, SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16:
        return static_cast<float>(static_cast<int16_t>(U16(p))) * (1.0f / 32768.0f);
    case SampleFormat::Int24: {
        int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        // Extends the sign of a 24-bit value by hand: bytes FF FF FF read as 16777215, and
        // subtracting 16777216 gives -1.
        if (v & 0x800000)
            v -= 0x1000000;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case SampleFormat::Int32:
        // Dividing in double leaves a single rounding, at the final conversion to float. The top
        // code 2147483647 rounds to exactly 1.0f, which Quantise accepts without counting a clip.
        return static_cast<float>(static_cast<double>(static_cast<int32_t>(U32(p))) / 2147483648.0);
    case SampleFormat::Float32: {
        const uint32_t bitsWord = U32(p);
        float v;
        std::memcpy(&v, &bitsWord, sizeof v);
        return v;
    }
    }
    return 0.0f;
}

// Appends the low 16 bits, low byte first; higher bits are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Copies exactly four characters; the terminating zero of a literal is not written.
void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// Full scale maps to the largest code; rounding to nearest.
int64_t Quantise(float v, double scale, int64_t* clipped) {
    // NaN and infinities have no integer code, so they become silence and count as clipped.
    // Handling them first also keeps them away from llround.
    if (!std::isfinite(v)) {
        ++*clipped;
        return 0;
    }
    double x = static_cast<double>(v) * scale;
    // The positive side has one code fewer than the negative: with scale 32768, top is 32767 while
    // -32768 is valid.
    const double top = scale - 1.0;
    if (x > top || x < -scale) {
        // Only input beyond full scale counts as clipped. At scale 32768, 1.0 gives 32768 and is
        // lowered to 32767 uncounted, while 1.5 gives 49152, becomes 32767 and is counted.
        if (v > 1.0f || v < -1.0f)
            ++*clipped;
        x = x > top ? top : -scale;
    }
    return static_cast<int64_t>(std::llround(x));
}

}  // namespace

// Matches exactly, including case. On false, *format is left as it was.
bool ParseSampleFormat(const std::string& text, SampleFormat* format) {
    if (text == "s16") *format = SampleFormat::Int16;
    else if (text == "s24") *format = SampleFormat::Int24;
    else if (text == "s32") *format = SampleFormat::Int32;
    else if (text == "f32") *format = SampleFormat::Float32;
    else return false;
    return true;
}

// Returns the same names that ParseSampleFormat accepts.
const char* SampleFormatName(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16: return "s16";
    case SampleFormat::Int24: return "s24";
    case SampleFormat::Int32: return "s32";
    case SampleFormat::Float32: return "f32";
    }
    return "?";
}

int32_t BitsOf(SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16: return 16;
    case SampleFormat::Int24: return 24;
    case SampleFormat::Int32:
    case SampleFormat::Float32: return 32;
    }
    return 32;
}

// Checks the container sizes, walks the chunks, and converts samples only after the whole file has
// been validated. Chunks other than 'fmt ' and 'data' are skipped, though their sizes must still
// fit. A 'data' chunk of zero bytes is accepted and gives empty channels.
WavContents DecodeWav(const uint8_t* bytes, size_t size, const std::string& what) {
    auto fail = [&](const std::string& text) -> HostError { return HostError(what + ": " + text); };
    if (bytes == nullptr || size < 12)
        throw fail("not a WAV file (" + std::to_string(size) + " bytes, no RIFF header)");
    if (std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
        throw fail("not a RIFF/WAVE file");
    // Held in 64 bits so that adding the 8 header bytes, which the RIFF size leaves out, cannot
    // wrap.
    const uint64_t riffSize = U32(bytes + 4);
    // The size includes the four bytes of "WAVE", so less than 4 contradicts the header just
    // matched.
    if (riffSize < 4)
        throw fail("RIFF size " + std::to_string(riffSize) + " is too small");
    if (riffSize + 8 > size)
        throw fail("truncated: RIFF declares " + std::to_string(riffSize + 8) + " bytes, " +
                   std::to_string(size) + " present");
    if (riffSize + 8 < size)
        throw fail("RIFF declares " + std::to_string(riffSize + 8) + " bytes but the file holds " +
                   std::to_string(size));

    const uint64_t end = riffSize + 8;
    uint64_t pos = 12;
    bool haveFmt = false;
    FmtInfo fmt;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    // Invariant: pos is at a chunk header and never passes end, so the unsigned subtractions below
    // cannot wrap. A 3-byte chunk at 12 has its body at 20, ends at 23 and is padded to 24.
    while (pos < end) {
        if (end - pos < 8)
            throw fail("truncated chunk header at byte " + std::to_string(pos));
        const uint8_t* header = bytes + pos;
        const uint64_t chunkSize = U32(header + 4);
        const uint64_t body = pos + 8;
        // Compared with the bytes left, before the body is touched; this bounds what ParseFmt and
        // the sample loop may read.
        if (chunkSize > end - body)
            throw fail("truncated " + ChunkName(header) + " chunk: declares " +
                       std::to_string(chunkSize) + " bytes, " + std::to_string(end - body) +
                       " present");
        if (std::memcmp(header, "fmt ", 4) == 0) {
            if (haveFmt)
                throw fail("second 'fmt ' chunk");
            fmt = ParseFmt(bytes + body, static_cast<uint32_t>(chunkSize), what);
            haveFmt = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!haveFmt)
                throw fail("'data' chunk before the 'fmt ' chunk");
            // A pointer marks the chunk as seen, so an empty first 'data' chunk is still
            // recognised as a duplicate.
            if (data != nullptr)
                throw fail("second 'data' chunk");
            data = bytes + body;
            dataSize = chunkSize;
        }
        pos = body + chunkSize;
        // Chunks are padded to even sizes; the last one may omit its pad byte.
        if ((chunkSize & 1) && pos < end)
            ++pos;
    }
    if (!haveFmt)
        throw fail("no 'fmt ' chunk");
    if (data == nullptr)
        throw fail("no 'data' chunk");
    // blockAlign is nonzero here because haveFmt has been checked. A partial last frame is
    // refused, not dropped.
    if (dataSize % static_cast<uint64_t>(fmt.blockAlign) != 0)
        throw fail("'data' size " + std::to_string(dataSize) +
                   " is not a whole number of frames of " + std::to_string(fmt.blockAlign) +
                   " bytes");
    // Limits the total over all channels before allocating: stereo may hold 2^27 / 2 = 67108864
    // frames.
    const uint64_t frames = dataSize / static_cast<uint64_t>(fmt.blockAlign);
    if (frames * static_cast<uint64_t>(fmt.channels) > static_cast<uint64_t>(kMaxSamples))
        throw fail("too long: " + std::to_string(frames) + " frames (at most " +
                   std::to_string(kMaxSamples / fmt.channels) + ")");

    WavContents contents;
    contents.format = FormatOf(fmt);
    contents.extensible = fmt.extensible;
    contents.audio.sampleRate = fmt.sampleRate;
    try {
        contents.audio.channels.assign(static_cast<size_t>(fmt.channels),
                                       std::vector<float>(static_cast<size_t>(frames)));
    } catch (const std::bad_alloc&) {
        throw fail("not enough memory for " + std::to_string(frames) + " frames");
    }
    const int32_t bytesPerSample = fmt.bits / 8;
    for (uint64_t f = 0; f < frames; ++f) {
        // Frames are interleaved: in 24-bit stereo, the second channel of frame 2 starts at 2 x 6
        // + 3 = 15.
        const uint8_t* frame = data + f * static_cast<uint64_t>(fmt.blockAlign);
        for (int32_t c = 0; c < fmt.channels; ++c) {
            const float v = DecodeSample(frame + c * bytesPerSample, contents.format);
            // Only float input can fail this, as integer codes always decode to finite values. The
            // message counts samples from 0 but channels from 1.
            if (!std::isfinite(v))
                throw fail("sample " + std::to_string(f) + " of channel " + std::to_string(c + 1) +
                           " is not a finite number");
            contents.audio.channels[static_cast<size_t>(c)][f] = v;
        }
    }
    return contents;
}

WavContents ReadWavFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw HostError(path + ": cannot open (" + std::strerror(errno) + ")");
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // Tested before appending, so the buffer never grows past kMaxWavBytes.
        if (static_cast<int64_t>(bytes.size() + got) > kMaxWavBytes) {
            tooLarge = true;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
    // fread returns 0 for both end of file and failure; only ferror tells them apart, and it must
    // be asked before fclose.
    const bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge)
        throw HostError(path + ": larger than " + std::to_string(kMaxWavBytes >> 20) + " MiB");
    if (readError)
        throw HostError(path + ": read error");
    // An empty file arrives with size 0 and gets DecodeWav's "not a WAV file" error.
    return DecodeWav(bytes.data(), bytes.size(), path);
}

// Works out all sizes first, because the RIFF and chunk sizes precede the data, then appends in
// file order. On success *clipped is overwritten, not added to, and may be null; if this throws,
// it is left untouched.
std::vector<uint8_t> EncodeWav(const AudioData& audio, SampleFormat format, int64_t* clipped) {
    int64_t clipCount = 0;
    const int32_t channels = audio.ChannelCount();
    if (channels < 1 || channels > kMaxChannels)
        throw HostError("cannot write " + std::to_string(channels) + " channels (1 to 8)");
    if (audio.sampleRate < kMinSampleRate || audio.sampleRate > kMaxSampleRate)
        throw HostError("cannot write a sample rate of " + std::to_string(audio.sampleRate) + " Hz");
    const int64_t frames = audio.Frames();
    // The sample loop indexes all channels with one frame count, so equal lengths are required.
    for (const auto& channel : audio.channels)
        if (static_cast<int64_t>(channel.size()) != frames)
            throw HostError("cannot write channels of different lengths");
    const int32_t bytesPerSample = BitsOf(format) / 8;
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bytesPerSample);
    const bool isFloat = format == SampleFormat::Float32;
    const bool extensible = channels > 2;
    // 16 basic bytes for PCM, 2 more for the empty extension size of float, or 40 with the 22-byte
    // extension.
    const uint32_t fmtSize = extensible ? 40 : (isFloat ? 18 : 16);
    const uint64_t dataSize = static_cast<uint64_t>(frames) * blockAlign;
    // RIFF header, 'fmt ' header and body, optional 'fact' chunk, 'data' header: 44 bytes for
    // stereo PCM, 58 for stereo float, 80 for six-channel float. This must match what is appended
    // below.
    const uint64_t headerSize = 12 + 8 + fmtSize + (isFloat ? 12 : 0) + 8;
    const uint64_t total = headerSize + dataSize + (dataSize & 1);
    // The RIFF size field has 32 bits and covers everything after its first 8 bytes, pad byte
    // included.
    if (total - 8 > std::numeric_limits<uint32_t>::max())
        throw HostError("output of " + std::to_string(dataSize) + " bytes is too large for WAV");

    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(total));
    PutId(out, "RIFF");
    Put32(out, static_cast<uint32_t>(total - 8));
    PutId(out, "WAVE");
    PutId(out, "fmt ");
    Put32(out, fmtSize);
    Put16(out, extensible ? kTagExtensible : (isFloat ? kTagFloat : kTagPcm));
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(audio.sampleRate));
    Put32(out, static_cast<uint32_t>(audio.sampleRate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, static_cast<uint32_t>(BitsOf(format)));
    if (extensible) {
        // The 22 bytes that follow: valid bits (2), speaker mask (4), encoding code (2) and GUID
        // tail (14).
        Put16(out, 22);
        Put16(out, static_cast<uint32_t>(BitsOf(format)));
        Put32(out, 0);  // no speaker assignment
        Put16(out, isFloat ? kTagFloat : kTagPcm);
        out.insert(out.end(), kSubformatTail, kSubformatTail + sizeof kSubformatTail);
    } else if (isFloat) {
        Put16(out, 0);
    }
    if (isFloat) {
        PutId(out, "fact");
        Put32(out, 4);
        // Counts frames, that is samples per channel, not samples over all channels.
        Put32(out, static_cast<uint32_t>(frames));
    }
    PutId(out, "data");
    // The chunk size leaves out the pad byte, although the RIFF size includes it.
    Put32(out, static_cast<uint32_t>(dataSize));
    for (int64_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < channels; ++c) {
            const float v = audio.channels[static_cast<size_t>(c)][static_cast<size_t>(f)];
            switch (format) {
            case SampleFormat::Int16:
                // Conversion to unsigned keeps the two's complement pattern: -1 becomes
                // 0xFFFFFFFF, of which the low 16 bits are stored.
                Put16(out, static_cast<uint32_t>(Quantise(v, 32768.0, &clipCount)) & 0xFFFF);
                break;
            case SampleFormat::Int24: {
                const uint32_t code = static_cast<uint32_t>(Quantise(v, 8388608.0, &clipCount));
                out.push_back(static_cast<uint8_t>(code));
                out.push_back(static_cast<uint8_t>(code >> 8));
                out.push_back(static_cast<uint8_t>(code >> 16));
                break;
            }
            case SampleFormat::Int32:
                Put32(out, static_cast<uint32_t>(Quantise(v, 2147483648.0, &clipCount)));
                break;
            case SampleFormat::Float32: {
                uint32_t word;
                // Floats are stored bit for bit, so values beyond 1.0 survive and the clip count
                // stays 0.
                std::memcpy(&word, &v, sizeof word);
                Put32(out, word);
                break;
            }
            }
        }
    }
    // Odd sizes arise only with 24-bit samples, for example 3 mono frames of 9 bytes.
    if (dataSize & 1)
        out.push_back(0);
    if (clipped)
        *clipped = clipCount;
    return out;
}

// Encodes completely before the first Write, so a refused input or lack of memory leaves output
// unwritten. Commit comes last and is reached only if Write returned. *clipped is already set by
// then, even if writing throws.
void WriteWav(OutputFile& output, const AudioData& audio, SampleFormat format, int64_t* clipped) {
    std::vector<uint8_t> bytes;
    try {
        bytes = EncodeWav(audio, format, clipped);
    } catch (const std::bad_alloc&) {
        throw HostError(output.Name() + ": not enough memory to encode the output");
    }
    output.Write(bytes.data(), bytes.size());
    output.Commit();
}

void WriteWavFile(const std::string& path, const AudioData& audio, SampleFormat format,
                  int64_t* clipped) {
    // If encoding or writing throws, output is destroyed without Commit having been called.
    OutputFile output(path, nullptr);
    WriteWav(output, audio, format, clipped);
}
