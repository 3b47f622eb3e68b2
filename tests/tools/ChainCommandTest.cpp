// fxhost process and render with a chain of effects, and with many files: a
// chain gives what the effects give one after the other on each other's
// files, byte for byte, and a batch gives what single runs give.
#include "tests/tools/FxhostTestKit.h"
#include "tools/host/commands/Batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace {

using namespace fxhost_test;

// A plucked program, mono or stereo, written once per name.
std::string PluckFile(const std::string& name, int channels) {
    // The folder has to exist before render writes into it. The program comes from fxhost itself,
    // through Leveler Multi with Gain at 0.
    platform::MakeDirectories(kDir);
    const Outcome run =
        Fxhost({"render", "Leveler Multi", File(name), "--signal", "pluck", "--seconds", "0.4",
                "--channels", std::to_string(channels), "--set", "Gain=0"});
    // An ASSERT cannot be used in a function that returns a value, so after a failed render the
    // caller still gets the path and goes on.
    EXPECT_EQ(run.code, 0) << run.err;
    return File(name);
}

// In a stage the first string is the effect and the rest are its options, so no stage may be
// empty. The shared options are kept apart because the chain takes them once while the single runs
// need them repeated.
struct ChainCase {
    const char* name;
    int channels;                                   // of the input
    std::vector<std::vector<std::string>> stages;   // EFFECT and its own options
    std::vector<std::string> options;               // for every stage
    int outChannels;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in messages
// instead of the bytes of the struct.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class FxhostChain : public ::testing::TestWithParam<ChainCase> {};

// The chain against the same effects run one by one, file to file.
TEST_P(FxhostChain, EqualsTheSingleRunsPipedFileToFile) {
    const ChainCase& c = GetParam();
    for (const auto& stage : c.stages)
        REQUIRE_ENGINE(stage[0]);
    // The case's name is part of the file names, so cases do not overwrite one another's files.
    const std::string in = PluckFile(std::string(c.name) + "-in.wav", c.channels);
    const std::string chained = File(std::string(c.name) + "-chain.wav");

    std::vector<std::string> args = {"process", in, chained};
    for (size_t k = 0; k < c.stages.size(); ++k) {
        // The separator stands between stages and not after the last one, where it would open a
        // stage that names no effect and be refused.
        if (k > 0)
            args.push_back(":");
        args.insert(args.end(), c.stages[k].begin(), c.stages[k].end());
    }
    // The shared options follow the last stage's own, yet they have to act on the whole chain for
    // the comparison with the single runs to hold.
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Outcome chain = Fxhost(args);
    ASSERT_EQ(chain.code, 0) << chain.err;

    // Starts as the chain's input and then moves on to the file just written, so each single run
    // reads what the one before it made.
    std::string previous = in;
    for (size_t k = 0; k < c.stages.size(); ++k) {
        const std::string next =
            File(std::string(c.name) + "-stage" + std::to_string(k + 1) + ".wav");
        // A single run is written with the effect before the files, then the stage's options from
        // the second string on. The first stage of the first case becomes: process Echo IN STAGE1
        // --set dly1=120 --set fdb1=40 --tail.
        std::vector<std::string> single = {"process", c.stages[k][0], previous, next};
        single.insert(single.end(), c.stages[k].begin() + 1, c.stages[k].end());
        single.insert(single.end(), c.options.begin(), c.options.end());
        const Outcome run = Fxhost(single);
        ASSERT_EQ(run.code, 0) << run.err;
        previous = next;
    }
    const AudioData got = ReadBack(chained);
    const AudioData want = ReadBack(previous);
    // Channels and frames are compared before the bytes, so a difference in shape is reported as
    // such and not as two unequal blobs.
    ASSERT_EQ(got.ChannelCount(), c.outChannels);
    ASSERT_EQ(got.Frames(), want.Frames());
    const bool tail = std::find(c.options.begin(), c.options.end(), "--tail") != c.options.end();
    // Both sides are yes or no: the output must be longer than the input with --tail and must not
    // be longer without it.
    EXPECT_EQ(got.Frames() > ReadBack(in).Frames(), tail)
        << "the tails are appended only with --tail";
    EXPECT_EQ(Slurp(chained), Slurp(previous)) << "the chain's samples differ from the piped runs'";
    // The status names the two ends of the chain, not the steps between. The case that mixes to
    // mono expects "2 -> 2 channels" although its first stage puts out one channel.
    EXPECT_NE(chain.err.find(std::to_string(c.channels) + " -> " + std::to_string(c.outChannels) +
                             " channels"),
              std::string::npos)
        << chain.err;
}

// Blocks of 333 and 100 frames make the stages hand over at uneven places, which must not change a
// sample. Most of the effects change the channel count or carry a tail at some point, so the order
// of stages matters too.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxhostChain,
    ::testing::Values(
        // Echo's tail runs through the panner and the Reverb; mono becomes stereo.
        ChainCase{"tails_mono_to_stereo",
                  1,
                  {{"Echo", "--set", "dly1=120", "--set", "fdb1=40"},
                   {"AutoPanner", "--set", "freq=3", "--set", "type=triangle"},
                   {"Reverb", "--set", "feed=0.6"}},
                  {"--tail"},
                  2},
        ChainCase{"tails_odd_blocks_separate",
                  1,
                  {{"Echo", "--set", "dly1=120", "--set", "fdb1=40"},
                   {"AutoPanner", "--set", "freq=3"},
                   {"Reverb", "--set", "feed=0.6"}},
                  {"--tail", "--block", "333", "--separate"},
                  2},
        ChainCase{"stereo_without_tail",
                  2,
                  {{"Chorus", "--set", "mix=50"},
                   {"StereoExpander", "--set", "width=80"},
                   {"Leveler Multi", "--set", "Gain=-3"}},
                  {"--block", "100"},
                  2},
        ChainCase{"mix_to_mono_then_reverb",
                  2,
                  {{"Leveler", "--set", "Mix to mono=on"}, {"Reverb"}, {"AutoPanner"}},
                  {"--tail"},
                  2}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST(FxhostChain, OfOneIsTheOneEffectCommand) {
    REQUIRE_ENGINE("Echo");
    const std::string in = PluckFile("one-in.wav", 2);
    const Outcome before =
        Fxhost({"process", "Echo", in, File("one-a.wav"), "--tail", "--set", "fdb1=30"});
    const Outcome after =
        Fxhost({"process", in, File("one-b.wav"), "Echo", "--tail", "--set", "fdb1=30"});
    ASSERT_EQ(before.code, 0) << before.err;
    ASSERT_EQ(after.code, 0) << after.err;
    EXPECT_EQ(Slurp(File("one-a.wav")), Slurp(File("one-b.wav")));
    // The runs write to files of different names, so just the text before the first "->" is
    // required to agree.
    EXPECT_EQ(before.err.substr(0, before.err.find("->")),
              after.err.substr(0, after.err.find("->")));
}

TEST(FxhostChain, RenderTakesAChain) {
    REQUIRE_ENGINE("AutoPanner");
    REQUIRE_ENGINE("Reverb");
    // Both renders get the same signal options; any difference between them would show up as a
    // difference between the chain and the two separate runs.
    const std::vector<std::string> signal = {"--signal", "pluck",      "--seconds",
                                             "0.3",      "--channels", "1"};
    std::vector<std::string> chain = {"render",     File("render-chain.wav"),
                                      "AutoPanner", ":",
                                      "Reverb",     "--tail"};
    chain.insert(chain.end(), signal.begin(), signal.end());
    std::vector<std::string> first = {"render", "AutoPanner", File("render-1.wav"), "--tail"};
    first.insert(first.end(), signal.begin(), signal.end());
    ASSERT_EQ(Fxhost(chain).code, 0);
    ASSERT_EQ(Fxhost(first).code, 0);
    // The panner's render is the input here, and --tail is given again so that the Reverb's own
    // tail is added as it is in the chain.
    ASSERT_EQ(
        Fxhost({"process", "Reverb", File("render-1.wav"), File("render-2.wav"), "--tail"}).code,
        0);
    EXPECT_EQ(Slurp(File("render-chain.wav")), Slurp(File("render-2.wav")));
}

// Several files into a folder: each is what its single run gives, a file that
// fails is named and leaves the others written, and the log keeps the order
// of the files whatever the number of threads.
TEST(FxhostMany, WritesEachFileAsASingleRunAndReportsTheFailures) {
    REQUIRE_ENGINE("Echo");
    const std::string a = PluckFile("many-a.wav", 1);
    const std::string b = PluckFile("many-b.wav", 2);
    // Echo takes one or two channels, so this file can be read but not processed, while the next
    // one is never created. The two fail at different steps and must both be reported.
    const std::string three = ImpulseFile("many-3ch.wav", 3, 100);
    const std::string missing = File("many-none.wav");
    std::string outputs[2];
    for (int jobs : {1, 4}) {
        const std::string dir = File("many-out-" + std::to_string(jobs));
        // Files left by an earlier run would hide a missing write, and an old many-3ch.wav would
        // fail the check that the refused file leaves nothing behind.
        for (const char* name : {"many-a.wav", "many-b.wav", "many-3ch.wav"})
            platform::RemoveFile(platform::JoinPath(dir, name));
        const Outcome run = Fxhost({"process", a, three, b, missing, "-o", dir, "-j",
                                    std::to_string(jobs), "Echo", "--tail", "--set", "fdb1=20"});
        EXPECT_EQ(run.code, 1) << run.err;
        for (const std::string& in : {a, b}) {
            const std::string single = File("many-single.wav");
            ASSERT_EQ(Fxhost({"process", "Echo", in, single, "--tail", "--set", "fdb1=20"}).code,
                      0);
            // Cutting off the folder and its separator leaves the bare file name, which is the
            // name the batch keeps inside the output folder.
            EXPECT_EQ(Slurp(single), Slurp(platform::JoinPath(dir, in.substr(kDir.size() + 1))))
                << in;
        }
        EXPECT_FALSE(Exists(platform::JoinPath(dir, "many-3ch.wav")));
        EXPECT_NE(run.err.find("fxhost: " + three + ": Echo refused 3 channels"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("fxhost: " + missing + ": cannot open"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("2 of 4 files failed (" + three + ", " + missing + "); 2 written"),
                  std::string::npos)
            << run.err;
        // The status lines, on standard error beside the failures.
        std::string status;
        std::istringstream lines(run.err);
        // Lines that begin with "fxhost: " are taken out; rfind with position 0 tests the start of
        // the line alone. What stays must be two lines, for the two files written.
        for (std::string l; std::getline(lines, l);)
            if (l.rfind("fxhost: ", 0) != 0)
                status += l + "\n";
        EXPECT_EQ(run.out, "");
        EXPECT_LT(status.find("many-a.wav"), status.find("many-b.wav")) << status;
        outputs[jobs == 1 ? 0 : 1] = status;
    }
    // The same log but for the folder's name.
    EXPECT_EQ(std::count(outputs[0].begin(), outputs[0].end(), '\n'), 2) << outputs[0];
    // The folders many-out-1 and many-out-4 differ in one digit, so equal logs have equal lengths
    // although their texts differ.
    EXPECT_EQ(outputs[0].size(), outputs[1].size());
}

TEST(FxhostMany, AllGoodExitsZeroAndQuietPrintsNothing) {
    REQUIRE_ENGINE("Echo");
    const std::string a = PluckFile("quiet-a.wav", 2);
    const std::string b = PluckFile("quiet-b.wav", 1);
    const Outcome run = Fxhost({"process", a, b, "-o", File("quiet-out"), "Echo", "--quiet"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    // One input is mono and the other stereo, so these counts also show that neither file took the
    // other's sound.
    EXPECT_EQ(ReadBack(File("quiet-out/quiet-b.wav")).ChannelCount(), 1);
    EXPECT_EQ(ReadBack(File("quiet-out/quiet-a.wav")).ChannelCount(), 2);
}

TEST(Batch, PrintsInTheOrderOfTheJobsAndAnswersTheWorstCode) {
    std::ostringstream out;
    std::ostringstream err;
    const int code = RunBatch(
        40, 6,
        [](size_t i, std::ostream& o, std::ostream& e) {
            // Job 7 has already written its number when it throws, and that line must still appear
            // in the output.
            o << i << "\n";
            if (i == 7)
                throw std::runtime_error("seven");
            if (i == 30) {
                e << "thirty\n";
                return 2;
            }
            return 0;
        },
        out, err);
    // Job 30 answers 2, and neither the exception in job 7 nor the zeros of the other jobs may
    // replace it.
    EXPECT_EQ(code, 2);
    std::string expected;
    for (int i = 0; i < 40; ++i)
        expected += std::to_string(i) + "\n";
    EXPECT_EQ(out.str(), expected);
    // The exception's text gets the "fxhost: " prefix while a job's own error text is passed on
    // unchanged, and job 7 comes before job 30 whichever finishes first.
    EXPECT_EQ(err.str(), "fxhost: seven\nthirty\n");
}

}   // namespace
