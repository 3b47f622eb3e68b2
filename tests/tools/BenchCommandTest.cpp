// fxhost bench: its timing loop hands every frame over exactly once, and the
// command answers a row per effect with finite figures, or refuses cleanly.
#include "tests/tools/FxhostTestKit.h"
#include "tools/host/bench/BenchLoop.h"
#include "tools/host/commands/Commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <sstream>

namespace {

using fxhost_test::Fxhost;
using fxhost_test::Outcome;

// Cells are cut at commas with no notion of quotes, so this suits output whose fields hold none. A
// blank line gives a row without cells, which the callers' size checks then catch, and an empty
// cell after a last comma is dropped: "a,b," gives two cells.
std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        std::string cell;
        while (std::getline(fields, cell, ','))
            cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// One program length in frames with the block length asked for. The pairs used below cover even
// division, single-frame blocks and a short remainder.
struct Split {
    int64_t total;
    int32_t block;
};

class BenchLoopSplit : public ::testing::TestWithParam<Split> {};

// Frames numbered through the program come back in order, each once, in
// blocks no longer than asked, across ring passes and a short last block.
TEST_P(BenchLoopSplit, HandsEveryFrameOverOnceInOrder) {
    const Split s = GetParam();
    bench::Ring ring(2, 2, s.block);
    // This seed has to match the one behind the ring's first channel, since the two streams are
    // compared for exact equality. One number is drawn per frame handed over, so a frame lost or
    // repeated shifts the reference against the program and the comparison fails.
    bench::Noise reference(0x9E3779B9u);
    int64_t seen = 0;
    bool ordered = true;
    bench::TimeProgram(ring, bench::Program{}, s.total, s.block, [&](float* const* x, int32_t n) {
        // The size checks are EXPECTs because an ASSERT here would leave just the lambda, not the
        // test.
        EXPECT_GE(n, 1);
        EXPECT_LE(n, s.block);
        for (int32_t i = 0; i < n; ++i)
            ordered = ordered && x[0][i] == reference.Next();
        seen += n;
    });
    EXPECT_EQ(seen, s.total);
    EXPECT_TRUE(ordered);
}

// By plain division 100000 frames are 195 blocks of 512 and 160 frames over, 32768 are exactly 64
// blocks, 70001 leave one frame after 70 blocks of 1000, and 65539 leave three after a single
// block of 65536.
INSTANTIATE_TEST_SUITE_P(Cases, BenchLoopSplit,
                         ::testing::Values(Split{100000, 512}, Split{32768, 512}, Split{1000, 1},
                                           Split{70001, 1000}, Split{65536 + 3, 65536}));

TEST(BenchLoop, BurstIsNoiseThenExactSilenceAndExtraOutputsStartSilent) {
    bench::Ring ring(3, 2, 512);
    bench::Program burst;
    // 700 is no multiple of the 512-frame block, so the change from noise to silence falls inside
    // the second block of the 1024 frames filled.
    burst.burstFrames = 700;
    ring.Fill(burst, 0, 1024);
    float peak = 0.0f;
    for (int32_t i = 0; i < 700; ++i)
        peak = std::max(peak, std::fabs(ring.Channel(1)[i]));
    // The lower bound keeps a silent or nearly silent channel from passing as noise; the upper one
    // holds the noise to half of full scale.
    EXPECT_GT(peak, 0.25f);
    EXPECT_LE(peak, 0.5f);
    // The comparison is with exact zero, so even a tiny residue after the burst fails. ASSERT
    // stops at the first bad frame instead of reporting up to 324 of them.
    for (int32_t i = 700; i < 1024; ++i)
        ASSERT_EQ(ring.Channel(0)[i], 0.0f) << i;
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(ring.Channel(2)[i], 0.0f) << i;
    // The two input channels carry different noise.
    EXPECT_NE(ring.Channel(0)[0], ring.Channel(1)[0]);
}

// A ring's channels start on a cache line, and rings made one after another
// do not all put them at one place in a page.
TEST(BenchLoop, ChannelsStartOnACacheLineAtPlacesThatMove) {
    // Offsets within a 4096-byte page. With 64-byte alignment there are 4096 / 64 = 64 possible
    // places, and more than 8 different ones must turn up. A ring is destroyed at the end of its
    // pass, so the next may well be given the same memory.
    std::set<uintptr_t> places;
    for (int r = 0; r < 16; ++r) {
        bench::Ring ring(2, 2, 512);
        for (int32_t c = 0; c < ring.Channels(); ++c) {
            const auto address = reinterpret_cast<uintptr_t>(ring.Channel(c));
            ASSERT_EQ(address % 64, 0u) << r << " " << c;
            places.insert(address % 4096);
        }
        ring.Fill(bench::Program{}, 0, ring.Frames());   // the whole ring is usable
    }
    EXPECT_GT(places.size(), 8u);
}

TEST(FxhostBench, AnswersFiniteFiguresForTheLimitsAndEveryEffect) {
    std::vector<std::vector<std::string>> modes = {{},
                                                   {"--denormal"},
                                                   {"--separate"},
                                                   {"--separate", "--sole-owner"},
                                                   {"--forced-state", "slow"}};
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    // The build guard admits compilers and processors that have this builtin; the run-time
    // question then keeps the mode away from an x86 machine without AVX.
    if (__builtin_cpu_supports("avx"))
        modes.push_back({"--forced-state", "avx-dirty"});
#endif
    for (const std::vector<std::string>& mode : modes) {
        std::vector<std::string> args = {"bench", "all", "--seconds", "0.02", "--csv", "--meters"};
        args.insert(args.end(), mode.begin(), mode.end());
        const bool denormal = !mode.empty() && mode[0] == "--denormal";
        const Outcome run = Fxhost(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const auto rows = CsvRows(run.out);
        ASSERT_FALSE(rows.empty());
        // The header row fixes the width. Comparing each later row with it first keeps the cell
        // indexing below within bounds.
        const size_t columns = rows[0].size();
        std::vector<std::string> names;
        for (size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), columns) << run.out;
            names.push_back(rows[r][0]);
            // Figures start at column 2, after the effect's name and a channel text such as
            // "1->2", which std::stod would misread as 1. Zero fails as well as infinity and NaN.
            for (size_t c = 2; c < columns; ++c) {
                const double v = std::stod(rows[r][c]);
                EXPECT_TRUE(std::isfinite(v) && v > 0.0) << rows[r][0] << " column " << c;
            }
        }
        std::vector<std::string> expected = {"Leveler",       "Leveler Multi", "Reverb",
                                             "AutoPanner",    "Chorus",        "Echo",
                                             "StereoExpander"};
        // The two plain reference loops lead the table except with --denormal, where the rows are
        // the effects alone.
        if (!denormal)
            expected.insert(expected.begin(), {"memcpy", "scalar gain"});
        EXPECT_EQ(names, expected) << args.back();
    }
}

// With separate outputs the second output has a buffer of its own.
TEST(FxhostBench, MonoStereoExpanderAnswersTwoOutputs) {
    for (const char* mode : {"", "--separate"}) {
        std::vector<std::string> args = {"bench",     "StereoExpander", "--channels", "1",
                                         "--seconds", "0.01",           "--csv"};
        // Without this check the plain case would pass an empty string to the command as one more
        // argument.
        if (*mode)
            args.push_back(mode);
        const Outcome run = Fxhost(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("StereoExpander,1->2,"), std::string::npos) << mode << run.out;
    }
}

// Each line read is one timed repetition answered at once; nothing else is
// written, so a script can pair the lines of two benches taking turns.
TEST(FxhostBench, TakesOneTurnPerLineRead) {
    for (const char* state : {"none", "slow"}) {
        // These inputs hold zero, one and three line ends. An empty line counts as a turn just
        // like "go", and input that is empty from the start must give no output at all.
        for (const std::string input : {"", "\n", "go\n\ngo\n"}) {
            const Outcome run = Fxhost({"bench", "Reverb", "--seconds", "0.01", "--forced-state",
                                        state, "--take-turns"},
                                       input);
            ASSERT_EQ(run.code, 0) << run.err;
            const auto rows = CsvRows(run.out);
            ASSERT_EQ(rows.size(),
                      static_cast<size_t>(std::count(input.begin(), input.end(), '\n')))
                << run.out;
            for (const auto& row : rows) {
                ASSERT_EQ(row.size(), 1u) << run.out;
                const double v = std::stod(row[0]);
                EXPECT_TRUE(std::isfinite(v) && v > 0.0) << row[0];
            }
        }
    }
    // Two turns are offered but a single "refused" comes back, so a script that waits for a figure
    // reads a word instead and the command ends with code 1.
    const Outcome refused =
        Fxhost({"bench", "Echo", "--channels", "3", "--seconds", "0.01", "--take-turns"}, "\n\n");
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.out, "refused\n");
}

// The name becomes part of the test's name, so it keeps to letters, digits and underscores. The
// arguments go to the command as they stand.
struct BenchRefusal {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* expected;
};

class FxhostBenchRefuses : public ::testing::TestWithParam<BenchRefusal> {};

TEST_P(FxhostBenchRefuses, WithOneLine) {
    const BenchRefusal& r = GetParam();
    const Outcome run = Fxhost(r.args);
    EXPECT_EQ(run.code, r.code) << run.out;
    EXPECT_NE(run.err.find(r.expected), std::string::npos) << run.err;
}

// Code 2 marks a command line that is wrong in itself. The channel case alone expects 1: its
// arguments are well formed, and the refusal comes from trying Echo with three channels.
INSTANTIATE_TEST_SUITE_P(
    Cases, FxhostBenchRefuses,
    ::testing::Values(
        BenchRefusal{"no_effect", {"bench"}, 2, "one effect name or all"},
        BenchRefusal{
            "set_for_all", {"bench", "all", "--set", "dly1=10"}, 2, "--set needs one effect"},
        BenchRefusal{
            "unknown_parameter", {"bench", "Echo", "--set", "warp=1"}, 2, "unknown parameter"},
        BenchRefusal{"preset_for_all",
                     {"bench", "all", "--preset", "x.json"},
                     2,
                     "--preset needs one effect"},
        BenchRefusal{"channels_refused",
                     {"bench", "Echo", "--channels", "3", "--seconds", "0.01"},
                     1,
                     "no effect took 3 channels"},
        BenchRefusal{
            "turns_for_all", {"bench", "all", "--take-turns"}, 2, "--take-turns needs one effect"},
        BenchRefusal{"turns_with_denormal",
                     {"bench", "Echo", "--take-turns", "--denormal"},
                     2,
                     "--take-turns times noise, not --denormal"},
        BenchRefusal{"block_zero", {"bench", "Echo", "--block", "0"}, 2, "--block"},
        BenchRefusal{"forced_state_unknown",
                     {"bench", "Echo", "--forced-state", "warm"},
                     2,
                     "--forced-state takes none, slow or avx-dirty"}),
    [](const ::testing::TestParamInfo<BenchRefusal>& info) {
        return std::string(info.param.name);
    });

}   // namespace
