// What fxhost tells a user about the effects: help EFFECT, params with the
// texts, --version, and the --set keys and words that say which parameter
// and which value is meant.
#include "tests/tools/FxhostTestKit.h"
#include "tools/host/engine/HostKit.h"
#include "tools/texts/EffectTexts.h"

#include <gtest/gtest.h>

namespace {

using namespace fxhost_test;

std::vector<std::pair<std::string, std::vector<ParameterDescription>>> EffectsAndParameters() {
    std::vector<std::pair<std::string, std::vector<ParameterDescription>>> all;
    auto module = ModuleLoader::Open(FXHOST_MODULE_FILE);
    for (const PlugInRow& row : module->Rows()) {
        OwnedSet set(row.parameterFactory());
        all.emplace_back(row.name, DescribeParameters(set.Get(), 44100));
    }
    return all;
}

// The first words of a text, which the help prints on its first line.
std::string Opening(const char* text) { return std::string(text).substr(0, 30); }

TEST(FxhostHelp, EveryEffectShowsItsFlowAndWhatEachParameterDoes) {
    for (const auto& [effect, parameters] : EffectsAndParameters()) {
        const Outcome help = Fxhost({"help", effect});
        ASSERT_EQ(help.code, 0) << effect << ": " << help.err;
        const EffectHelp* texts = FindEffectHelp(effect);
        ASSERT_NE(texts, nullptr) << effect;
        EXPECT_EQ(help.out.rfind(effect + ": " + Opening(texts->summary), 0), 0u) << help.out;
        EXPECT_NE(help.out.find("\nsignal flow:\n  " + Opening(texts->signalFlow)),
                  std::string::npos)
            << help.out;
        const Outcome params = Fxhost({"params", effect});
        ASSERT_EQ(params.code, 0) << params.err;
        for (const ParameterDescription& p : parameters) {
            const std::string text = Opening(FindParameterHelp(effect, p.shortId));
            EXPECT_NE(help.out.find("  " + p.shortId + " (" + TrimSpaces(p.name) + "): "),
                      std::string::npos)
                << effect << " " << p.shortId << "\n"
                << help.out;
            EXPECT_NE(help.out.find("\n      " + text), std::string::npos)
                << effect << " " << p.shortId;
            EXPECT_NE(params.out.find("  " + p.shortId), std::string::npos) << params.out;
            EXPECT_NE(params.out.find(text.substr(0, 20)), std::string::npos)
                << effect << " " << p.shortId;
        }
    }
    const Outcome panner = Fxhost({"help", "autopanner"});
    EXPECT_NE(panner.out.find("  type (Waveform): sine, pulse or triangle, default sine\n"),
              std::string::npos)
        << panner.out;
    const Outcome json = Fxhost({"params", "Reverb", "--json"});
    EXPECT_NE(json.out.find("\"help\": \"how long the reverb rings"), std::string::npos)
        << json.out;
}

TEST(FxhostHelp, UnknownTopicsAndVersion) {
    const Outcome unknown = Fxhost({"help", "Flanger"});
    EXPECT_EQ(unknown.code, 2);
    EXPECT_NE(unknown.err.find("no command or effect 'Flanger'"), std::string::npos) << unknown.err;
    const Outcome version = Fxhost({"--version"});
    ASSERT_EQ(version.code, 0) << version.err;
    EXPECT_EQ(version.out.rfind("fxhost, ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find(" build ("), std::string::npos) << version.out;
    EXPECT_NE(version.out.find(": version 0x2300, creator Corvandelworks, 7 effects\n"),
              std::string::npos)
        << version.out;
}

// What --set stores for keys that say which parameter is meant, and for the
// waveform's words (the triangle's 1 lies beyond the range the module gives).
TEST(FxhostSet, IdAndNamePrefixesAndChoiceWords) {
    struct Form {
        const char* effect;
        const char* set;
        const char* stored;
    };
    const Form forms[] = {
        {"Reverb", "id:width=10", "{\"id\": \"width\", \"name\": \"Size\", \"value\": 10}"},
        {"Reverb", "name:Width=0.5", "{\"id\": \"spread\", \"name\": \"Width\", \"value\": 0.5}"},
        {"Reverb", "spread=0.25", "{\"id\": \"spread\", \"name\": \"Width\", \"value\": 0.25}"},
        {"Reverb", "Size=20", "{\"id\": \"width\", \"name\": \"Size\", \"value\": 20}"},
        {"AutoPanner", "width=50", "{\"id\": \"width\", \"name\": \" Width  \", \"value\": 0.5}"},
        {"Chorus", "Width=50", "{\"id\": \"wdth\", \"name\": \"Width\", \"value\": 0.5}"},
        {"AutoPanner", "type=sine", "\"Waveform\", \"value\": 0}"},
        {"AutoPanner", "type=Pulse", "\"Waveform\", \"value\": 0.5}"},
        {"AutoPanner", "type=triangle", "\"Waveform\", \"value\": 1}"},
        {"AutoPanner", "type=0.5", "\"Waveform\", \"value\": 0.5}"},
    };
    for (const Form& form : forms) {
        const Outcome run =
            Fxhost({"preset", form.effect, File("set-form.json"), "--set", form.set});
        ASSERT_EQ(run.code, 0) << form.set << ": " << run.err;
        EXPECT_NE(Slurp(File("set-form.json")).find(form.stored), std::string::npos)
            << form.set << "\n"
            << Slurp(File("set-form.json"));
    }
}

// The word reaches the triangle as the LV2 plug-in's port does (stored 1),
// and a preset holding it loads again.
TEST(FxhostSet, TriangleByWordIsTheLv2Triangle) {
    REQUIRE_ENGINE("AutoPanner");
    auto module = ModuleLoader::Open(FXHOST_MODULE_FILE);
    const PlugInRow& row = module->FindEffect("AutoPanner");
    AudioData dc = AudioData::Silence(44100, 1, 20000);
    for (float& v : dc.channels[0])
        v = 0.5f;
    WriteWavFile(File("panner-dc.wav"), dc, SampleFormat::Float32, nullptr);
    const std::vector<std::string> freq = {"--set", "freq=7"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), freq.begin(), freq.end());
        const Outcome r = Fxhost(args);
        EXPECT_EQ(r.code, 0) << r.err;
        return ReadBack(args[3]);
    };
    const AudioData byWord = run({"process", "AutoPanner", File("panner-dc.wav"),
                                  File("panner-word.wav"), "--set", "type=triangle"});
    const AudioData pulse = run({"process", "AutoPanner", File("panner-dc.wav"),
                                 File("panner-pulse.wav"), "--set", "type=pulse"});
    ASSERT_EQ(
        Fxhost({"preset", "AutoPanner", File("triangle.json"), "--set", "type=triangle"}).code, 0);
    const AudioData byPreset = run({"process", "AutoPanner", File("panner-dc.wav"),
                                    File("panner-preset.wav"), "--preset", File("triangle.json")});

    SessionOptions options;
    options.settings = {{0, 7.0f}, {2, 1.0f}};
    const SessionResult lv2 =
        RunEffect(EffectFactories{row.name, row.engineFactory, row.parameterFactory}, dc, options);
    EXPECT_EQ(byWord.channels, lv2.output.channels);
    EXPECT_EQ(byPreset.channels, lv2.output.channels);
    EXPECT_NE(byWord.channels, pulse.channels);
}

}   // namespace
