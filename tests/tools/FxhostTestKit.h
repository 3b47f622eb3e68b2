// The in-process fxhost of the tool tests: runs a command line against the
// built module and keeps its exit code and both streams, with the small files
// the tests feed it.
#pragma once

#include "tools/host/commands/Commands.h"
#include "tools/host/engine/EngineSession.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/audio/WavFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fxhost_test {

inline const std::string kDir = "tool_test_files";

inline std::string File(const std::string& name) { return platform::JoinPath(kDir, name); }

struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

// `input` is what the run finds on standard input.
inline Outcome Fxhost(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--module", FXHOST_MODULE_FILE});
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.code = RunFxhost(args, in, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline bool Exists(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// Whether this module build has an engine for the effect: asks its factory.
inline bool HasEngine(const std::string& effect) {
    static std::map<std::string, bool> known;
    const auto found = known.find(effect);
    if (found != known.end())
        return found->second;
    auto module = ModuleLoader::Open(FXHOST_MODULE_FILE);
    const PlugInRow& row = module->FindEffect(effect);
    HostAnswers host;
    host.modeAnswer = VC_HOST_MODE_2;
    EngineInterface* engine = row.engineFactory(&hostkit::AnswerHostRequest, &host, nullptr);
    if (engine != nullptr)
        engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
    return known[effect] = engine != nullptr;
}

#define REQUIRE_ENGINE(effect)                                                                     \
    do {                                                                                           \
        if (!HasEngine(effect))                                                                    \
            GTEST_SKIP() << (effect) << " has no engine in this module build yet";                 \
    } while (0)

// Impulses of 1.0 at frame 0 on every channel.
inline std::string ImpulseFile(const std::string& name, int32_t channels, int64_t frames) {
    platform::MakeDirectories(kDir);
    AudioData audio = AudioData::Silence(44100, channels, frames);
    for (auto& channel : audio.channels)
        channel[0] = 1.0f;
    WriteWavFile(File(name), audio, SampleFormat::Float32, nullptr);
    return File(name);
}

inline AudioData ReadBack(const std::string& path) { return ReadWavFile(path).audio; }

inline std::string Slurp(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
    platform::MakeDirectories(kDir);
    std::ofstream(path, std::ios::binary) << text;
}

}   // namespace fxhost_test
