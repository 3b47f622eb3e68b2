/*
 * Chooses how a run's audio is read and written, and turns float samples into integer codes. A
 * named input is routed by its first 12 bytes: WAV-like or very short ones go to OpenWavReader,
 * the rest to OpenLibraryReader. An output is routed by the type word in its settings, which
 * TypeOfName can derive from a file extension. QuantiseSample draws from a Dither whose state
 * moves on with each draw, so the order in which samples are quantised decides the bytes that come
 * out.
 */
#include "tools/host/audio/AudioStream.h"

#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/audio/WavFile.h"

#include <cmath>
#include <cstdio>

bool ParseSampleFormat(const std::string& text, SampleFormat* format) {
    if (text == "s16")
        *format = SampleFormat::Int16;
    else if (text == "s24")
        *format = SampleFormat::Int24;
    else if (text == "s32")
        *format = SampleFormat::Int32;
    else if (text == "f32")
        *format = SampleFormat::Float32;
    else
        return false;
    return true;
}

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

// A state of 0 would stay 0 under shifts and xors, so the seed must be non-zero; from a non-zero
// state these steps cannot reach 0. The product is output only and is not fed back into the state.
uint64_t Dither::Step() {
    // xorshift64*: fast, and the same sequence on every build.
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
}

double Dither::Next() {
    // The top 53 bits times 2^-53 give a uniform value in [0, 1) that a double holds exactly, so a
    // - b stays strictly between -1 and 1. Separate statements fix which draw is a and which is b.
    const double a = static_cast<double>(Step() >> 11) * (1.0 / 9007199254740992.0);
    const double b = static_cast<double>(Step() >> 11) * (1.0 / 9007199254740992.0);
    return a - b;
}

int64_t QuantiseSample(float v, SampleFormat format, Dither* dither, int64_t* clipped) {
    const double scale = format == SampleFormat::Int16   ? 32768.0
                         : format == SampleFormat::Int24 ? 8388608.0
                                                         : 2147483648.0;
    // Returns before any dither is drawn, so a non-finite sample does not advance the generator.
    if (!std::isfinite(v)) {
        ++*clipped;
        return 0;
    }
    double x = static_cast<double>(v) * scale;
    if (dither != nullptr)
        x += dither->Next();
    const double top = scale - 1.0;
    // For Int16, 1.0 gives 32768, one above the top code, and becomes 32767 without being counted,
    // since v itself is in range; 1.5 is cut to the same code and counted.
    if (x > top || x < -scale) {
        if (v > 1.0f || v < -1.0f)
            ++*clipped;
        x = x > top ? top : -scale;
    }
    return static_cast<int64_t>(std::llround(x));
}

bool IsOwnWavType(const std::string& type) { return type == "wav" || type == "rf64"; }

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::string TypeList() {
    std::string list;
    for (const std::string& t : WritableTypes())
        list += (list.empty() ? "" : ", ") + t;
    return list;
}

}   // namespace

std::string TypeOfName(const std::string& name) {
    const size_t slash = name.find_last_of("/\\");
    const size_t dot = name.find_last_of('.');
    // No extension: no dot at all, a dot in a folder name ("a.b/out"), a dot at the end ("out.")
    // or one that starts the file name ("dir/.wav").
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot + 1 == name.size() || dot == (slash == std::string::npos ? 0 : slash + 1))
        return "";
    const std::string ext = Lower(name.substr(dot + 1));
    std::string type = ext;
    if (ext == "wave")
        type = "wav";
    else if (ext == "aif" || ext == "aifc")
        type = "aiff";
    else if (ext == "oga")
        type = "ogg";
    for (const std::string& t : WritableTypes())
        if (t == type)
            return type;
    // Reached only when WritableTypes lacks the type, so these known containers get a message of
    // their own.
    if (type == "w64" || type == "aiff" || type == "flac" || type == "ogg")
        throw UsageError(name + ": this build writes " + TypeList() + " only; ." + ext +
                         " files need the native fxhost (libsndfile)");
    throw UsageError(name + ": fxhost cannot write ." + ext + " files; it writes " + TypeList() +
                     " (by the extension, or --type)");
}

std::vector<SampleFormat> FormatsOfType(const std::string& type) {
    if (type == "flac")
        return {SampleFormat::Int24, SampleFormat::Int16};
    if (type == "ogg")
        return {SampleFormat::Float32};
    return {SampleFormat::Float32, SampleFormat::Int16, SampleFormat::Int24, SampleFormat::Int32};
}

std::unique_ptr<AudioReader> OpenAudioReader(const std::string& name, std::istream* standardInput) {
    if (name == "-" && standardInput != nullptr) {
        platform::UseBinaryStandardInput();
        return OpenWavReader(StreamInput(*standardInput), "standard input");
    }
    platform::FileTarget target;
    std::string why;
    if (platform::FindTarget(name, &target, &why) && target.kind == platform::FileKind::Directory)
        throw HostError(name + ": is a folder; name a file to read");
    std::unique_ptr<ByteInput> input = FileInput(name);
    // A FIFO cannot be peeked at without losing what is read: it carries WAV.
    if (input->Size() < 0)
        return OpenWavReader(std::move(input), name);
    uint8_t head[12] = {};
    // A short peek: the own codec takes WAV and RF64, the library the rest.
    std::FILE* peek = std::fopen(name.c_str(), "rb");
    size_t got = 0;
    if (peek != nullptr) {
        got = std::fread(head, 1, sizeof head, peek);
        std::fclose(peek);
    }
    // The length test comes before the "RIFX" one, so those four bytes were really read. A failed
    // peek leaves got at 0 and also ends here, with `input` unmoved because the peek had its own
    // handle.
    if (LooksLikeWav(head, got) || got < sizeof head ||
        std::string(reinterpret_cast<const char*>(head), 4) == "RIFX")
        return OpenWavReader(std::move(input), name);
    // Releases this input first, as the library reader is given only the path.
    input.reset();
    return OpenLibraryReader(name);
}

std::unique_ptr<AudioWriter> OpenAudioWriter(OutputFile& output, int32_t sampleRate,
                                             int32_t channels, const WriterSettings& settings) {
    if (IsOwnWavType(settings.type))
        return OpenWavWriter(output, sampleRate, channels, settings);
    return OpenLibraryWriter(output, sampleRate, channels, settings);
}
