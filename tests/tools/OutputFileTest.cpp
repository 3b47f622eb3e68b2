// Where fxhost's outputs go: a regular file (or a new name) is replaced only
// once it is complete, a link is followed, "-" is standard output, and a run
// that fails or is interrupted leaves what was there before and nothing else.
#include "tests/tools/FxhostTestKit.h"
#include "TestPlatform.h"

#include "tools/host/commands/Commands.h"
#include "tools/host/engine/HostKit.h"
#include "tools/host/audio/OutputFile.h"
#include "tools/host/platform/Platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using fxhost_test::Exists;
using fxhost_test::Fxhost;
using fxhost_test::Outcome;

const std::string kRoot = platform::JoinPath("tool_test_files", "outputs");
const std::string kOld = "what was there before";

std::string Contents(const std::string& path) { return fxhost_test::Slurp(path); }

void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A folder of its own per case, so that anything left behind is seen.
std::string FreshFolder(const std::string& name) {
    const std::string dir = platform::JoinPath(kRoot, name);
    platform::MakeDirectories(dir);
    for (const char* file : {"out.wav", "target.wav", "link.wav", "-"}) {
        platform::RemoveFile(platform::JoinPath(dir, file));
        platform::RemoveFile(platform::JoinPath(dir, std::string(file) + ".partial-" +
                                                         std::to_string(platform::ProcessId())));
    }
    return dir;
}

const std::vector<std::string> kRender = {"render", "Echo",      "NAME", "--signal",
                                          "pluck",  "--seconds", "0.2"};

std::vector<std::string> With(std::vector<std::string> args, const std::string& name) {
    for (std::string& a : args)
        if (a == "NAME")
            a = name;
    return args;
}

// The bytes a render writes to a plain new file.
const std::string& Reference() {
    static const std::string bytes = [] {
        const std::string path = platform::JoinPath(FreshFolder("reference"), "out.wav");
        EXPECT_EQ(Fxhost(With(kRender, path)).code, 0);
        return Contents(path);
    }();
    return bytes;
}

struct OutputCase {
    const char* name;
    // Makes the situation in the case's folder and answers the name to give.
    std::function<std::string(const std::string& dir)> prepare;
    std::vector<std::string> args;   // NAME stands for the output
    int code;
    // What must be true afterwards; `run` is the in-process run.
    std::function<void(const std::string& dir, const Outcome& run)> check;
};

class OutputTable : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputTable, WritesWhatItShouldAndLeavesNothingElse) {
    const OutputCase& c = GetParam();
    ASSERT_FALSE(Reference().empty());
    const std::string dir = FreshFolder(c.name);
    const std::string name = c.prepare(dir);
    if (name.empty())
        GTEST_SKIP() << "this system cannot make the case";
    const Outcome run = Fxhost(With(c.args, name));
    EXPECT_EQ(run.code, c.code) << run.err;
    c.check(dir, run);
    for (const char* file : {"out.wav", "target.wav", "link.wav"})
        EXPECT_FALSE(Exists(platform::JoinPath(dir, std::string(file) + ".partial-" +
                                                        std::to_string(platform::ProcessId()))))
            << "a temporary was left beside " << file;
}

std::string In(const std::string& dir, const std::string& file) {
    return platform::JoinPath(dir, file);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputTable,
    ::testing::Values(
        OutputCase{"regular",
                   [](const std::string& dir) {
                       Put(In(dir, "out.wav"), kOld);
                       return In(dir, "out.wav");
                   },
                   kRender, 0,
                   [](const std::string& dir, const Outcome& run) {
                       EXPECT_EQ(Contents(In(dir, "out.wav")), Reference());
                       EXPECT_EQ(run.out, "") << "status lines belong on standard error";
                       EXPECT_NE(run.err.find("-> " + In(dir, "out.wav") + " (f32)"),
                                 std::string::npos)
                           << run.err;
                   }},
        OutputCase{"new_name", [](const std::string& dir) { return In(dir, "out.wav"); }, kRender,
                   0,
                   [](const std::string& dir, const Outcome&) {
                       EXPECT_EQ(Contents(In(dir, "out.wav")), Reference());
                   }},
        // The link's target lies in another folder: a link followed from the
        // wrong place, or replaced, leaves the target as it was.
        OutputCase{"symbolic_link",
                   [](const std::string& dir) {
                       const std::string sub = In(dir, "sub");
                       platform::MakeDirectories(sub);
                       Put(In(sub, "target.wav"), kOld);
                       return MakeSymbolicLink("sub/target.wav", In(dir, "link.wav"))
                                  ? In(dir, "link.wav")
                                  : std::string();
                   },
                   kRender, 0,
                   [](const std::string& dir, const Outcome&) {
                       EXPECT_EQ(Contents(In(In(dir, "sub"), "target.wav")), Reference());
                       EXPECT_EQ(Contents(In(dir, "link.wav")), Reference())
                           << "the link no longer reaches it";
                       EXPECT_FALSE(
                           Exists(In(In(dir, "sub"), "target.wav.partial-" +
                                                         std::to_string(platform::ProcessId()))));
                   }},
        OutputCase{"preset_through_a_link",
                   [](const std::string& dir) {
                       Put(In(dir, "target.wav"), kOld);
                       return MakeSymbolicLink("target.wav", In(dir, "link.wav"))
                                  ? In(dir, "link.wav")
                                  : std::string();
                   },
                   {"preset", "Echo", "NAME", "--set", "dly1=375"},
                   0,
                   [](const std::string& dir, const Outcome&) {
                       EXPECT_NE(Contents(In(dir, "target.wav")).find("\"value\": 375}"),
                                 std::string::npos);
                   }},
        OutputCase{"standard_output", [](const std::string&) { return std::string("-"); }, kRender,
                   0,
                   [](const std::string& dir, const Outcome& run) {
                       EXPECT_TRUE(run.out == Reference())
                           << run.out.size() << " bytes on standard output";
                       EXPECT_NE(run.err.find("-> - (f32)"), std::string::npos) << run.err;
                       EXPECT_FALSE(Exists(In(dir, "-")));
                   }},
        OutputCase{"folder",
                   [](const std::string& dir) {
                       platform::MakeDirectories(In(dir, "out.wav"));
                       return In(dir, "out.wav");
                   },
                   kRender, 1,
                   [](const std::string& dir, const Outcome& run) {
                       EXPECT_NE(run.err.find("out.wav: is a folder"), std::string::npos)
                           << run.err;
                       EXPECT_TRUE(platform::MakeDirectories(In(dir, "out.wav")))
                           << "no longer a folder";
                   }},
        // The output is opened before the input is read; a run that then
        // fails removes its temporary and keeps the old file.
        OutputCase{"failed_run",
                   [](const std::string& dir) {
                       Put(In(dir, "out.wav"), kOld);
                       return In(dir, "out.wav");
                   },
                   {"process", "Echo", "tool_test_files/outputs/none.wav", "NAME"},
                   1,
                   [](const std::string& dir, const Outcome& run) {
                       EXPECT_NE(run.err.find("none.wav: cannot open"), std::string::npos)
                           << run.err;
                       EXPECT_EQ(Contents(In(dir, "out.wav")), kOld);
                   }}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// A real process: standard output in binary mode (no line ends added on
// win32) and every status line on standard error.
TEST(OutputChild, StandardOutputCarriesTheSameBytesAsAFile) {
    const std::string dir = FreshFolder("child-stdout");
    ChildProcess child({"--module", FXHOST_MODULE_FILE, "render", "Echo", "-", "--signal", "pluck",
                        "--seconds", "0.2"},
                       In(dir, "stdout.bin"), In(dir, "stderr.txt"));
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.Wait(), 0) << Contents(In(dir, "stderr.txt"));
    EXPECT_TRUE(Contents(In(dir, "stdout.bin")) == Reference())
        << Contents(In(dir, "stdout.bin")).size() << " bytes";
    EXPECT_NE(Contents(In(dir, "stderr.txt")).find("-> - (f32)"), std::string::npos);
}

// The child waits for an input that never comes, with its temporary open;
// the interrupt must remove it and leave the old output.
TEST(OutputChild, InterruptedRunRemovesItsTemporaryAndKeepsTheOldFile) {
    for (const auto& interrupt : InterruptsAndCodes()) {
        SCOPED_TRACE("interrupt " + std::to_string(interrupt.first));
        const std::string dir = FreshFolder("child-interrupt");
        const std::string out = In(dir, "out.wav");
        Put(out, kOld);
        StalledInput input;
        ChildProcess child({"--module", FXHOST_MODULE_FILE, "process", "Echo", input.Name(), out},
                           In(dir, "stdout.txt"), In(dir, "stderr.txt"));
        ASSERT_TRUE(child.Started());
        const std::string temporary = out + ".partial-" + std::to_string(child.Pid());
        // Polls for the file, the one sign that the child is where it should be.
        for (int i = 0; i < 12000 && child.Running() && !Exists(temporary); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(Exists(temporary))
            << "the child never opened its output: " << Contents(In(dir, "stderr.txt"));
        child.Interrupt(interrupt.first);
        EXPECT_EQ(child.Wait(), interrupt.second);
        EXPECT_FALSE(Exists(temporary));
        EXPECT_EQ(Contents(out), kOld);
    }
}

TEST(OutputFileWrite, AnOutputNeverCommittedLeavesTheOldFile) {
    const std::string dir = FreshFolder("uncommitted");
    const std::string out = In(dir, "out.wav");
    Put(out, kOld);
    {
        OutputFile output(out, nullptr);
        output.Write("new", 3);
        EXPECT_TRUE(output.Seekable());
    }
    EXPECT_EQ(Contents(out), kOld);
    EXPECT_FALSE(Exists(out + ".partial-" + std::to_string(platform::ProcessId())));
    std::ostringstream stream;
    OutputFile standard("-", &stream);
    EXPECT_FALSE(standard.Seekable());
    standard.Write("abc", 3);
    standard.Commit();
    EXPECT_EQ(stream.str(), "abc");
}

}   // namespace
