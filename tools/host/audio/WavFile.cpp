/*
 * Reads and writes RIFF/WAVE and RF64 audio byte by byte, from memory, files and streams that
 * cannot seek. A WavReader pulls bytes from a ByteInput, walks the chunks up to 'data' while it is
 * constructed, and then decodes blocks of interleaved floats; ReadWhole drains any reader into one
 * vector per channel. A WavWriter puts out a header first, appends samples with each Write, and in
 * Finish rewrites the header with the final sizes where the output can seek, then commits.
 * EncodeWav builds a whole file in memory with the same Header and AppendSamples. Input that
 * breaks the format's rules ends in a HostError.
 */
#include "tools/host/audio/WavFile.h"

#include "tools/host/engine/HostKit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <istream>
#include <memory>
#include <new>

namespace {

constexpr uint16_t kTagPcm = 1;
constexpr uint16_t kTagFloat = 3;
// Not an encoding itself: it says that the real code stands at the start of the subformat GUID,
// from where ParseFmt takes it.
constexpr uint16_t kTagExtensible = 0xFFFE;
// The bytes of a KSDATAFORMAT_SUBTYPE GUID after its leading format code.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// Keeps the decoded floats of one file within a 32-bit process's reach.
constexpr int64_t kMaxSamples = int64_t(1) << 27;

// Assembling values from single bytes makes the result independent of the host's byte order and of
// the pointer's alignment.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    // Each byte is widened to 32 unsigned bits before the shift; a top byte of 128 or more shifted
    // by 24 would not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Chunk names come from the input and may hold any bytes, so unprintable ones become '?' before
// the name goes into a message: a, b, 0, c gives 'ab?c'.
std::string ChunkName(const uint8_t* p) {
    std::string name;
    for (int i = 0; i < 4; ++i)
        name += (p[i] >= 32 && p[i] < 127) ? static_cast<char>(p[i]) : '?';
    return "'" + name + "'";
}

struct FmtInfo {
    uint16_t code = 0;   // kTagPcm or kTagFloat after resolving the extensible subformat
    int32_t channels = 0;
    int32_t sampleRate = 0;
    int32_t bits = 0;
    int32_t blockAlign = 0;
    bool extensible = false;
};

// Checks the whole chunk before returning, so later code may rely on 1 to kMaxChannels channels, a
// supported width and a blockAlign that is not zero. The caller must supply size readable bytes;
// bytes beyond the fields read here are ignored.
FmtInfo ParseFmt(const uint8_t* p, uint32_t size, const std::string& what) {
    // Returns the exception instead of throwing it, so each call site reads as a throw.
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
        if (size < 40)
            throw fail("extensible 'fmt ' chunk of " + std::to_string(size) +
                       " bytes is too short (40 needed)");
        const uint16_t extraSize = U16(p + 16);
        if (extraSize < 22)
            throw fail("extensible 'fmt ' chunk declares " + std::to_string(extraSize) +
                       " extension bytes (22 needed)");
        const uint16_t validBits = U16(p + 18);
        // Fewer valid bits than the container has are accepted and not used further: 20 valid bits
        // in a 24-bit container are decoded as plain 24-bit samples.
        if (validBits > bits)
            throw fail(std::to_string(validBits) + " valid bits in a " + std::to_string(bits) +
                       "-bit container");
        // The GUID starts at offset 24. Its first two bytes are the format code and the other 14
        // must match the fixed tail, or the code would mean something else.
        if (std::memcmp(p + 26, kSubformatTail, sizeof kSubformatTail) != 0)
            throw fail("extensible subformat is not a standard PCM or float GUID");
        // From here on the resolved code stands in for the extensible tag, so the checks below
        // treat both kinds of header alike.
        tag = U16(p + 24);
        info.extensible = true;
    }
    if (tag != kTagPcm && tag != kTagFloat) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", tag);
        throw fail(std::string("unsupported encoding ") + code + " (PCM and IEEE float only)");
    }
    if (channels == 0)
        throw fail("zero channels");
    if (channels > kMaxChannels)
        throw fail(std::to_string(channels) + " channels (1 to 8 supported)");
    if (rate < static_cast<uint32_t>(kMinSampleRate) ||
        rate > static_cast<uint32_t>(kMaxSampleRate))
        throw fail("absurd sample rate " + std::to_string(rate) + " Hz (" +
                   std::to_string(kMinSampleRate) + " to " + std::to_string(kMaxSampleRate) +
                   " supported)");
    const bool bitsOk = tag == kTagPcm ? (bits == 16 || bits == 24 || bits == 32) : bits == 32;
    if (!bitsOk)
        throw fail(std::to_string(bits) + "-bit " + (tag == kTagPcm ? "PCM" : "float") +
                   " is not supported (PCM 16/24/32, float 32)");
    // One frame in bytes: stereo 24-bit gives 2 * 3 = 6. Read steps through the data by this value
    // and divides by it, so a header that disagrees is refused.
    const uint32_t expectedAlign = static_cast<uint32_t>(channels) * (bits / 8u);
    if (blockAlign != expectedAlign)
        throw fail("block align " + std::to_string(blockAlign) + " does not match " +
                   std::to_string(channels) + " channels of " + std::to_string(bits) + " bits");
    // At 48000 Hz and 6 bytes a frame, the byte rate must be 288000.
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

SampleFormat FormatOf(const FmtInfo& info) {
    if (info.code == kTagFloat)
        return SampleFormat::Float32;
    return info.bits == 16   ? SampleFormat::Int16
           : info.bits == 24 ? SampleFormat::Int24
                             : SampleFormat::Int32;
}

// Integer codes are divided by 2^(bits-1), so Int16 -32768 becomes -1.0 and 16384 becomes 0.5.
// Float samples pass unchanged, which is why the caller tests for values that are not finite.
float DecodeSample(const uint8_t* p, SampleFormat format) {
    switch (format) {
    case SampleFormat::Int16:
        return static_cast<float>(static_cast<int16_t>(U16(p))) * (1.0f / 32768.0f);
    case SampleFormat::Int24: {
        int32_t v = static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        // Extends the sign of a 24-bit value by hand: 0xFFFFFF is 16777215, and taking off
        // 16777216 leaves -1.
        if (v & 0x800000)
            v -= 0x1000000;
        return static_cast<float>(v) * (1.0f / 8388608.0f);
    }
    case SampleFormat::Int32:
        // A double holds every 32-bit integer exactly, so rounding happens only once, in the cast
        // to float. Codes next to the positive maximum round up to 1.0.
        return static_cast<float>(static_cast<double>(static_cast<int32_t>(U32(p))) / 2147483648.0);
    case SampleFormat::Float32: {
        const uint32_t bitsWord = U32(p);
        float v;
        // Copying the bytes reinterprets the word as a float without breaking the aliasing rules.
        std::memcpy(&v, &bitsWord, sizeof v);
        return v;
    }
    }
    return 0.0f;
}

// Keeps only the low 16 bits of v, low byte first. Put32 and Put64 are built on it, so all header
// numbers come out little-endian on any host.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// id must have at least four characters, because exactly four are copied and the terminator is
// not.
void PutId(std::vector<uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

uint64_t U64(const uint8_t* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }
void Put64(std::vector<uint8_t>& out, uint64_t v) {
    Put32(out, static_cast<uint32_t>(v));
    Put32(out, static_cast<uint32_t>(v >> 32));
}

// All ones marks a size as not known. In an RF64 file the 32-bit fields hold it to send the reader
// to the 64-bit sizes in 'ds64'.
constexpr uint32_t kUnknown32 = 0xFFFFFFFFu;
constexpr uint64_t kUnknown64 = ~uint64_t(0);
// As the end of an unbounded stream this is larger than any real position, so the same bounds
// checks serve inputs with and without a known end.
constexpr uint64_t kNoEnd = ~uint64_t(0);
// Limits the memory taken for a 'fmt ' chunk, whose size is the input's own claim and on a stream
// may have no other bound.
constexpr uint32_t kMaxHeaderChunk = 1u << 20;
// What writers put in a stream's 'data' size when they cannot know it: 0,
// 0xFFFFFFFF, or (one widely used tool) 0x7FFFF000. A pipe's data chunk of
// such a size runs to the end of the stream.
constexpr uint64_t kStreamSizes = 0x7FFFF000u;

// Borrows the bytes; the caller must keep them alive while the reader is in use.
class MemoryInput : public ByteInput {
public:
    MemoryInput(const uint8_t* b, size_t n) : bytes(b), size(n) {}
    size_t Read(void* to, size_t n) override {
        // Compares with what is left instead of adding n to at, so a huge n cannot overflow. Near
        // the end the count is simply shorter.
        const size_t take = n < size - at ? n : size - at;
        // memcpy must not be given a null pointer even for zero bytes, and the data pointer of an
        // empty vector may be null.
        if (take > 0)
            std::memcpy(to, bytes + at, take);
        at += take;
        return take;
    }
    int64_t Size() const override { return static_cast<int64_t>(size); }

private:
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
};

// Takes over the FILE and closes it when destroyed. The size is the one FileInput measured, or -1
// where it could not.
class FileByteInput : public ByteInput {
public:
    FileByteInput(std::FILE* f, int64_t n) : file(f), size(n) {}
    ~FileByteInput() override { std::fclose(file); }
    size_t Read(void* to, size_t n) override { return std::fread(to, 1, n, file); }
    int64_t Size() const override { return size; }
    bool Failed() const { return std::ferror(file) != 0; }

private:
    std::FILE* file;
    int64_t size;
};

// Borrows the stream and reads through its buffer, so the stream's own state flags stay untouched.
// The loop goes on after short reads, as a pipe may deliver in pieces; WavReader takes a count
// below n as the end of the input.
class StreamByteInput : public ByteInput {
public:
    explicit StreamByteInput(std::istream& s) : stream(s) {}
    size_t Read(void* to, size_t n) override {
        size_t got = 0;
        while (got < n) {
            const std::streamsize r = stream.rdbuf()->sgetn(static_cast<char*>(to) + got,
                                                            static_cast<std::streamsize>(n - got));
            if (r <= 0)
                break;
            got += static_cast<size_t>(r);
        }
        return got;
    }
    // -1 means that the length is unknown, which makes ReadHeader judge declared sizes more
    // leniently.
    int64_t Size() const override { return -1; }

private:
    std::istream& stream;
};

// Once constructed, the reader stands at the first sample and the format is filled in; Read then
// only moves forward.
class WavReader : public AudioReader {
public:
    WavReader(std::unique_ptr<ByteInput> in, const std::string& name)
        : input(std::move(in)), what(name) {
        ReadHeader();
    }

    int64_t Read(float* samples, int64_t frames) override {
        // A negative remaining means that the data runs to the end of the stream, so the request
        // is cut down only when the length is known. This also keeps chunks after 'data' from
        // being decoded as samples.
        if (remaining >= 0 && frames > remaining)
            frames = remaining;
        if (frames <= 0)
            return 0;
        const size_t want = static_cast<size_t>(frames) * static_cast<size_t>(fmt.blockAlign);
        if (buffer.size() < want)
            buffer.resize(want);
        const size_t got = input->Read(buffer.data(), want);
        // With a known length, missing bytes mean a cut file. Without one, a short read is the
        // normal end, as long as it falls between frames: with 4-byte frames, 10 bytes are refused
        // because 2 are left over.
        if (got < want) {
            if (remaining >= 0)
                throw Fail("truncated: the 'data' chunk ends after " +
                           std::to_string(read + static_cast<int64_t>(
                                                     got / static_cast<size_t>(fmt.blockAlign))) +
                           " of " + std::to_string(format.frames) + " frames");
            if (got % static_cast<size_t>(fmt.blockAlign) != 0)
                throw Fail("the stream ends within a frame (" +
                           std::to_string(got % static_cast<size_t>(fmt.blockAlign)) +
                           " bytes of " + std::to_string(fmt.blockAlign) + ")");
        }
        const int64_t n = static_cast<int64_t>(got / static_cast<size_t>(fmt.blockAlign));
        const int32_t bytesPerSample = fmt.bits / 8;
        for (int64_t f = 0; f < n; ++f) {
            const uint8_t* frame = buffer.data() + f * fmt.blockAlign;
            for (int32_t c = 0; c < fmt.channels; ++c) {
                const float v = DecodeSample(frame + c * bytesPerSample, format.format);
                // Only float input can fail here. The message counts from the start of the audio,
                // as read holds the frames of earlier calls.
                if (!std::isfinite(v))
                    throw Fail("sample " + std::to_string(read + f) + " of channel " +
                               std::to_string(c + 1) + " is not a finite number");
                samples[f * fmt.channels + c] = v;
            }
        }
        read += n;
        if (remaining >= 0)
            remaining -= n;
        return n;
    }

private:
    HostError Fail(const std::string& text) const { return HostError(what + ": " + text); }

    void Take(uint8_t* to, size_t n, uint64_t at) {
        if (input->Read(to, n) != n)
            throw Fail("truncated chunk header at byte " + std::to_string(at));
    }

    // Reads and discards instead of seeking, because the input may be a pipe.
    void Skip(uint64_t n) {
        uint8_t scratch[4096];
        while (n > 0) {
            const size_t step = n < sizeof scratch ? static_cast<size_t>(n) : sizeof scratch;
            if (input->Read(scratch, step) != step)
                throw Fail("truncated chunk");
            n -= step;
        }
    }

    // Walks the chunks from the start of the input and stops at the first byte of the samples.
    // Throughout, total is the input's real size or -1, end is the offset where chunks must stop,
    // and pos is the offset of the next chunk.
    void ReadHeader() {
        const int64_t total = input->Size();
        uint8_t head[12];
        const size_t got = input->Read(head, sizeof head);
        if (got < 12)
            throw Fail("not a WAV file (" +
                       std::to_string(total >= 0 ? total : static_cast<int64_t>(got)) +
                       " bytes, no RIFF header)");
        const bool rf64 = std::memcmp(head, "RF64", 4) == 0;
        if ((!rf64 && std::memcmp(head, "RIFF", 4) != 0) || std::memcmp(head + 8, "WAVE", 4) != 0)
            throw Fail("not a RIFF/WAVE file");
        uint64_t riffSize = U32(head + 4);
        uint64_t pos = 12;
        uint64_t ds64Data = kUnknown64;
        if (rf64) {
            // Covers the 8-byte chunk header and the smallest body of 28 bytes. The 64-bit RIFF
            // size stands at offset 8 and the data size at 16.
            uint8_t ds64[36];
            if (input->Read(ds64, sizeof ds64) != sizeof ds64 ||
                std::memcmp(ds64, "ds64", 4) != 0 || U32(ds64 + 4) < 28)
                throw Fail("RF64 file without its 'ds64' chunk");
            riffSize = U64(ds64 + 8);
            ds64Data = U64(ds64 + 16);
            // Passes over what a longer 'ds64' holds beyond 28 bytes, plus its pad byte. A body of
            // 31 bytes skips 3 + 1, and pos moves by 8 + 31 + 1 = 40, which is the 36 bytes read
            // plus those 4.
            Skip(U32(ds64 + 4) - 28 + (U32(ds64 + 4) & 1));
            pos += 8 + U32(ds64 + 4) + (U32(ds64 + 4) & 1);
            format.container = "RF64";
        }
        const bool riffKnown = rf64 ? riffSize != kUnknown64 : riffSize != kUnknown32;
        uint64_t end = kNoEnd;
        if (riffKnown) {
            if (riffSize < 4)
                throw Fail("RIFF size " + std::to_string(riffSize) + " is too small");
            // The RIFF size leaves out the first 8 bytes, so a file of 1044 bytes must declare
            // 1036. A file whose size is known must match exactly, neither shorter nor longer; a
            // stream cannot be checked this way.
            if (total >= 0 && riffSize + 8 > static_cast<uint64_t>(total))
                throw Fail("truncated: RIFF declares " + std::to_string(riffSize + 8) + " bytes, " +
                           std::to_string(total) + " present");
            if (total >= 0 && riffSize + 8 < static_cast<uint64_t>(total))
                throw Fail("RIFF declares " + std::to_string(riffSize + 8) +
                           " bytes but the file holds " + std::to_string(total));
            end = riffSize + 8;
        } else if (total >= 0) {
            // With no usable RIFF size, the length of the file itself bounds the chunks.
            end = static_cast<uint64_t>(total);
        }

        bool haveFmt = false;
        while (true) {
            if (pos >= end)
                throw Fail(haveFmt ? "no 'data' chunk" : "no 'fmt ' chunk");
            // Also guarantees that body, 8 bytes further on, does not pass end, so the
            // subtractions from end below cannot wrap around.
            if (end - pos < 8)
                throw Fail("truncated chunk header at byte " + std::to_string(pos));
            uint8_t header[8];
            if (input->Read(header, 8) != 8) {
                if (end == kNoEnd)
                    throw Fail(haveFmt ? "no 'data' chunk" : "no 'fmt ' chunk");
                throw Fail("truncated chunk header at byte " + std::to_string(pos));
            }
            uint64_t chunkSize = U32(header + 4);
            const uint64_t body = pos + 8;
            const bool isData = std::memcmp(header, "data", 4) == 0;
            bool dataUnknown = false;
            // For RF64 the real size comes from 'ds64', and if that is unknown too, the data runs
            // to the end. In plain RIFF with a known total size the value is taken literally and
            // has to pass the bounds check below.
            if (isData && chunkSize == kUnknown32) {
                if (rf64 && ds64Data != kUnknown64)
                    chunkSize = ds64Data;
                else if (!riffKnown || rf64)
                    dataUnknown = true;
            } else if (isData && (total < 0 || !riffKnown) &&
                       (chunkSize == 0 || chunkSize >= kStreamSizes)) {
                dataUnknown = true;   // a stream written before its length was known
            }
            // When the input's size is known, unknown data becomes everything up to end: end 1044
            // and body 44 give 1000 bytes.
            if (dataUnknown && total >= 0) {
                chunkSize = end - body;
                dataUnknown = false;
            }
            if (!dataUnknown && chunkSize > end - body)
                throw Fail("truncated " + ChunkName(header) + " chunk: declares " +
                           std::to_string(chunkSize) + " bytes, " + std::to_string(end - body) +
                           " present");
            if (std::memcmp(header, "fmt ", 4) == 0) {
                if (haveFmt)
                    throw Fail("second 'fmt ' chunk");
                if (chunkSize > kMaxHeaderChunk)
                    throw Fail("'fmt ' chunk of " + std::to_string(chunkSize) +
                               " bytes is too long");
                std::vector<uint8_t> fmtBytes(static_cast<size_t>(chunkSize));
                Take(fmtBytes.data(), fmtBytes.size(), body);
                fmt = ParseFmt(fmtBytes.data(), static_cast<uint32_t>(chunkSize), what);
                haveFmt = true;
            } else if (isData) {
                // The frame size from 'fmt ' is needed to turn the data size into frames, and a
                // stream cannot be rewound to look for it later.
                if (!haveFmt)
                    throw Fail("'data' chunk before the 'fmt ' chunk");
                if (dataUnknown) {
                    remaining = -1;
                } else {
                    if (chunkSize % static_cast<uint64_t>(fmt.blockAlign) != 0)
                        throw Fail("'data' size " + std::to_string(chunkSize) +
                                   " is not a whole number of frames of " +
                                   std::to_string(fmt.blockAlign) + " bytes");
                    remaining =
                        static_cast<int64_t>(chunkSize / static_cast<uint64_t>(fmt.blockAlign));
                    // What may follow the samples is not read; a cut chunk header right after them is a cut file.
                    const uint64_t after = body + chunkSize + (chunkSize & 1);
                    // Leftover bytes fewer than a chunk header count as damage: samples ending at
                    // 100 in a file ending at 104 are refused.
                    if (end != kNoEnd && after < end && end - after < 8)
                        throw Fail("truncated chunk header at byte " + std::to_string(after));
                }
                // Leaves the input at the first sample, where Read carries on. Nothing may be read
                // from the input between here and the first Read.
                break;
            } else {
                // Chunks of other kinds are passed over. An odd size is followed by a pad byte,
                // but one missing at the very end is tolerated. A 5-byte body at offset 20 puts
                // the next header at 26.
                Skip(chunkSize + ((chunkSize & 1) && body + chunkSize < end ? 1 : 0));
            }
            pos = body + chunkSize;
            if ((chunkSize & 1) && pos < end)
                ++pos;
        }
        format.sampleRate = fmt.sampleRate;
        format.channels = fmt.channels;
        // Stays -1 for a stream of unknown length, which ReadWhole tests for.
        format.frames = remaining;
        format.format = FormatOf(fmt);
        format.extensible = fmt.extensible;
    }

    std::unique_ptr<ByteInput> input;
    std::string what;
    FmtInfo fmt;
    // Frames not yet delivered, or -1 when the data lasts until the input ends.
    int64_t remaining = -1;
    int64_t read = 0;
    std::vector<uint8_t> buffer;
};

// Plain has no space for 64-bit sizes. RoomForRf64 reserves it with a 'JUNK' chunk that a later
// header can replace by 'ds64'. Rf64 writes 'ds64' from the start.
enum class WavLayout { Plain, RoomForRf64, Rf64 };

// The header's length depends on channels, format and layout but not on dataBytes or known.
// WavWriter relies on that when it overwrites its first header in place.
std::vector<uint8_t> Header(int32_t sampleRate, int32_t channels, SampleFormat format,
                            uint64_t dataBytes, bool known, WavLayout layout) {
    const int32_t bytesPerSample = BitsOf(format) / 8;
    const uint32_t blockAlign = static_cast<uint32_t>(channels * bytesPerSample);
    const bool isFloat = format == SampleFormat::Float32;
    const bool extensible = channels > 2;
    const uint32_t fmtSize = extensible ? 40 : (isFloat ? 18 : 16);
    const uint64_t frames = dataBytes / blockAlign;
    // Stereo 16-bit in the plain layout gives 12 + 8 + 16 + 8 = 44. The 36 is a 'ds64' or 'JUNK'
    // chunk with its header, the 12 after fmtSize the 'fact' chunk of float files.
    const uint64_t headerSize =
        12 + (layout == WavLayout::Plain ? 0 : 36) + 8 + fmtSize + (isFloat ? 12 : 0) + 8;
    // Counts the pad byte after odd data but not the first 8 bytes: a 44-byte header and 1000 data
    // bytes give 1036.
    const uint64_t riffSize = headerSize + dataBytes + (dataBytes & 1) - 8;
    // The largest 32-bit value is reserved for "unknown", so real sizes must stay below it.
    const bool large = riffSize > kUnknown32 - 1 || dataBytes > kUnknown32 - 1;
    // Unknown sizes are let through because the fields will then hold the marker and not a number
    // that does not fit.
    if (large && layout == WavLayout::Plain && known)
        throw HostError("output of " + std::to_string(dataBytes) + " bytes is too large for WAV");
    const bool asRf64 = layout == WavLayout::Rf64 || (layout == WavLayout::RoomForRf64 && large);

    std::vector<uint8_t> out;
    PutId(out, asRf64 ? "RF64" : "RIFF");
    Put32(out, asRf64 || !known ? kUnknown32 : static_cast<uint32_t>(riffSize));
    PutId(out, "WAVE");
    if (asRf64) {
        PutId(out, "ds64");
        Put32(out, 28);
        Put64(out, known ? riffSize : kUnknown64);
        Put64(out, known ? dataBytes : kUnknown64);
        Put64(out, known ? frames : kUnknown64);
        Put32(out, 0);
    } else if (layout == WavLayout::RoomForRf64) {
        // Takes exactly the 36 bytes of the 'ds64' chunk, so swapping one for the other moves
        // nothing after it.
        PutId(out, "JUNK");
        Put32(out, 28);
        out.insert(out.end(), 28, 0);
    }
    PutId(out, "fmt ");
    Put32(out, fmtSize);
    Put16(out, extensible ? kTagExtensible : (isFloat ? kTagFloat : kTagPcm));
    Put16(out, static_cast<uint32_t>(channels));
    Put32(out, static_cast<uint32_t>(sampleRate));
    Put32(out, static_cast<uint32_t>(sampleRate) * blockAlign);
    Put16(out, blockAlign);
    Put16(out, static_cast<uint32_t>(BitsOf(format)));
    if (extensible) {
        Put16(out, 22);
        Put16(out, static_cast<uint32_t>(BitsOf(format)));
        Put32(out, 0);   // no speaker assignment
        Put16(out, isFloat ? kTagFloat : kTagPcm);
        out.insert(out.end(), kSubformatTail, kSubformatTail + sizeof kSubformatTail);
    } else if (isFloat) {
        // An empty extension size, the two bytes that make a float 'fmt ' 18 bytes long instead of
        // 16.
        Put16(out, 0);
    }
    if (isFloat) {
        PutId(out, "fact");
        Put32(out, 4);
        Put32(out, asRf64 || !known || frames > kUnknown32 - 1 ? kUnknown32
                                                               : static_cast<uint32_t>(frames));
    }
    PutId(out, "data");
    Put32(out, asRf64 || !known ? kUnknown32 : static_cast<uint32_t>(dataBytes));
    return out;
}

// Applies the same channel and rate limits as ParseFmt, so the reader will not refuse a written
// file on those grounds.
void CheckWritable(int32_t sampleRate, int32_t channels) {
    if (channels < 1 || channels > kMaxChannels)
        throw HostError("cannot write " + std::to_string(channels) + " channels (1 to 8)");
    if (sampleRate < kMinSampleRate || sampleRate > kMaxSampleRate)
        throw HostError("cannot write a sample rate of " + std::to_string(sampleRate) + " Hz");
}

// Interleaved little-endian samples of one block.
void AppendSamples(std::vector<uint8_t>& out, const float* const* channels, int32_t count,
                   int64_t frames, SampleFormat format, Dither* dither, int64_t* clipped) {
    for (int64_t f = 0; f < frames; ++f) {
        for (int32_t c = 0; c < count; ++c) {
            const float v = channels[c][f];
            if (format == SampleFormat::Float32) {
                uint32_t word;
                // Floats keep their exact bits: no dither, no limiting and nothing added to the
                // clip count.
                std::memcpy(&word, &v, sizeof word);
                Put32(out, word);
                continue;
            }
            // The unsigned cast keeps the two's complement bits of a negative code: -2 becomes
            // 0xFFFFFFFE, and Int16 stores its low bytes FE FF.
            const uint32_t code = static_cast<uint32_t>(QuantiseSample(v, format, dither, clipped));
            out.push_back(static_cast<uint8_t>(code));
            out.push_back(static_cast<uint8_t>(code >> 8));
            if (format != SampleFormat::Int16)
                out.push_back(static_cast<uint8_t>(code >> 16));
            if (format == SampleFormat::Int32)
                out.push_back(static_cast<uint8_t>(code >> 24));
        }
    }
}

// Writes a provisional or final header when constructed, then samples block by block. Finish has
// to be called once after the last block, since only it pads, corrects the header and commits.
class WavWriter : public AudioWriter {
public:
    WavWriter(OutputFile& o, int32_t r, int32_t c, const WriterSettings& settings)
        : output(o), rate(r), channels(c), format(settings.format), dithered(settings.dither) {
        CheckWritable(rate, channels);
        const uint64_t align =
            static_cast<uint64_t>(channels) * static_cast<uint64_t>(BitsOf(format) / 8);
        // Below 2 GB expected the header is today's, byte for byte.
        const bool mayGrow = settings.expectedFrames < 0 ||
                             static_cast<uint64_t>(settings.expectedFrames) * align >
                                 (uint64_t(1) << 31);
        layout = settings.type == "rf64" ? WavLayout::Rf64
                 : mayGrow               ? WavLayout::RoomForRf64
                                         : WavLayout::Plain;
        // A seekable output needs no promise, because Finish fills in the sizes. A pipe's header
        // cannot be corrected later, so it states the exact length if the caller knows it.
        announced = output.Seekable() ? -1 : settings.exactFrames;
        // Reserved room is of use only if the header can be rewritten, so a pipe does without it.
        if (!output.Seekable() && layout == WavLayout::RoomForRf64)
            layout = WavLayout::Plain;
        const uint64_t exactBytes = announced < 0 ? 0 : static_cast<uint64_t>(announced) * align;
        // Past 4 GB a stream's sizes say "unknown"; readers read to its end.
        if (announced >= 0 && layout == WavLayout::Plain && exactBytes + 80 > kUnknown32)
            announced = -1;
        // On a seekable output announced is -1, so the sizes written now are the "unknown" marker
        // until Finish replaces them.
        const std::vector<uint8_t> header =
            Header(rate, channels, format, exactBytes, announced >= 0, layout);
        output.Write(header.data(), header.size());
    }

    void Write(const float* const* block, int64_t frames) override {
        bytes.clear();
        AppendSamples(bytes, block, channels, frames, format, dithered ? &dither : nullptr,
                      &clipped);
        output.Write(bytes.data(), bytes.size());
        // Counts sample bytes only, neither header nor pad; Finish derives the final sizes from
        // it.
        dataBytes += bytes.size();
    }

    void Finish() override {
        // Chunks must end on an even offset: three mono 24-bit frames make 9 bytes and get one
        // more. dataBytes stays 9, as Header adds the pad to the RIFF size itself.
        if (dataBytes & 1) {
            const uint8_t pad = 0;
            output.Write(&pad, 1);
        }
        // The announced length has already gone down the pipe, so a different count makes the
        // stream wrong and it fails before Commit.
        if (announced >= 0 &&
            dataBytes != static_cast<uint64_t>(announced) *
                             static_cast<uint64_t>(channels * (BitsOf(format) / 8)))
            throw HostError(
                output.Name() + ": the stream's header announced " + std::to_string(announced) +
                " frames, " +
                std::to_string(dataBytes / static_cast<uint64_t>(channels * (BitsOf(format) / 8))) +
                " came");
        // The same layout gives a header of the same length, so it covers the first one exactly.
        // If the data outgrew 32-bit sizes, RoomForRf64 turns into RF64 here, while Plain makes
        // Header throw. This comes after the pad because the seek leaves the end of the file.
        if (output.Seekable()) {
            const std::vector<uint8_t> header =
                Header(rate, channels, format, dataBytes, true, layout);
            output.Seek(0);
            output.Write(header.data(), header.size());
        }
        output.Commit();
    }

private:
    OutputFile& output;
    int32_t rate;
    int32_t channels;
    SampleFormat format;
    bool dithered;
    Dither dither;
    WavLayout layout = WavLayout::Plain;
    // Frames promised in a pipe's header, or -1 where no promise was made.
    int64_t announced = -1;
    uint64_t dataBytes = 0;
    std::vector<uint8_t> bytes;
};

}   // namespace

// The size test comes first, so fewer than 12 bytes are never looked at. Only the signature is
// checked; a match may still fail in the reader.
bool LooksLikeWav(const uint8_t* bytes, size_t size) {
    return size >= 12 &&
           (std::memcmp(bytes, "RIFF", 4) == 0 || std::memcmp(bytes, "RF64", 4) == 0) &&
           std::memcmp(bytes + 8, "WAVE", 4) == 0;
}

std::unique_ptr<ByteInput> FileInput(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        throw HostError(path + ": cannot open (" + std::strerror(errno) + ")");
    int64_t size = -1;
#ifdef _WIN32
    // The size is measured by seeking to the end and back. If the path cannot seek, size stays -1
    // and the reader treats the input like a stream.
    if (_fseeki64(file, 0, SEEK_END) == 0) {
        size = _ftelli64(file);
        _fseeki64(file, 0, SEEK_SET);
    }
#else
    if (fseeko(file, 0, SEEK_END) == 0) {
        size = ftello(file);
        fseeko(file, 0, SEEK_SET);
    }
#endif
    // Drops any error or end-of-file state that measuring left behind, so that reading starts
    // afresh.
    std::clearerr(file);
    return std::make_unique<FileByteInput>(file, size);
}

// The returned input keeps a reference, so the stream must outlive it and any reader built on it.
std::unique_ptr<ByteInput> StreamInput(std::istream& stream) {
    return std::make_unique<StreamByteInput>(stream);
}

std::unique_ptr<AudioReader> OpenWavReader(std::unique_ptr<ByteInput> input,
                                           const std::string& what) {
    return std::make_unique<WavReader>(std::move(input), what);
}

std::vector<uint8_t> WavHeader(int32_t sampleRate, int32_t channels, SampleFormat format,
                               uint64_t dataBytes, bool known, bool roomForRf64) {
    return Header(sampleRate, channels, format, dataBytes, known,
                  roomForRf64 ? WavLayout::RoomForRf64 : WavLayout::Plain);
}

std::unique_ptr<AudioWriter> OpenWavWriter(OutputFile& output, int32_t sampleRate, int32_t channels,
                                           const WriterSettings& settings) {
    return std::make_unique<WavWriter>(output, sampleRate, channels, settings);
}

// Reads until the reader returns 0 frames and sorts the interleaved samples into one vector per
// channel.
WavContents ReadWhole(AudioReader& reader, const std::string& what) {
    const StreamFormat& f = reader.Format();
    WavContents contents;
    contents.format = f.format;
    contents.extensible = f.extensible;
    contents.audio.sampleRate = f.sampleRate;
    // Refuses a declared length over the limit before allocating for it. The limit counts samples
    // over all channels: 134217728 in total is 67108864 stereo frames.
    if (f.frames >= 0 && f.frames * f.channels > kMaxSamples)
        throw HostError(what + ": too long: " + std::to_string(f.frames) + " frames (at most " +
                        std::to_string(kMaxSamples / f.channels) + ")");
    try {
        // Grown as frames come: a stream's declared length has not been seen yet.
        contents.audio.channels.assign(static_cast<size_t>(f.channels), std::vector<float>());
        // Reserves at most 1048576 frames a channel, so a header's claim alone cannot take much
        // memory. An unknown length of -1 reserves nothing.
        for (auto& channel : contents.audio.channels)
            channel.reserve(
                static_cast<size_t>(std::min<int64_t>(std::max<int64_t>(f.frames, 0), 1 << 20)));
        std::vector<float> block(static_cast<size_t>(4096 * f.channels));
        int64_t at = 0;
        while (true) {
            const int64_t n = reader.Read(block.data(), 4096);
            if (n == 0)
                break;
            // Repeats the limit on what really arrives, since a stream without a declared length
            // passed the first check.
            if ((at + n) * f.channels > kMaxSamples)
                throw HostError(what + ": too long: more than " +
                                std::to_string(kMaxSamples / f.channels) + " frames");
            for (int32_t c = 0; c < f.channels; ++c) {
                std::vector<float>& channel = contents.audio.channels[static_cast<size_t>(c)];
                if (static_cast<int64_t>(channel.size()) < at + n)
                    channel.resize(static_cast<size_t>(at + n));
                for (int64_t i = 0; i < n; ++i)
                    channel[static_cast<size_t>(at + i)] =
                        block[static_cast<size_t>(i * f.channels + c)];
            }
            at += n;
        }
    } catch (const std::bad_alloc&) {
        throw HostError(what + ": not enough memory for " + std::to_string(f.frames) + " frames");
    }
    return contents;
}

// A null pointer counts as empty input and ends in the reader's "not a WAV file" error; none
// merely gives MemoryInput a valid address. The samples are copied out, so bytes is needed only
// during the call.
WavContents DecodeWav(const uint8_t* bytes, size_t size, const std::string& what) {
    if (bytes == nullptr)
        size = 0;
    static const uint8_t none = 0;
    WavReader reader(std::make_unique<MemoryInput>(bytes ? bytes : &none, size), what);
    return ReadWhole(reader, what);
}

WavContents ReadWavFile(const std::string& path) {
    std::unique_ptr<ByteInput> input = FileInput(path);
    // A size of -1 passes this test; such input is limited by kMaxSamples in ReadWhole.
    if (input->Size() > kMaxWavBytes)
        throw HostError(path + ": larger than " + std::to_string(kMaxWavBytes >> 20) + " MiB");
    WavReader reader(std::move(input), path);
    return ReadWhole(reader, path);
}

// Builds the complete file in memory, without dither. Sizes are known from the start, so the
// header is final at once, and data too large for plain WAV makes Header throw.
std::vector<uint8_t> EncodeWav(const AudioData& audio, SampleFormat format, int64_t* clipped) {
    int64_t clipCount = 0;
    const int32_t channels = audio.ChannelCount();
    CheckWritable(audio.sampleRate, channels);
    const int64_t frames = audio.Frames();
    // AppendSamples reads the same number of frames from each channel, so a shorter one would be
    // read past its end.
    for (const auto& channel : audio.channels)
        if (static_cast<int64_t>(channel.size()) != frames)
            throw HostError("cannot write channels of different lengths");
    const uint64_t dataSize =
        static_cast<uint64_t>(frames) * static_cast<uint64_t>(channels * (BitsOf(format) / 8));
    std::vector<uint8_t> out =
        Header(audio.sampleRate, channels, format, dataSize, true, WavLayout::Plain);
    // Room for the samples and a possible pad byte, so that appending does not reallocate.
    out.reserve(out.size() + static_cast<size_t>(dataSize) + 1);
    std::vector<const float*> pointers;
    for (const auto& channel : audio.channels)
        pointers.push_back(channel.data());
    AppendSamples(out, pointers.data(), channels, frames, format, nullptr, &clipCount);
    if (dataSize & 1)
        out.push_back(0);
    if (clipped)
        *clipped = clipCount;
    return out;
}

// Encoding is finished before the first byte goes out, so a failure there writes nothing and does
// not reach Commit.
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
    OutputFile output(path, nullptr);
    WriteWav(output, audio, format, clipped);
}
