// The comb bank, run by the Reverb's loops with the early reflections off,
// against four plain combs (a history array each): every block split, at the
// one-sample width and the widest, with delays set before the lines exist.
#include "effects/reverb/CombBank.h"

#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int32_t kCombs = CombBank::kCombs;

struct Heard {
    std::vector<float> left;
    std::vector<float> right;
};

// line_k[n] = line_k[n - D_k] x feedback + x[n]; left hears combs 0 and 1, right 2 and 3.
Heard PlainCombs(const std::vector<float>& x, const std::array<int32_t, kCombs>& delays,
                 float feedback, float gain) {
    // Each line is as long as the signal, so nothing wraps and no block size enters the expected
    // result.
    std::vector<std::vector<float>> line(kCombs, std::vector<float>(x.size(), 0.0f));
    Heard heard{std::vector<float>(x.size()), std::vector<float>(x.size())};
    for (size_t n = 0; n < x.size(); ++n) {
        float c[kCombs];
        for (int32_t k = 0; k < kCombs; ++k) {
            const size_t delay = static_cast<size_t>(delays[k]);
            // A comb is silent until its own delay has passed: with a delay of 13, samples 0 to 12
            // read zero and sample 13 reads the line's first entry.
            c[k] = n >= delay ? line[k][n - delay] : 0.0f;
            line[k][n] = c[k] * feedback + x[n];
        }
        // The gain is applied to each comb before the sum; the test compares floats exactly, so
        // the order of rounding counts.
        heard.left[n] = c[0] * gain + c[1] * gain;
        heard.right[n] = c[2] * gain + c[3] * gain;
    }
    return heard;
}

Heard RunBank(const std::vector<float>& x, int32_t length,
              const std::array<int32_t, kCombs>& delays, float feedback, float gain,
              const std::vector<int32_t>& blocks) {
    CombBank bank;
    for (int32_t k = 0; k < kCombs; ++k)
        bank.SetDelaySamples(k, delays[k]);
    bank.SetFeedback(feedback);
    bank.SetOutGain(gain);
    EXPECT_TRUE(bank.Prepare(length));
    // Reflections off: s is the input itself and the outputs hear the combs alone.
    averb_loops::Gains gains{};
    gains.direct = 1.0f;
    bank.BindGains(gains);
    const std::vector<float> silence(x.size(), 0.0f);
    // Render needs somewhere to write this signal, but it is never compared.
    std::vector<float> early(x.size());
    Heard heard{std::vector<float>(x.size(), 0.0f), std::vector<float>(x.size(), 0.0f)};
    int32_t pos = 0;
    for (int32_t block : blocks) {
        // A block is walked in the pieces the bank grants, which may be shorter than what is left;
        // the loop relies on each piece being above zero to end.
        for (int32_t done = 0; done < block;) {
            const int32_t chunk = bank.Chunk(block - done);
            EXPECT_GT(chunk, 0);
            const size_t at = static_cast<size_t>(pos + done);
            averb_loops::Chunk run{};
            run.in = x.data() + at;
            run.outL = heard.left.data() + at;
            run.outR = heard.right.data() + at;
            run.erWrite = early.data() + at;
            for (const float*& tap : run.tap)
                tap = silence.data() + at;
            bank.Bind(run);
            run.count = chunk;
            averb_loops::Render(run, gains, false);
            // Advance gets the count just rendered, and only after Render, so the next Chunk and
            // Bind start where this piece ended.
            bank.Advance(chunk);
            done += chunk;
        }
        pos += block;
    }
    return heard;
}

// The blocks add up to the signal's length, and in the cases below no delay exceeds the length
// given to Prepare.
struct BankCase {
    const char* name;
    int32_t length;
    std::array<int32_t, kCombs> delays;
    std::vector<int32_t> blocks;
};

class CombBankSplit : public ::testing::TestWithParam<std::tuple<BankCase, int32_t>> {};

TEST_P(CombBankSplit, MatchesFourPlainCombs) {
    const BankCase& c = std::get<0>(GetParam());
    const int32_t lanes = std::get<1>(GetParam());
    // A different return value means the requested width is not available, so the case is skipped
    // rather than run at another width.
    if (averb_loops::SetLanesForTesting(lanes) != lanes)
        GTEST_SKIP() << "no " << lanes << "-lane loop here";
    const int32_t total = std::accumulate(c.blocks.begin(), c.blocks.end(), 0);
    const std::vector<float> x = hosted::Noise(static_cast<size_t>(total));
    const Heard expected = PlainCombs(x, c.delays, 0.7f, 0.5f);
    const Heard heard = RunBank(x, c.length, c.delays, 0.7f, 0.5f, c.blocks);
    // The setting outlives this test, so it goes back to 0 before the results are checked.
    averb_loops::SetLanesForTesting(0);
    EXPECT_EQ(heard.left, expected.left);
    EXPECT_EQ(heard.right, expected.right);
}

// Four cases at two widths give eight tests. SingleSamples needs the round brackets: they make 200
// blocks of one sample, where braces would make two blocks, 200 and 1.
INSTANTIATE_TEST_SUITE_P(
    Blocks, CombBankSplit,
    ::testing::Combine(
        ::testing::Values(
            BankCase{"OneBlock", 64, {13, 17, 29, 64}, {900}},
            BankCase{"SingleSamples", 40, {8, 9, 23, 40}, std::vector<int32_t>(200, 1)},
            BankCase{"Uneven", 128, {13, 31, 37, 127}, {1, 63, 64, 65, 2, 255, 3, 7, 300}},
            BankCase{"ShortestDelays", 16, {8, 8, 9, 16}, {5, 11, 16, 17, 1, 33}}),
        ::testing::Values(1, 0)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == 1 ? "One" : "Widest");
    });

}   // namespace
