// The containers other than WAV and RF64, through libsndfile: AIFF, FLAC,
// Ogg Vorbis and W64. Integer samples go through the library as 32-bit
// integers both ways, quantised by QuantiseSample, so every container holds
// the codes the project's WAV writer would write.
#include "tools/host/audio/AudioStream.h"
#include "tools/host/engine/HostKit.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>

// Apart from wav and rf64, each name here has a branch in LibraryWriter's constructor. A name
// added without one would fall through to libsndfile's WAV format there.
std::vector<std::string> WritableTypes() { return {"wav", "rf64", "w64", "aiff", "flac", "ogg"}; }

namespace {

// Closes the handle but drops the result of sf_close, so a writer that must know whether the last
// bytes were written has to close in Finish instead.
struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// The constructor opens the file and fills the format, then Read delivers interleaved floats.
// Integer files are read as integers and scaled here, other encodings as floats by the library.
class LibraryReader : public AudioReader {
public:
    LibraryReader(const std::string& p) : path(p) {
        SF_INFO info;
        // libsndfile wants the format field to be zero when it opens a file for reading, so the
        // structure is cleared first.
        std::memset(&info, 0, sizeof info);
        file.reset(sf_open(path.c_str(), SFM_READ, &info));
        // No handle exists after a failed open, so sf_strerror takes nullptr to report the open's
        // own error.
        if (!file)
            throw HostError(path + ": not a sound file fxhost reads (" + sf_strerror(nullptr) +
                            "; WAV, RF64, W64, AIFF, FLAC and Ogg Vorbis are)");
        if (info.channels < 1 || info.channels > 8)
            throw HostError(path + ": " + std::to_string(info.channels) +
                            " channels (1 to 8 supported)");
        if (info.samplerate < 1000 || info.samplerate > 768000)
            throw HostError(path + ": absurd sample rate " + std::to_string(info.samplerate) +
                            " Hz");
        format.sampleRate = info.samplerate;
        format.channels = info.channels;
        format.frames = info.frames;
        const int major = info.format & SF_FORMAT_TYPEMASK;
        format.container = major == SF_FORMAT_AIFF   ? "AIFF"
                           : major == SF_FORMAT_FLAC ? "FLAC"
                           : major == SF_FORMAT_OGG  ? "Ogg"
                           : major == SF_FORMAT_W64  ? "W64"
                                                     : "sound file";
        // 8-bit files are reported as Int16, which can hold each of their codes. Whatever is not
        // listed, Vorbis and float among it, leaves integers false and is read as float.
        switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_PCM_16:
            format.format = SampleFormat::Int16;
            integers = true;
            break;
        case SF_FORMAT_PCM_24:
            format.format = SampleFormat::Int24;
            integers = true;
            break;
        case SF_FORMAT_PCM_32:
            format.format = SampleFormat::Int32;
            integers = true;
            break;
        default: format.format = SampleFormat::Float32; break;
        }
    }

    int64_t Read(float* samples, int64_t frames) override {
        const size_t count = static_cast<size_t>(frames * format.channels);
        sf_count_t got;
        if (integers) {
            // The library returns integers scaled to the full 32 bits whatever the file's width. A
            // 16-bit code of 1 arrives as 65536, and 65536 / 2147483648 is 1/32768, so one divisor
            // serves all widths.
            codes.resize(count);
            got = sf_readf_int(file.get(), codes.data(), frames);
            // Exactly the own codec's scaling: code / 2^(bits-1).
            for (size_t i = 0; i < static_cast<size_t>(got * format.channels); ++i)
                samples[i] = static_cast<float>(static_cast<double>(codes[i]) / 2147483648.0);
        } else {
            got = sf_readf_float(file.get(), samples, frames);
        }
        // A short count alone means the end of the file, so only the error state tells a failed
        // read from a normal end.
        if (sf_error(file.get()) != SF_ERR_NO_ERROR)
            throw HostError(path + ": " + sf_strerror(file.get()));
        for (size_t i = 0; i < static_cast<size_t>(got * format.channels); ++i)
            if (!std::isfinite(samples[i]))
                throw HostError(path + ": a sample is not a finite number");
        return got;
    }

private:
    std::string path;
    SndfilePtr file;
    bool integers = false;
    // Scratch for integer reads, kept between calls so that equal block sizes do not allocate
    // again.
    std::vector<int> codes;
};

// libsndfile writes through the OutputFile, so the temporary-then-rename and
// the interrupt handling stay as for WAV.
sf_count_t Length(void* data) {
    return static_cast<sf_count_t>(static_cast<OutputFile*>(data)->Length());
}
// Turns the three seek origins into an absolute position: offset -10 from the end of 100 bytes
// seeks to 90 and returns 90. HostError is caught because a C++ exception must not travel through
// the C library's frames; -1 reports the failure instead.
sf_count_t SeekTo(sf_count_t offset, int whence, void* data) {
    auto* out = static_cast<OutputFile*>(data);
    const sf_count_t base = whence == SEEK_CUR   ? static_cast<sf_count_t>(out->Position())
                            : whence == SEEK_END ? static_cast<sf_count_t>(out->Length())
                                                 : 0;
    try {
        out->Seek(static_cast<uint64_t>(base + offset));
    } catch (const HostError&) {
        return -1;
    }
    return base + offset;
}
// The handle is opened for writing only, so a request to read gets zero bytes.
sf_count_t ReadNothing(void*, sf_count_t, void*) { return 0; }
// A count of 0 reports the failure to the library, since the HostError itself may not pass through
// it.
sf_count_t WriteTo(const void* bytes, sf_count_t count, void* data) {
    try {
        static_cast<OutputFile*>(data)->Write(bytes, static_cast<size_t>(count));
    } catch (const HostError&) {
        return 0;
    }
    return count;
}
sf_count_t Tell(void* data) {
    return static_cast<sf_count_t>(static_cast<OutputFile*>(data)->Position());
}

// Encodes through libsndfile into an OutputFile that the caller owns and must keep alive as long
// as the writer. Write may run many times; Finish closes the handle and then commits.
class LibraryWriter : public AudioWriter {
public:
    LibraryWriter(OutputFile& o, int32_t rate, int32_t channels, const WriterSettings& settings)
        : output(o), count(channels), format(settings.format), dithered(settings.dither) {
        // The callbacks promise the library a working seek, which a pipe cannot give, so the
        // writer refuses before anything is written.
        if (!output.Seekable())
            throw HostError(output.Name() + ": " + settings.type +
                            " is written to files only; a pipe or device gets WAV (--type wav)");
        int major = SF_FORMAT_WAV;
        if (settings.type == "w64")
            major = SF_FORMAT_W64;
        else if (settings.type == "aiff")
            major = SF_FORMAT_AIFF;
        else if (settings.type == "flac")
            major = SF_FORMAT_FLAC;
        else if (settings.type == "ogg")
            major = SF_FORMAT_OGG;
        int sub = format == SampleFormat::Int16   ? SF_FORMAT_PCM_16
                  : format == SampleFormat::Int24 ? SF_FORMAT_PCM_24
                  : format == SampleFormat::Int32 ? SF_FORMAT_PCM_32
                                                  : SF_FORMAT_FLOAT;
        // Vorbis takes floats, so the requested sample format is replaced. Write then goes down
        // the float path, where neither dither nor quantising applies.
        if (major == SF_FORMAT_OGG) {
            sub = SF_FORMAT_VORBIS;
            format = SampleFormat::Float32;
        }
        SF_INFO info;
        std::memset(&info, 0, sizeof info);
        info.samplerate = rate;
        info.channels = channels;
        info.format = major | sub;
        // Asked before the open so that the message can name the channels, format and rate that do
        // not fit together.
        if (!sf_format_check(&info))
            throw HostError(output.Name() + ": " + settings.type + " cannot hold " +
                            std::to_string(channels) + " channels of " + SampleFormatName(format) +
                            " at " + std::to_string(rate) + " Hz");
        io.get_filelen = Length;
        io.seek = SeekTo;
        io.read = ReadNothing;
        io.write = WriteTo;
        io.tell = Tell;
        // The last argument comes back as the data pointer of each callback, which casts it to
        // OutputFile.
        file.reset(sf_open_virtual(&io, SFM_WRITE, &info, &output));
        if (!file)
            throw HostError(output.Name() + ": cannot write " + settings.type + " (" +
                            sf_strerror(nullptr) + ")");
        // No PEAK chunk: the bytes depend on the samples only.
        sf_command(file.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
    }

    void Write(const float* const* channels, int64_t frames) override {
        const size_t n = static_cast<size_t>(frames * count);
        sf_count_t put;
        if (format == SampleFormat::Float32) {
            // The caller's blocks hold one array per channel; the library wants them interleaved,
            // so channel c of frame f goes to f * count + c.
            floats.resize(n);
            for (int64_t f = 0; f < frames; ++f)
                for (int32_t c = 0; c < count; ++c)
                    floats[static_cast<size_t>(f * count + c)] = channels[c][f];
            put = sf_writef_float(file.get(), floats.data(), frames);
        } else {
            // The library expects codes in the top bits of a 32-bit integer. For Int16 the shift
            // is 16, so code 1 becomes 65536. The shift is done on an unsigned value because
            // shifting a negative signed one is not defined before C++20.
            const int shift = 32 - BitsOf(format);
            codes.resize(n);
            for (int64_t f = 0; f < frames; ++f)
                for (int32_t c = 0; c < count; ++c) {
                    const int64_t code = QuantiseSample(channels[c][f], format,
                                                        dithered ? &dither : nullptr, &clipped);
                    codes[static_cast<size_t>(f * count + c)] =
                        static_cast<int>(static_cast<uint32_t>(code) << shift);
                }
            put = sf_writef_int(file.get(), codes.data(), frames);
        }
        if (put != frames)
            throw HostError(output.Name() + ": write failed (" + sf_strerror(file.get()) + ")");
    }

    void Finish() override {
        // release() gives up the handle so that the deleter does not close it a second time. The
        // close can still write buffered samples and header fields through the callbacks, so it
        // has to come before Commit; if it fails, Commit is not reached.
        if (sf_close(file.release()) != 0)
            throw HostError(output.Name() + ": write failed");
        output.Commit();
    }

private:
    OutputFile& output;
    int32_t count;
    SampleFormat format;
    bool dithered;
    Dither dither;
    SF_VIRTUAL_IO io{};
    // Declared after io, and so destroyed before it: a close from the destructor still finds the
    // callback table in place.
    SndfilePtr file;
    std::vector<float> floats;
    std::vector<int> codes;
};

}   // namespace

std::unique_ptr<AudioReader> OpenLibraryReader(const std::string& path) {
    return std::make_unique<LibraryReader>(path);
}

std::unique_ptr<AudioWriter> OpenLibraryWriter(OutputFile& output, int32_t sampleRate,
                                               int32_t channels, const WriterSettings& settings) {
    return std::make_unique<LibraryWriter>(output, sampleRate, channels, settings);
}
