// fxhost demo: the module's main job in one command.
#include "tools/host/commands/Commands.h"

#include "tools/host/commands/EditorCommand.h"
#include "tools/host/engine/EngineSession.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/audio/Levels.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/audio/Signals.h"
#include "tools/host/audio/WavFile.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kDemoRate = 44100;

std::string FileSafe(const std::string& name) {
    std::string file;
    for (char c : name)
        file += (c == ' ' || c == '/' || c == '\\' || c == ':') ? '-' : c;
    return file;
}

// The effects whose point is to make stereo out of mono get the mono program.
bool TakesMono(const std::string& effect) {
    return effect == "AutoPanner" || effect == "StereoExpander";
}

std::vector<float> MonoMix(const AudioData& audio, int64_t frames) {
    std::vector<float> mix(static_cast<size_t>(frames), 0.0f);
    const float share = 1.0f / static_cast<float>(std::max(1, audio.ChannelCount()));
    for (const auto& channel : audio.channels)
        for (size_t i = 0; i < channel.size() && i < mix.size(); ++i)
            mix[i] += share * channel[i];
    return mix;
}

// Dry on channel 1 (drawn on top), wet on channel 2, then sox draws both.
bool Spectrogram(const AudioData& dry, const AudioData& wet, const std::string& effect,
                 const std::string& directory, const std::string& file, std::string* why) {
    AudioData pair;
    pair.sampleRate = wet.sampleRate;
    const int64_t frames = std::max(dry.Frames(), wet.Frames());
    pair.channels.push_back(MonoMix(dry, frames));
    pair.channels.push_back(MonoMix(wet, frames));
    const std::string scratch = platform::JoinPath(directory, "." + file + "-dry-wet.wav");
    WriteWavFile(scratch, pair, SampleFormat::Float32, nullptr);
    const std::string png = platform::JoinPath(directory, file + ".png");
    const int status = platform::RunProgram(
        // The title is never a bare effect name: sox would read "Echo" as its own effect.
        {"sox", scratch, "-n", "spectrogram", "-t", effect + ": dry (top), wet (bottom)", "-c",
         "fxhost demo", "-o", png},
        why);
    platform::RemoveFile(scratch);
    if (status != 0 && why->empty())
        *why = "sox exited with status " + std::to_string(status);
    return status == 0;
}

std::string Column(std::string text, size_t width) {
    if (text.size() < width)
        text.append(width - text.size(), ' ');
    return text + " ";
}

}   // namespace

int RunDemo(ModuleLoader& module, const std::string& directory, std::ostream& out,
            std::ostream& err) {
    std::string directoryWhy;
    if (!platform::MakeDirectories(directory, &directoryWhy))
        throw HostError(directory + ": cannot create the directory (" + directoryWhy + ")");
    const AudioData mono = DemoProgram(kDemoRate, 1);
    const AudioData stereo = DemoProgram(kDemoRate, 2);
    WriteWavFile(platform::JoinPath(directory, "dry-mono.wav"), mono, SampleFormat::Float32,
                 nullptr);
    WriteWavFile(platform::JoinPath(directory, "dry-stereo.wav"), stereo, SampleFormat::Float32,
                 nullptr);

    char length[32];
    std::snprintf(length, sizeof length, "%.3f s", static_cast<double>(mono.Frames()) / kDemoRate);
    out << "demo: " << length << " at " << kDemoRate
        << " Hz of plucked notes, clicks and a sweep (dry-mono.wav, dry-stereo.wav) in "
        << directory << "\n\n";
    out << Column("effect", 15) << Column("in -> out", 10) << Column("peak dBFS", 10)
        << Column("RMS dBFS", 9) << Column("tail", 18) << "file\n";

    bool spectrograms = true;
    std::string skipped;
    int failures = 0;
    std::string firstFailure;
    int made = 0;
    for (const PlugInRow& row : module.Rows()) {
        const bool useMono = TakesMono(row.name);
        const AudioData& dry = useMono ? mono : stereo;
        const std::string file = FileSafe(row.name);
        SessionOptions options;
        options.collectTail = true;
        SessionResult result;
        try {
            result = RunEffect(EffectFactories{row.name, row.engineFactory, row.parameterFactory},
                               dry, options);
        } catch (const HostError& e) {
            const std::string why = e.what();
            if (why.find("has no engine") != std::string::npos) {
                out << Column(row.name, 15) << "no engine in this module build\n";
            } else {
                out << Column(row.name, 15) << "failed: " << why << "\n";
                if (failures++ == 0)
                    firstFailure = row.name + ": " + why;
            }
            continue;
        }
        WriteWavFile(platform::JoinPath(directory, file + ".wav"), result.output,
                     SampleFormat::Float32, nullptr);
        char tail[48];
        std::snprintf(tail, sizeof tail, "%.3f s (%lld)",
                      static_cast<double>(result.tailFrames) / result.output.sampleRate,
                      static_cast<long long>(result.tailFrames));
        out << Column(row.name, 15)
            << Column(std::to_string(result.inChannels) + " -> " +
                          std::to_string(result.outChannels),
                      10)
            << Column(DbText(PeakDbfs(result.output)), 10)
            << Column(DbText(RmsDbfs(result.output)), 9) << Column(tail, 18) << file << ".wav\n";
        if (spectrograms) {
            std::string why;
            if (Spectrogram(dry, result.output, row.name, directory, file, &why)) {
                ++made;
            } else {
                spectrograms = false;
                skipped = why;
            }
        }
    }
    // One editor screenshot per effect, where this build has editors.
    int editorShots = 0;
    std::string noEditor;
    std::string noEditorWhy;
    for (const PlugInRow& row : module.Rows()) {
        std::string reason;
        if (WriteEditorScreenshot(module, row,
                                  platform::JoinPath(directory, FileSafe(row.name) + "-editor.png"),
                                  &reason))
            ++editorShots;
        else if (noEditor.empty()) {
            noEditor = row.name;
            noEditorWhy = reason;
        }
    }
    out << "\n";
    if (editorShots > 0)
        out << "editor screenshots: " << directory << "/<effect>-editor.png (" << editorShots
            << ")\n";
    if (editorShots == 0 && !noEditor.empty())
        out << "no editor screenshots: " << noEditorWhy << "\n";
    else if (!noEditor.empty())
        out << "no editor screenshot of " << noEditor << " (and maybe others): " << noEditorWhy
            << "\n";
    if (made > 0 && spectrograms)
        out << "spectrograms (dry top, wet bottom): " << directory << "/<effect>.png\n";
    else if (!spectrograms)
        out << "spectrograms skipped: " << skipped << "\n";
    if (failures > 0) {
        err << "fxhost: demo: " << failures << " effect(s) failed, first " << firstFailure << "\n";
        return 1;
    }
    return 0;
}
