// The Reverb's loop at every width must give, bit for bit, the one-sample
// definition: in the lines and in the outputs, for every chunk length, stored
// or added, mono or stereo, in place or not, with the shortest delays reading
// what the same chunk wrote, and with NaN, infinities and subnormals coming in.
#include "effects/reverb/AVerb.h"
#include "effects/reverb/AVerbLoops.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using averb_loops::kCombs;
using averb_loops::kTaps;

constexpr int32_t kWidths[] = {4, 8};

// With specials, indices 2, 7, 12, 17, 22 and 27 get NaN, the two infinities, the subnormal, minus
// zero and a value near the top of float's range; the cycle of six repeats every 30 samples. The
// noise between them keeps ordinary arithmetic in the same vector as a special value.
std::vector<float> Samples(int32_t n, uint32_t seed, bool specials) {
    std::vector<float> x = hosted::Noise(static_cast<size_t>(n), seed);
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         1e-40f,
                         -0.0f,
                         3e38f};
    if (specials)
        for (size_t i = 2; i < x.size(); i += 5)
            x[i] = odd[(i / 5) % 6];
    return x;
}

// Bytes are compared because == would call two equal NaNs different and 0.0 the same as -0.0. The
// empty case is taken out first, as data() of an empty vector may be null, which memcmp does not
// allow.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// ---- one chunk, straight into the loop ------------------------------------------

struct ChunkCase {
    int32_t length;
    bool adding;
    bool stereo;
    int32_t outOffset;   // outL at in + outOffset samples; 0: in place
    bool oneBlock;       // the combs' lines kCombStride apart, as the Reverb has them
};

// The lines' contents and the outputs after one chunk at `lanes`. In one
// block, the write goes 2048 into each line, and the longest comb reads just
// ahead of it, as a delay of nearly a line does.
struct ChunkRun {
    std::vector<float> io, er;
    std::vector<std::vector<float>> combs;

    // The three stripes of length + 32 samples in io hold the input, room for a shifted left
    // output, and the right output. Fixed seeds make two runs of the same case start from the same
    // bits.
    explicit ChunkRun(const ChunkCase& c)
        : io(Samples(3 * (c.length + 32), 1u, true)), er(Samples(kLine, 2u, false)) {
        if (c.oneBlock)
            combs.push_back(Samples(kCombs * averb_loops::kCombStride, 3u, false));
        else
            combs = {Samples(kLine, 3u, false), Samples(kLine, 4u, false),
                     Samples(kLine, 5u, false), Samples(kLine, 6u, false)};
    }

    void Run(const ChunkCase& c) {
        // Delays from the shortest (13: reads reach what this chunk wrote) up,
        // and one of nearly a line: it reads 37 samples ahead of the write.
        const int32_t tapDelay[kTaps] = {13, 17, 64, 1009, -37};
        // The shortest delay, 13, is longer than the widest vector of 8 lanes, so eight reads at
        // once never need a sample that the same eight frames write.
        const int32_t combDelay[kCombs] = {13, 19, 257, 8179};
        const averb_loops::Gains gains{
            {0.9f, -0.7f, 0.5f, 0.3f, -0.11f}, 0.1f, 0.31622776f, -0.9f, -0.3f};
        averb_loops::Chunk chunk{};
        const int32_t stride = c.length + 32;
        // The margin of 16 samples keeps an offset of -3 inside the buffer. At offset 1 the output
        // of frame n lands on the input of frame n + 1, so loading several inputs before storing
        // would give another result than the one-sample loop.
        chunk.in = io.data() + 16;
        chunk.outL = io.data() + 16 + c.outOffset;
        chunk.outR = c.stereo ? io.data() + 16 + 2 * stride : nullptr;
        chunk.erWrite = er.data() + kWrite;
        for (int32_t k = 0; k < kTaps; ++k)
            chunk.tap[k] = er.data() + kWrite - tapDelay[k];
        for (int32_t k = 0; k < kCombs; ++k) {
            // In one block the write stands 2048 into its line. Delays 13, 19 and 257 read
            // straight behind it; 8179 would fall before the line's start, so its read is moved
            // forward by one kCombStride.
            if (c.oneBlock) {
                float* const write = combs[0].data() + k * averb_loops::kCombStride + kBlockWrite;
                chunk.combWrite[k] = write;
                chunk.combRead[k] = combDelay[k] <= kBlockWrite
                                        ? write - combDelay[k]
                                        : write + averb_loops::kCombStride - combDelay[k];
            } else {
                chunk.combRead[k] = combs[k].data() + kWrite - combDelay[k];
                chunk.combWrite[k] = combs[k].data() + kWrite;
            }
        }
        chunk.count = c.length;
        averb_loops::Render(chunk, gains, c.adding);
    }

    // Writing at 8192 leaves room for the longest delay, whose read starts at 8192 - 8179 = 13.
    // The 2048 samples from the write on hold the longest chunk of 1001 and the tap that reads 37
    // ahead.
    static constexpr int32_t kWrite = 8192;
    static constexpr int32_t kLine = 8192 + 2048;
    static constexpr int32_t kBlockWrite = 2048;
};

class AVerbLoopChunk : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(AVerbLoopChunk, EveryWidthGivesTheOneSampleLoop) {
    const ChunkCase c = GetParam();
    // The width is a setting that later calls to Render go by, so the reference must be finished
    // at one lane before another width is set.
    ASSERT_EQ(averb_loops::SetLanesForTesting(1), 1);
    ChunkRun expected(c);
    expected.Run(c);
    for (int32_t lanes : kWidths) {
        if (averb_loops::SetLanesForTesting(lanes) != lanes)
            continue;   // not in this build or on this processor
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        ChunkRun actual(c);
        actual.Run(c);
        // The whole buffers are compared, margins and gaps included, so a write outside the
        // outputs also fails.
        EXPECT_TRUE(SameBits(actual.io, expected.io));
        EXPECT_TRUE(SameBits(actual.er, expected.er));
        for (size_t k = 0; k < expected.combs.size(); ++k)
            EXPECT_TRUE(SameBits(actual.combs[k], expected.combs[k])) << "comb " << k;
    }
    // The setting outlives the test; 0 gives up the forced width so that later tests do not run at
    // the last one tried.
    averb_loops::SetLanesForTesting(0);
}

// Bit 0 of mode is adding and bit 1 is stereo. With 15 lengths, 4 modes, 6 offsets and 2 layouts
// this gives 720 cases; the lengths lie on and beside multiples of 4 and 8, where full vectors
// give way to single frames.
std::vector<ChunkCase> ChunkCases() {
    std::vector<ChunkCase> cases;
    for (int32_t length : {0, 1, 3, 4, 7, 8, 9, 13, 15, 16, 17, 31, 33, 512, 1001})
        for (int32_t mode = 0; mode < 4; ++mode)
            for (int32_t outOffset : {0, 1, 5, 8, 33, -3})
                for (bool oneBlock : {false, true})
                    cases.push_back(
                        ChunkCase{length, (mode & 1) != 0, (mode & 2) != 0, outOffset, oneBlock});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Chunks, AVerbLoopChunk, ::testing::ValuesIn(ChunkCases()),
                         [](const ::testing::TestParamInfo<ChunkCase>& info) {
                             const ChunkCase& c = info.param;
                             // Test names may hold letters, digits and underscores, so a negative
                             // offset is written with m: -3 becomes _out_atm3.
                             const std::string at =
                                 c.outOffset == 0
                                     ? "_in_place"
                                     : "_out_at" + std::string(c.outOffset < 0 ? "m" : "") +
                                           std::to_string(c.outOffset < 0 ? -c.outOffset
                                                                          : c.outOffset);
                             return "n" + std::to_string(c.length) + (c.adding ? "_adding" : "") +
                                    (c.stereo ? "_stereo" : "_mono") + at +
                                    (c.oneBlock ? "_one_block" : "");
                         });

// ---- the engine, block splits at every width ------------------------------------

struct SplitCase {
    const char* name;
    std::vector<std::pair<int32_t, float>> values;
    int32_t channels;
    bool adding;
    bool separate;
};

// The engine's outputs for `in` through blocks of the sizes given (the last repeats).
hosted::Channels RunEngine(const SplitCase& c, const hosted::Channels& in,
                           const std::vector<int32_t>& blocks) {
    hosted::SetPtr set(NewReverbParameters());
    for (const auto& [index, value] : c.values)
        set->SetValue(index, value);
    hosted::Engine engine(NewReverbEngine, nullptr, set->Interface());
    EXPECT_EQ(engine.Prepare(48000, c.channels), 0);
    EXPECT_EQ(engine.Start(), 0);
    if (!c.separate)
        return engine.RunInPlace(in, blocks, c.adding);
    hosted::Channels source = in;
    // The outputs start at 0.25, not 0, so adding has something to add to and storing must
    // overwrite it.
    hosted::Channels out(in.size(), std::vector<float>(in[0].size(), 0.25f));
    std::vector<float*> ins(in.size()), outs(in.size());
    size_t b = 0;
    for (int32_t done = 0; done < static_cast<int32_t>(in[0].size());) {
        // Sizes {7, 4096, 13, 8191, 3} go on in threes after the fifth block, and the last block
        // is cut to what is left: in blocks of 64, 20000 samples end with one of 32.
        const int32_t n = std::min(blocks[std::min(b++, blocks.size() - 1)],
                                   static_cast<int32_t>(in[0].size()) - done);
        for (size_t k = 0; k < in.size(); ++k) {
            ins[k] = source[k].data() + done;
            outs[k] = out[k].data() + done;
        }
        EXPECT_EQ(engine.ProcessBlock(ins.data(), outs.data(), n, c.adding), n);
        done += n;
    }
    return out;
}

class AVerbLoopSplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(AVerbLoopSplits, EveryWidthAndSplitGivesTheOneSampleLoopInOneBlock) {
    const SplitCase& c = GetParam();
    hosted::Channels in;
    for (int32_t k = 0; k < c.channels; ++k)
        in.push_back(Samples(20000, 7u + static_cast<uint32_t>(k), true));
    ASSERT_EQ(averb_loops::SetLanesForTesting(1), 1);
    const hosted::Channels expected = RunEngine(c, in, {20000});
    // One lane is run again here because the reference is one block of 20000: this pass checks the
    // splits alone.
    for (int32_t lanes : {1, 4, 8}) {
        if (averb_loops::SetLanesForTesting(lanes) != lanes)
            continue;
        SCOPED_TRACE(std::to_string(lanes) + " lanes");
        for (const std::vector<int32_t>& blocks :
             {std::vector<int32_t>{20000}, {1}, {64}, {7, 4096, 13, 8191, 3}, {512, 9, 511}}) {
            const hosted::Channels actual = RunEngine(c, in, blocks);
            for (size_t k = 0; k < in.size(); ++k)
                EXPECT_TRUE(SameBits(actual[k], expected[k]))
                    << "channel " << k << ", first block " << blocks[0];
        }
    }
    averb_loops::SetLanesForTesting(0);
}

using namespace averb_param;

INSTANTIATE_TEST_SUITE_P(
    Settings, AVerbLoopSplits,
    ::testing::Values(
        SplitCase{"DefaultsStereo", {}, 2, false, false},
        SplitCase{"DefaultsMonoAdding", {}, 1, true, false},
        SplitCase{"ShortestDelaysSeparate",
                  {{kSize, 0.0f}, {kWidth, 0.0f}, {kErStart, 0.0f}, {kErWidth, 0.0f}},
                  2,
                  false,
                  true},
        SplitCase{"LosslessAddingSeparate", {{kTime, 1.0f}, {kOutLevel, -30.0f}}, 2, true, true},
        SplitCase{"LongMono",
                  {{kSize, 240.0f}, {kWidth, 0.98f}, {kErStart, 200.0f}, {kErDecay, 0.5f}},
                  1,
                  false,
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

}   // namespace
