// fxhost's commands run in-process against the built module. Tests that need
// an effect's engine skip while this module build has none for it.
#include "tests/tools/FxhostTestKit.h"
#include "tools/host/platform/Platform.h"
#include "tools/host/audio/WavFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace {

using namespace fxhost_test;

TEST(FxhostHelp, EveryCommandAnswersHelp) {
    for (const char* command :
         {"list", "params", "preset", "process", "render", "demo", "compare", "help"}) {
        const Outcome run = Fxhost({command, "--help"});
        EXPECT_EQ(run.code, 0) << command;
        // rfind with position 0 looks at the very start of the text, so the usage line has to come
        // first with nothing printed above it.
        EXPECT_EQ(run.out.rfind(std::string("usage: fxhost ") + command, 0), 0u) << run.out;
    }
    const Outcome overview = Fxhost({"--help"});
    EXPECT_EQ(overview.code, 0);
    EXPECT_NE(overview.out.find("commands:"), std::string::npos);
}

TEST(FxhostList, ShowsTheSevenEffectsInTableOrder) {
    const Outcome run = Fxhost({"list"});
    ASSERT_EQ(run.code, 0) << run.err;
    size_t at = 0;
    for (const char* name : {"Leveler ", "Leveler Multi", "Reverb", "AutoPanner", "Chorus", "Echo",
                             "StereoExpander"}) {
        // The search starts where the last name was found, so a name listed too early is not seen
        // again and comes back as npos. The ASSERT then ends the test before npos could be used as
        // a start.
        const size_t found = run.out.find(name, at);
        ASSERT_NE(found, std::string::npos) << name << " missing or out of order:\n" << run.out;
        at = found;
    }
}

TEST(FxhostParams, DescribesEveryParameterInTextAndJson) {
    REQUIRE_ENGINE("Echo");
    const Outcome text = Fxhost({"params", "Echo"});
    ASSERT_EQ(text.code, 0) << text.err;
    // The comparisons include the padding between columns, so a change in a column's width or
    // order fails here as well as a change in the text.
    EXPECT_NE(text.out.find("* 0      dly1      \"Delay 1\""), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("\" OFF\""), std::string::npos) << "value text of the link switch";
    // Ranges, steps and defaults in the units --set takes; the kind in words.
    EXPECT_NE(text.out.find(
                  "* 1      fdb1      \"Feedback 1\"       2 number  0         100       1         "
                  "\"%\"         50        \"50.00\""),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("\"Link 1-2\"         5 switch"), std::string::npos) << text.out;
    // The balance's eight characters are the module's own value text.
    EXPECT_NE(text.out.find(
                  "\"Del. Balance\"     5 number  0         100       1         \"%\"         50  "
                  "      \"50.00000\""),
              std::string::npos)
        << text.out;
    // The name is given in lower case here, so effect names are matched without regard to case.
    const Outcome json = Fxhost({"params", "echo", "--json"});
    ASSERT_EQ(json.code, 0) << json.err;
    // A percentage has two scales: "stored" runs from 0 to 1 as presets keep it, and "set" from 0
    // to 100 as the command line takes it. The default is 0.5 in one and 50 in the other. The
    // stored step 0.00999999978 is 0.01 held as a float and printed with nine significant digits.
    EXPECT_NE(json.out.find(
                  "{\"index\": 1, \"id\": \"fdb1\", \"name\": \"Feedback 1\", \"kind\": 2, "
                  "\"kindName\": \"number\", \"unit\": \"%\", \"stored\": {\"minimum\": 0, "
                  "\"maximum\": 1, \"step\": 0.00999999978, \"default\": 0.5}, \"set\": "
                  "{\"minimum\": 0, \"maximum\": 100, \"step\": 1, \"default\": 50}, "
                  "\"valueText\": \"50.00\", \"user\": true"),
              std::string::npos)
        << json.out;
    const Outcome panner = Fxhost({"params", "AutoPanner"});
    // This covers the third kind: Echo shows numbers and switches, while the panner's waveform is
    // picked from a list of words.
    EXPECT_NE(panner.out.find("\"Waveform\"         5 choice"), std::string::npos) << panner.out;
}

// A case gives the command line, the exit code and a piece of the message. A code of 2 means the
// request itself is wrong, and 1 that a sound request failed while running.
struct Refusal {
    const char* name;
    std::vector<std::string> args;   // IN, OUT stand for the prepared files
    const char* engine;              // needed engine, or ""
    int code;
    const char* expected;
};

class FxhostRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(FxhostRefuses, WithOneLineAndNoOutput) {
    const Refusal& r = GetParam();
    // Cases with an empty engine name run in any build, because their refusal does not depend on
    // an engine. The others are skipped where the module has none, since a different message would
    // come first.
    if (*r.engine)
        REQUIRE_ENGINE(r.engine);
    // The inputs are written again for each case, so a case that damaged one could not spoil the
    // next. The file of 10 frames is for the comparison of lengths, which names it by its path.
    const std::string in = ImpulseFile("refusal-in.wav", 2, 100);
    const std::string in3 = ImpulseFile("refusal-3ch.wav", 3, 100);
    ImpulseFile("refusal-short.wav", 2, 10);
    const std::string out = File("refusal-out.wav");
    // An output left by an earlier case would make the check for a missing file fail, so it is
    // removed before the run.
    platform::RemoveFile(out);
    std::vector<std::string> args;
    for (const std::string& a : r.args)
        args.push_back(a == "IN" ? in : a == "IN3" ? in3 : a == "OUT" ? out : a);
    const Outcome run = Fxhost(args);
    EXPECT_EQ(run.code, r.code);
    // The message must begin with the program's name and hold exactly one line end, so neither a
    // usage text nor a second complaint may follow it.
    EXPECT_EQ(run.err.rfind("fxhost: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_NE(run.err.find(r.expected), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(out));
    // This matters most where the output names the input: opening it for writing before the
    // refusal would have emptied it.
    EXPECT_EQ(ReadBack(in).Frames(), 100) << "the input was touched";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FxhostRefuses,
    ::testing::Values(
        // 2: the command line asks for something that cannot be.
        Refusal{"unknown_command", {"frobnicate"}, "", 2, "no command 'frobnicate'"},
        Refusal{"unknown_option", {"process", "Echo", "IN", "OUT", "--wet"}, "", 2, "unknown option --wet"},
        Refusal{"unknown_effect", {"params", "Flanger"}, "", 2, "unknown effect 'Flanger'"},
        Refusal{"unknown_effect_process", {"process", "Flanger", "IN", "OUT"}, "", 2, "unknown effect 'Flanger'"},
        Refusal{"unknown_effect_after_the_files", {"process", "IN", "OUT", "Flanger"}, "", 2,
                "unknown effect 'Flanger'"},
        Refusal{"unknown_effect_after_standard_input", {"process", "-", "OUT", "Flanger"}, "", 2,
                "unknown effect 'Flanger'"},
        Refusal{"empty_output_name", {"preset", "Echo", ""}, "", 2, "an empty output file name"},
        Refusal{"empty_output_name_process", {"process", "Echo", "IN", ""}, "Echo", 2, "an empty output file name"},
        Refusal{"unknown_parameter", {"process", "Echo", "IN", "OUT", "--set", "warp=1"}, "Echo", 2,
                "unknown parameter 'warp' for Echo"},
        Refusal{"value_above_range", {"process", "Echo", "IN", "OUT", "--set", "fdb1=150%"}, "Echo", 2,
                "takes 0 to 100 %, not 150%"},
        Refusal{"value_below_range", {"process", "Echo", "IN", "OUT", "--set", "Delay 1=0.1"}, "Echo", 2,
                "takes 0.5 to 1000 ms"},
        Refusal{"wrong_unit", {"process", "Echo", "IN", "OUT", "--set", "dly1=5Hz"}, "Echo", 2, "unit 'Hz'"},
        Refusal{"not_a_number", {"process", "Echo", "IN", "OUT", "--set", "dly1=nan"}, "Echo", 2,
                "not a finite number"},
        Refusal{"bare_fraction_for_percent", {"process", "Echo", "IN", "OUT", "--set", "fdb1=0.5"}, "Echo", 2,
                "a bare 0.5 is 0.5 % (default 50 %): did you mean 50 %?"},
        Refusal{"bare_fraction_default_zero", {"process", "Echo", "IN", "OUT", "--set", "fdb2=0.5"}, "Echo", 2,
                "a bare 0.5 is 0.5 % (default 0 %): did you mean 50 %?"},
        Refusal{"id_that_is_another_name", {"process", "Reverb", "IN", "OUT", "--set", "width=10"}, "Reverb", 2,
                "parameter 'width' of Reverb is ambiguous: it is the id of \"Size\" (id width) and the name of "
                "\"Width\" (id spread); write id:width for Size or name:Width for Width"},
        Refusal{"name_that_is_another_id", {"process", "Reverb", "IN", "OUT", "--set", "Width=0.5"}, "Reverb", 2,
                "parameter 'Width' of Reverb is ambiguous"},
        Refusal{"unknown_choice_word", {"process", "AutoPanner", "IN", "OUT", "--set", "type=square"},
                "AutoPanner", 2, "takes sine, pulse, triangle or a number, not 'square'"},
        Refusal{"switch_word", {"process", "Echo", "IN", "OUT", "--set", "link=maybe"}, "Echo", 2,
                "is a switch: it takes on/off, yes/no or 1/0, not 'maybe'"},
        Refusal{"switch_between", {"process", "Leveler", "IN", "OUT", "--set", "lnk=0.5"}, "Leveler", 2,
                "on/off, yes/no or 1/0"},
        Refusal{"set_without_value", {"process", "Echo", "IN", "OUT", "--set", "dly1"}, "Echo", 2, "ID=VALUE"},
        Refusal{"block_zero", {"process", "Echo", "IN", "OUT", "--block", "0"}, "Echo", 2, "--block"},
        Refusal{"bad_format", {"process", "Echo", "IN", "OUT", "--format", "u8"}, "Echo", 2, "--format"},
        Refusal{"bad_policy", {"process", "Echo", "IN", "OUT", "--policy", "3"}, "Echo", 2, "--policy"},
        // Refused before OUT.wav is opened (a FIFO there would wait for its
        // reader): the output below cannot even be created.
        Refusal{"mistake_before_the_output", {"process", "Echo", "IN", "tool_test_files/refusal-in.wav/out.wav",
                "--set", "warp=1"}, "Echo", 2, "unknown parameter 'warp' for Echo"},
        Refusal{"output_is_input", {"process", "Echo", "IN", "IN"}, "Echo", 2, "is the input file"},
        Refusal{"output_is_input_by_another_name", {"process", "Echo", "IN", "tool_test_files/./refusal-in.wav"},
                "Echo", 2, "is the input file"},
        Refusal{"positional_missing", {"process", "Echo", "IN"}, "", 2, "process takes"},
        Refusal{"effect_first_and_last", {"process", "Echo", "IN", "Reverb"}, "", 2,
                "'Echo' and 'Reverb' both name effects: give the effect first or last, not both (a file of "
                "that name: write ./Echo or ./Reverb)"},
        Refusal{"chain_empty_stage", {"process", "IN", "OUT", "Echo", ":"}, "", 2,
                "stage 2 of the chain names no effect"},
        Refusal{"chain_two_effects_in_a_stage", {"process", "IN", "OUT", "Echo", ":", "Reverb", "Chorus"}, "", 2,
                "stage 2 of the chain takes one effect name, not Reverb, Chorus"},
        Refusal{"chain_with_the_effect_first", {"process", "Echo", "IN", "OUT", ":", "Reverb"}, "", 2,
                "a chain names the files first: IN.wav OUT.wav Echo [OPTIONS] : EFFECT ..."},
        Refusal{"chain_unknown_effect", {"process", "IN", "OUT", "Echo", ":", "Flanger"}, "", 2,
                "unknown effect 'Flanger'"},
        Refusal{"chain_set_for_the_wrong_stage", {"process", "IN", "OUT", "Echo", ":", "Reverb", "--set",
                "fdb1=50"}, "Reverb", 2, "unknown parameter 'fdb1' for Reverb"},
        Refusal{"many_without_inputs", {"process", "-o", "tool_test_files/many-none", "Echo"}, "", 2,
                "process takes"},
        Refusal{"many_with_one_name_twice", {"process", "IN", "tool_test_files/./refusal-in.wav", "-o",
                "tool_test_files/many-twice", "Echo"}, "Echo", 2, "would both be written to"},
        Refusal{"many_with_standard_input", {"process", "IN", "-", "-o", "tool_test_files/many-stdin", "Echo"},
                "", 2, "- (standard input) has no name to keep in tool_test_files/many-stdin"},
        Refusal{"render_into_a_folder", {"render", "OUT", "Echo", "--signal", "noise", "-o", "x"}, "", 2,
                "render writes one file"},
        Refusal{"signal_missing", {"render", "Echo", "OUT"}, "", 2, "--signal"},
        Refusal{"tone_too_high", {"render", "Echo", "OUT", "--signal", "tone:30000"}, "Echo", 2, "not below half"},
        Refusal{"unknown_signal", {"render", "Echo", "OUT", "--signal", "chirp"}, "Echo", 2, "unknown signal"},
        Refusal{"seconds_too_long", {"render", "Echo", "OUT", "--signal", "noise", "--seconds", "700"}, "", 2,
                "--seconds"},
        // 1: a failure while running.
        Refusal{"missing_input", {"process", "Echo", "tool_test_files/none.wav", "OUT"}, "Echo", 1, "cannot open"},
        Refusal{"missing_input_before_the_output", {"process", "Echo", "tool_test_files/none.wav",
                "tool_test_files/refusal-in.wav/out.wav"}, "Echo", 1, "none.wav: cannot open"},
        Refusal{"missing_preset", {"process", "Echo", "IN", "OUT", "--preset", "tool_test_files/none.json"},
                "Echo", 1, "none.json: cannot open the preset ("},
        // A folder is no preset with a syntax error: it cannot be read.
        Refusal{"preset_is_a_folder", {"process", "Echo", "IN", "OUT", "--preset", "tool_test_files"}, "Echo", 1,
                "tool_test_files: is a folder, not a preset"},
        Refusal{"input_is_a_folder", {"process", "Echo", "tool_test_files", "OUT"}, "Echo", 1,
                "tool_test_files: is a folder; name a file to read"},
        Refusal{"three_channels", {"process", "Echo", "IN3", "OUT"}, "Echo", 1,
                "Echo refused 3 channels at 44100 Hz (prepare): status 0x20031002 (channel count not "
                "accepted); it takes 1 or 2 channels"},
        Refusal{"chain_stage_refuses", {"process", "IN3", "OUT", "Leveler Multi", ":", "Reverb", ":", "Echo"},
                "Reverb", 1, "stage 2 of 3: Reverb refused 3 channels at 44100 Hz (prepare): status 0x20031002 "
                "(channel count not accepted); it takes 1 or 2 channels"},
        Refusal{"six_channels_rendered", {"render", "Reverb", "OUT", "--signal", "noise", "--channels", "6"},
                "Reverb", 1, "Reverb refused 6 channels at 44100 Hz (prepare): status 0x20031002 (channel "
                "count not accepted); it takes 1 or 2 channels"},
        Refusal{"demo_into_a_file", {"demo", "IN"}, "", 1,
                "refusal-in.wav exists and is not a directory)"},
        Refusal{"bad_module", {"--module", "tool_test_files/none.so", "list"}, "", 1, "cannot load module"},
        Refusal{"compare_lengths", {"compare", "IN", "tool_test_files/refusal-short.wav"}, "", 1,
                "lengths differ"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });
// clang-format on

// Every effect's defaults, and Echo with values of every kind, survive a
// write, a load and a second write byte for byte.
TEST(FxhostPreset, WriteLoadWriteGivesTheSameFile) {
    // The preset command writes into this folder, so it has to be there first. No engine is asked
    // for anywhere in this test: presets must work for effects the module has no engine for.
    platform::MakeDirectories(kDir);
    for (const char* effect :
         {"Leveler", "Leveler Multi", "Reverb", "AutoPanner", "Chorus", "Echo", "StereoExpander"}) {
        const Outcome first = Fxhost({"preset", effect, File("first.json")});
        ASSERT_EQ(first.code, 0) << effect << ": " << first.err;
        // The second run loads the first file and writes what it understood. A value rounded on
        // the way in or out, or a parameter left out, would make the two files differ.
        const Outcome second =
            Fxhost({"preset", effect, File("second.json"), "--preset", File("first.json")});
        ASSERT_EQ(second.code, 0) << effect << ": " << second.err;
        EXPECT_EQ(Slurp(File("first.json")), Slurp(File("second.json"))) << effect;
    }
    // The list mixes a unit written out, percentages, a switch word and a bare negative number.
    // 37% is stored as 0.37 and 0.3% as 0.003, while a delay of 123.5 ms is stored as 123.5 with
    // no change of scale.
    const std::vector<std::string> sets = {"--set", "dly1=123.5ms", "--set", "fdb1=37%",
                                           "--set", "link=on",      "--set", "bal=0.3%",
                                           "--set", "volr=-12.5"};
    std::vector<std::string> write = {"preset", "Echo", File("echo.json")};
    write.insert(write.end(), sets.begin(), sets.end());
    ASSERT_EQ(Fxhost(write).code, 0);
    const std::string text = Slurp(File("echo.json"));
    // Comparing two written files would not notice an error made the same way twice, so the start
    // of the text is also checked against values worked out by hand.
    EXPECT_NE(
        text.find(
            "{\"effect\": \"Echo\", \"parameters\": [\n  {\"id\": \"dly1\", \"name\": \"Delay 1\", "
            "\"value\": 123.5},\n  {\"id\": \"fdb1\", \"name\": \"Feedback 1\", \"value\": 0.37},"),
        std::string::npos)
        << text;
    // Here the values are no longer the defaults, so a loader that ignored the preset and wrote
    // the defaults back would be caught.
    ASSERT_EQ(
        Fxhost({"preset", "Echo", File("echo-again.json"), "--preset", File("echo.json")}).code, 0);
    EXPECT_EQ(text, Slurp(File("echo-again.json")));

    // --set after --preset wins.
    ASSERT_EQ(Fxhost({"preset", "Echo", File("echo-set.json"), "--preset", File("echo.json"),
                      "--set", "fdb1=20%"})
                  .code,
              0);
    // The preset holds 0.37 for Feedback 1, and 20% on the command line has to be stored as 0.2.
    // The closing brace in the search text keeps a longer number such as 0.25 from matching.
    EXPECT_NE(Slurp(File("echo-set.json")).find("\"value\": 0.2}"), std::string::npos);
}

// The words a switch takes, and the forms a "%" value may have.
TEST(FxhostPreset, StoresWhatEachAcceptedFormMeans) {
    // Each pair is the text after --set and the piece of the file it must lead to. With a % sign
    // 0.5 means half a percent and is stored as 0.005; a bare 50 is also percent and gives 0.5. A
    // bare 0.5 is absent because it is refused as ambiguous. The piece includes the parameter's
    // name, so the value cannot be found under another one.
    const std::vector<std::pair<std::string, std::string>> forms = {
        {"link=on", "\"Link 1-2\", \"value\": 1}"},
        {"link=yes", "\"Link 1-2\", \"value\": 1}"},
        {"link=1", "\"Link 1-2\", \"value\": 1}"},
        {"link=OFF", "\"Link 1-2\", \"value\": 0}"},
        {"link=no", "\"Link 1-2\", \"value\": 0}"},
        {"link=0", "\"Link 1-2\", \"value\": 0}"},
        {"fdb1=0.5%", "\"Feedback 1\", \"value\": 0.005}"},
        {"fdb1=50", "\"Feedback 1\", \"value\": 0.5}"},
        {"fdb1=0", "\"Feedback 1\", \"value\": 0}"},
        {"fdb2=0.5%", "\"Feedback 2\", \"value\": 0.005}"},
        {"fdb2=1%", "\"Feedback 2\", \"value\": 0.01}"},
    };
    platform::MakeDirectories(kDir);
    for (const auto& form : forms) {
        // The same file is written over in each pass, and the code is checked before the file is
        // read, so an old value cannot be taken for a new one.
        const Outcome run = Fxhost({"preset", "Echo", File("form.json"), "--set", form.first});
        ASSERT_EQ(run.code, 0) << form.first << ": " << run.err;
        EXPECT_NE(Slurp(File("form.json")).find(form.second), std::string::npos) << form.first;
    }
}

// The strict number grammar still takes every form JSON has.
TEST(FxhostPreset, ReadsEveryFormOfAJsonNumber) {
    // The forms are a capital E with a plus sign, a small e with a minus sign, a plain fraction, a
    // negative number with an exponent, and zero. They stand for 375, 0.5, 0.25, -15 and 0. The
    // entries carry no names and leave out some of Echo's parameters, and both must be accepted.
    WriteText(File("numbers.json"),
              "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": 3.75E+2},\n"
              "{\"id\": \"fdb1\", \"value\": 5e-1}, {\"id\": \"fdb2\", \"value\": 0.25},\n"
              "{\"id\": \"voll\", \"value\": -1.5e1}, {\"id\": \"bal\", \"value\": 0}]}");
    const Outcome run =
        Fxhost({"preset", "Echo", File("numbers-out.json"), "--preset", File("numbers.json")});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::string text = Slurp(File("numbers-out.json"));
    // The numbers are looked for in the form fxhost writes, not the form they were read in:
    // 3.75E+2 has to come back as 375.
    for (const char* value :
         {"\"Delay 1\", \"value\": 375}", "\"Feedback 1\", \"value\": 0.5}",
          "\"Feedback 2\", \"value\": 0.25}", "\"value\": -15}", "\"Del. Balance\", \"value\": 0}"})
        EXPECT_NE(text.find(value), std::string::npos) << value << " in\n" << text;
}

// Notepad and other Windows editors may save UTF-8 with a byte-order mark.
TEST(FxhostPreset, SkipsAByteOrderMark) {
    // The three bytes EF BB BF are the UTF-8 byte-order mark. A hexadecimal escape in C++ goes on
    // for as long as hexadecimal digits follow, so the brace after \xBF is also what ends it.
    WriteText(
        File("bom.json"),
        "\xEF\xBB\xBF{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": 90}]}");
    const Outcome run =
        Fxhost({"preset", "Echo", File("bom-out.json"), "--preset", File("bom.json")});
    ASSERT_EQ(run.code, 0) << run.err;
    // Finding 90 here shows that the text after the mark was read as a preset, not just that the
    // mark raised no error.
    EXPECT_NE(Slurp(File("bom-out.json")).find("\"Delay 1\", \"value\": 90}"), std::string::npos);
}

TEST(FxhostPreset, ProcessWithThePresetMatchesTheSameSetValues) {
    REQUIRE_ENGINE("Echo");
    // 30000 frames are about 0.68 seconds at 44100 Hz, so several repeats at 100 ms and 70 ms fall
    // within the input's length and others in the tail.
    const std::string in = ImpulseFile("preset-in.wav", 2, 30000);
    const std::vector<std::string> sets = {"--set", "dly1=100",  "--set", "fdb1=60%",
                                           "--set", "dly2=70ms", "--set", "fdb2=30%",
                                           "--set", "bal=20%",   "--set", "voll=-3"};
    // The same list of options goes into the preset here and straight to process below, so the two
    // ways cannot drift apart when a value is changed.
    std::vector<std::string> write = {"preset", "Echo", File("process.json")};
    write.insert(write.end(), sets.begin(), sets.end());
    ASSERT_EQ(Fxhost(write).code, 0);
    std::vector<std::string> bySet = {"process", "Echo", in, File("by-set.wav"), "--tail"};
    bySet.insert(bySet.end(), sets.begin(), sets.end());
    ASSERT_EQ(Fxhost(bySet).code, 0);
    const Outcome byPreset = Fxhost(
        {"process", "Echo", in, File("by-preset.wav"), "--tail", "--preset", File("process.json")});
    ASSERT_EQ(byPreset.code, 0) << byPreset.err;
    EXPECT_EQ(Slurp(File("by-set.wav")), Slurp(File("by-preset.wav")));
    // Two runs that both ignored their settings and passed the sound through could agree with each
    // other, so the result is also required to differ from the input.
    EXPECT_NE(Slurp(File("by-set.wav")), Slurp(File("preset-in.wav")));
}

struct PresetRefusal {
    const char* name;
    const char* text;
    const char* expected;
};

class FxhostPresetRefuses : public ::testing::TestWithParam<PresetRefusal> {};

TEST_P(FxhostPresetRefuses, WithTheLineAndTheReason) {
    REQUIRE_ENGINE("Echo");
    const std::string in = ImpulseFile("preset-refusal-in.wav", 2, 100);
    // The preset's file is named after the case, and that path is the first thing the message has
    // to show.
    const std::string preset = File(std::string(GetParam().name) + ".json");
    WriteText(preset, GetParam().text);
    const std::string out = File("preset-refusal-out.wav");
    platform::RemoveFile(out);
    const Outcome run = Fxhost({"process", "Echo", in, out, "--preset", preset});
    // A preset that can be read but not accepted counts as a mistake in the request and gives 2,
    // while a preset file that cannot be opened gives 1.
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, "fxhost: " + preset + " " + GetParam().expected + "\n");
    EXPECT_FALSE(Exists(out));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, FxhostPresetRefuses,
    ::testing::Values(
        PresetRefusal{"other_effect", "{\"effect\": \"Reverb\",\n \"parameters\": []}",
                      "line 1: the preset is for Reverb, not Echo"},
        PresetRefusal{"unknown_id", "{\"effect\": \"Echo\", \"parameters\": [\n{\"id\": \"dly1\", \"value\": 10},\n"
                                    "{\"id\": \"warp\", \"value\": 1}]}",
                      "line 3: unknown parameter id 'warp' for Echo (its ids: dly1, fdb1, link, dly2, fdb2, bal, "
                      "voll, volr)"},
        PresetRefusal{"above_range", "{\"effect\": \"Echo\", \"parameters\": [\n\n{\"id\": \"fdb1\",\n \"value\": 50}]}",
                      "line 4: parameter fdb1 (Feedback 1) takes stored values from 0 to 1, not 50"},
        PresetRefusal{"twice", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"bal\", \"value\": 0},\n"
                               "{\"id\": \"bal\", \"value\": 1}]}",
                      "line 2: parameter bal (Del. Balance) is given twice"},
        PresetRefusal{"wrong_name", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"bal\", \"name\": \"Delay 1\", "
                                    "\"value\": 0}]}",
                      "line 1: parameter bal (Del. Balance): the name in the preset is not the parameter's"},
        PresetRefusal{"value_as_text", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"bal\", \"value\": \"50%\"}]}",
                      "line 1: parameter bal without a number as its \"value\""},
        PresetRefusal{"missing_comma", "{\"effect\": \"Echo\"\n \"parameters\": []}", "line 2: expected ',' or '}'"},
        PresetRefusal{"cut_short", "{\"effect\": \"Echo\", \"parameters\": [\n", "line 2: the preset ends where a value should be"},
        PresetRefusal{"trailing_text", "{\"effect\": \"Echo\", \"parameters\": []}\n}", "line 2: text after the end of the preset"},
        PresetRefusal{"not_an_object", "[]", "line 1: a preset is an object {\"effect\": ..., \"parameters\": [...]}"},
        PresetRefusal{"empty", "", "line 1: the preset ends where a value should be"},
        // Readers differ on which of two equal keys wins (this one took the
        // first, most take the last): a preset with both means nothing sure.
        PresetRefusal{"key_twice", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": 375,\n"
                                   "\"value\": 900}]}",
                      "line 2: key \"value\" given twice in one object (first on line 1)"},
        PresetRefusal{"list_twice", "{\"effect\": \"Echo\", \"parameters\": [],\n\n\"parameters\": [{\"id\": \"dly1\", "
                                    "\"value\": 900}]}",
                      "line 3: key \"parameters\" given twice in one object (first on line 1)"},
        PresetRefusal{"hexadecimal", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": 0x100}]}",
                      "line 1: '0x100' is not a JSON number"},
        PresetRefusal{"hexadecimal_float", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"fdb1\", \"value\": 0x1p-2}]}",
                      "line 1: '0x1p-2' is not a JSON number"},
        PresetRefusal{"leading_zero", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": 0375}]}",
                      "line 1: '0375' is not a JSON number"},
        PresetRefusal{"trailing_point", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": 375.}]}",
                      "line 1: '375.' is not a JSON number"},
        PresetRefusal{"leading_plus", "{\"effect\": \"Echo\", \"parameters\": [{\"id\": \"dly1\", \"value\": +375}]}",
                      "line 1: unexpected '+'"},
        PresetRefusal{"short_escape", "{\"effect\": \"Ech\\u6f\", \"parameters\": []}",
                      "line 1: a \\u escape takes four hexadecimal digits"},
        PresetRefusal{"raw_tab_in_a_string", "{\"effect\": \"Echo\t\", \"parameters\": []}",
                      "line 1: a control character inside a string (write it as a \\u escape)"},
        // The message names the byte, not half of a UTF-8 character.
        PresetRefusal{"non_ascii_byte", "{\"effect\": \"Echo\", \"parameters\": [\xC3\xA9]}",
                      "line 1: unexpected byte 0xC3 (outside strings a preset is ASCII)"},
        PresetRefusal{"nul_escape", "{\"effect\": \"Echo\\u0000\", \"parameters\": []}",
                      "line 1: a \\u0000 inside a string"}),
    [](const ::testing::TestParamInfo<PresetRefusal>& info) { return std::string(info.param.name); });
// clang-format on

TEST(FxhostProcess, MalformedInputIsNamedAndWritesNothing) {
    REQUIRE_ENGINE("Echo");
    const std::string in = ImpulseFile("cut.wav", 2, 100);
    // "r+b" opens the finished file for changes without emptying it, so just the four bytes of one
    // size field are replaced.
    std::FILE* f = std::fopen(in.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // WAV sizes are stored with the lowest byte first, so these four bytes read as 0x7FFFFFF0, or
    // 2147483632 bytes.
    const uint8_t huge[4] = {0xF0, 0xFF, 0xFF, 0x7F};   // data size far beyond the file
    // The sum is 54: 12 bytes of RIFF header, 8 for the head of fmt and 18 for its body, 12 for
    // the whole fact chunk, and 4 for the word "data". It holds for the float layout that
    // ImpulseFile writes; with other chunks ahead of the data the bytes would land elsewhere.
    std::fseek(f, 12 + 8 + 18 + 12 + 4, SEEK_SET);      // f32: RIFF, fmt of 18 bytes, fact, 'data'
    std::fwrite(huge, 1, 4, f);
    // Closing writes the buffered bytes out. The command runs in this same process and opens the
    // file itself, so it could otherwise still read the old size.
    std::fclose(f);
    const std::string out = File("cut-out.wav");
    platform::RemoveFile(out);
    const Outcome run = Fxhost({"process", "Echo", in, out});
    // The command line is in order and the fault lies in the file, so the code is 1 and not 2.
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.err.find("cut.wav: truncated 'data' chunk"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(out));
}

// Left repeats every Delay 1 with Feedback 1 per repeat; right repeats once
// after Delay 2 (its feedback is 0, and balance 0 keeps the right repeats
// out of the left line). The tail length is the engine's: repeats until
// -70 dB, times the longer delay.
class FxhostEchoTail : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(FxhostEchoTail, AppendsTheTailWithTheRepeatsWhereTheDelaysPutThem) {
    REQUIRE_ENGINE("Echo");
    // Half a second at 44100 Hz, long enough for the first five repeats on the left, at 4410 to
    // 22050 frames, to reach the place where the tail begins.
    const int64_t frames = 22050;
    const std::string in = ImpulseFile("echo-in.wav", 2, frames);
    const std::string out = File("echo-out.wav");
    std::vector<std::string> args = {"process",       "Echo",  in,         out,
                                     "--tail",        "--set", "dly1=100", "--set",
                                     "Delay 2=150ms", "--set", "fdb1=50%", "--set",
                                     "fdb2=0",        "--set", "bal=0",    "--set",
                                     "voll=0dB",      "--set", "volr=0"};
    // The added options change just how the sound is passed to the engine, in blocks or in
    // separate buffers. The tail's length and the repeats are expected to stay the same.
    args.insert(args.end(), GetParam().begin(), GetParam().end());
    const Outcome run = Fxhost(args);
    ASSERT_EQ(run.code, 0) << run.err;
    const bool separate = std::find(args.begin(), args.end(), "--separate") != args.end();

    // The delays in frames: 44100 * 0.1 = 4410 for Delay 1 and 44100 * 0.15 = 6615 for Delay 2.
    const int64_t d1 = 4410, d2 = 6615;
    // At 50% feedback a repeat has half the level of the one before, and -70 dB is a factor of 10
    // to the power -3.5. So the count is ln(10^-3.5) / ln(0.5), about 11.63, and it is kept as a
    // fraction.
    const double repeats = std::log(std::pow(10.0, -3.5)) / std::log(0.5);
    // About 11.6267 * 6615 gives 76910.94, and the cast cuts this to 76910 where rounding would
    // give 76911. The file is then 22050 + 76910 = 98960 frames long, and the length is checked
    // exactly.
    const int64_t tail = static_cast<int64_t>(repeats * (44100.0 * 150.0) * 0.001);
    const AudioData audio = ReadBack(out);
    ASSERT_EQ(audio.ChannelCount(), 2);
    ASSERT_EQ(audio.Frames(), frames + tail);
    EXPECT_NE(run.err.find("+ tail " + std::to_string(tail)), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << "standard output is kept for audio";

    // Both channels start out silent over the whole length, tail included, so a sound at any frame
    // not filled in below counts as an error.
    std::vector<std::vector<float>> expected(2,
                                             std::vector<float>(static_cast<size_t>(frames + tail),
                                                                0.0f));
    for (auto& channel : expected)
        channel[0] = separate ? 0.0f : 1.0f;   // the dry impulse stays only in place
    // The first repeat comes back at full level, since the feedback acts from the second one on: 1
    // at frame 4410, 0.5 at 8820, 0.25 at 13230. The loop runs on into the tail and places 22
    // repeats, the last at frame 97020.
    float gain = 1.0f;
    for (int64_t at = d1; at < frames + tail; at += d1, gain *= 0.5f)
        expected[0][static_cast<size_t>(at)] = gain;
    // With Feedback 2 at 0 the right channel repeats once and is silent afterwards, although the
    // tail goes on for the left one.
    expected[1][static_cast<size_t>(d2)] = 1.0f;
    for (int c = 0; c < 2; ++c)
        for (int64_t i = 0; i < frames + tail; ++i)
            ASSERT_NEAR(audio.channels[c][i], expected[c][static_cast<size_t>(i)], 1e-6)
                << "channel " << c << " frame " << i;
}

// Blocks of 1000 frames put the repeat at 4410 in the middle of the fifth block, so a delay that
// worked in whole blocks would miss its place. The last case joins large blocks with separate
// buffers.
INSTANTIATE_TEST_SUITE_P(
    Blocks, FxhostEchoTail,
    ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--block", "1000"},
                      std::vector<std::string>{"--separate", "--block", "4096"}));

TEST(FxhostProcess, WithoutTailTheOutputKeepsTheInputLength) {
    REQUIRE_ENGINE("Echo");
    const std::string in = ImpulseFile("echo-short.wav", 2, 1000);
    const Outcome run =
        Fxhost({"process", "Echo", in, File("echo-short-out.wav"), "--format", "s24"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The file is read with its format and not just its samples, to show that --format decides how
    // the output is stored.
    const WavContents written = ReadWavFile(File("echo-short-out.wav"));
    EXPECT_EQ(written.audio.Frames(), 1000);
    EXPECT_EQ(written.format, SampleFormat::Int24);
}

// Mix to mono changes the Leveler's output to one channel: the engine sends
// request 3, the host negotiates again and writes one channel of L + R.
class FxhostLevelerMono : public ::testing::TestWithParam<const char*> {};

TEST_P(FxhostLevelerMono, NegotiatesTheFormatAgainAndWritesOneChannel) {
    REQUIRE_ENGINE("Leveler");
    // This test writes its own input instead of using ImpulseFile, so it has to make the folder
    // itself.
    platform::MakeDirectories(kDir);
    AudioData stereo = AudioData::Silence(44100, 2, 3000);
    // The two ramps repeat after 200 and 300 frames and have opposite signs, so their sum is
    // unlike either side alone. An output that kept one channel, swapped a sign or slipped by a
    // frame would not match.
    for (int i = 0; i < 3000; ++i) {
        stereo.channels[0][i] = 0.001f * (i % 200);
        stereo.channels[1][i] = -0.0005f * (i % 300);
    }
    WriteWavFile(File("stereo.wav"), stereo, SampleFormat::Float32, nullptr);
    // With left at 0 and lnk on, the expected result is the plain sum with no gain in it. Blocks
    // of 512 split the 3000 frames into five full ones and one of 440, so the change of format
    // must lose nothing at a block's edge.
    std::vector<std::string> args = {"process",        "Leveler", File("stereo.wav"),
                                     File("mono.wav"), "--set",   "left=0",
                                     "--set",          "lnk=on",  "--set",
                                     "Mix to mono=on", "--block", "512"};
    // The parameter is either empty or one more option; an empty one is left out, since it would
    // reach the command as an argument of its own.
    if (*GetParam())
        args.push_back(GetParam());
    const Outcome run = Fxhost(args);
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.err.find("2 -> 1 channels"), std::string::npos) << run.err;
    // The change to one channel has to be settled once, at the start, and not again with the
    // blocks that follow.
    EXPECT_NE(run.err.find("format negotiated again 1 time"), std::string::npos) << run.err;
    const AudioData mono = ReadBack(File("mono.wav"));
    ASSERT_EQ(mono.ChannelCount(), 1);
    ASSERT_EQ(mono.Frames(), 3000);
    // The sum is not halved: at frame 199 the left gives 0.199 and the right -0.0995, so the mono
    // sample is 0.0995. ASSERT_FLOAT_EQ allows for the last bits, where the engine's float
    // arithmetic may round in another way.
    for (int i = 0; i < 3000; ++i)
        ASSERT_FLOAT_EQ(mono.channels[0][i], stereo.channels[0][i] + stereo.channels[1][i]) << i;
}

// The sum is checked with the output written over the input and with buffers of its own, because
// one output channel then replaces two in different memory.
INSTANTIATE_TEST_SUITE_P(Buffers, FxhostLevelerMono, ::testing::Values("", "--separate"));

TEST(FxhostRender, SynthesisesTheInputAndReportsMeters) {
    REQUIRE_ENGINE("Leveler Multi");
    const std::string out = File("render.wav");
    // A tone of 1000 Hz at 48000 Hz has 48 frames to a period, so a frame falls right on the crest
    // and the measured peak is the true one. -6.0206 dB is a factor of one half.
    const Outcome run = Fxhost({"render", "Leveler Multi", out, "--signal", "tone:1000",
                                "--seconds", "0.5", "--rate", "48000", "--channels", "3", "--set",
                                "Gain=-6.0206", "--meters", "--format", "s16"});
    ASSERT_EQ(run.code, 0) << run.err;
    const WavContents written = ReadWavFile(out);
    // Three channels are more than the plain WAV header describes well, so the extensible form is
    // expected even with 16-bit samples.
    EXPECT_TRUE(written.extensible);
    ASSERT_EQ(written.audio.ChannelCount(), 3);
    // 0.5 seconds at the rate of 48000 given on the command line. At the 44100 Hz of the other
    // tests it would be 22050.
    EXPECT_EQ(written.audio.Frames(), 24000);
    EXPECT_EQ(written.audio.sampleRate, 48000);
    // A 0.5 tone at -6.02 dB peaks at 0.25: -6.02 dBFS in, -12.04 dBFS out.
    EXPECT_NE(run.err.find("in  ch3: peak -6.02 dBFS, 0 clipped samples"), std::string::npos)
        << run.err;
    // The third channel is the one looked at, because a gain or a meter that handled just a stereo
    // pair would go wrong there.
    EXPECT_NE(run.err.find("out ch3: peak -12.04 dBFS, 0 clipped samples"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.out, "");
}

TEST(FxhostCompare, ReportsIdenticalFilesAndLimitsTheDifference) {
    const std::string a = ImpulseFile("same-a.wav", 2, 50);
    const std::string b = ImpulseFile("same-b.wav", 2, 50);
    // A limit is given even for equal files, whose difference has no finite level in dB, and it
    // must not make the command fail.
    const Outcome same = Fxhost({"compare", a, b, "--max-db", "-140"});
    EXPECT_EQ(same.code, 0) << same.err;
    EXPECT_NE(same.out.find("identical"), std::string::npos);

    AudioData other = AudioData::Silence(44100, 2, 50);
    other.channels[1][7] = 0.001f;   // -60 dB
    // The impulse at frame 0 is copied from what ImpulseFile writes, which leaves the 0.001 at
    // frame 7 as the single difference between the files.
    other.channels[0][0] = other.channels[1][0] = 1.0f;
    WriteWavFile(File("same-c.wav"), other, SampleFormat::Float32, nullptr);
    const Outcome differs = Fxhost({"compare", a, File("same-c.wav"), "--max-db", "-100"});
    // 20 * log10(0.001) is -60 dB, which lies above the limit of -100, so the command answers 1
    // while still reporting on standard output.
    EXPECT_EQ(differs.code, 1);
    EXPECT_NE(differs.out.find("largest difference -60.00 dB"), std::string::npos) << differs.out;
    // Frames are counted from 0 and channels from 1, so the sample set at channels[1][7] is
    // reported as frame 7, channel 2.
    EXPECT_NE(differs.out.find("frame 7, channel 2"), std::string::npos) << differs.out;
}

TEST(FxhostDemo, WritesOneFileAndOneRowPerEffect) {
    const std::string dir = File("demo");
    const Outcome run = Fxhost({"demo", dir});
    ASSERT_EQ(run.code, 0) << run.err;
    for (const char* effect :
         {"Leveler", "Leveler Multi", "Reverb", "AutoPanner", "Chorus", "Echo", "StereoExpander"}) {
        // The line end before the name ties it to the start of a row, so a mention of the effect
        // elsewhere in the text does not count. It also means that the rows come after a first
        // line.
        EXPECT_NE(run.out.find(std::string("\n") + effect + " "), std::string::npos) << effect;
        // A row is required even for an effect without an engine, but its file is not. Passing
        // over that one effect keeps the checks on the others, where REQUIRE_ENGINE would skip the
        // whole test.
        if (!HasEngine(effect))
            continue;
        std::string file = effect;
        // The demo puts hyphens for the blanks in a name, so the file for "Leveler Multi" is
        // Leveler-Multi.wav.
        std::replace(file.begin(), file.end(), ' ', '-');
        const AudioData wet = ReadBack(platform::JoinPath(dir, file + ".wav"));
        // Four seconds are 176400 frames at 44100 Hz. This is a lower bound and not an exact
        // length, since an effect's tail can make the file longer.
        EXPECT_GE(wet.Frames(), 4 * 44100) << effect;
    }
}

}   // namespace
