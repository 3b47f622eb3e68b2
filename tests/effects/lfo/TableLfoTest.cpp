// The table oscillator against the plain definition entry = floor(n x step)
// mod the table length, with steps that float holds exactly so that the
// reference is exact; run as one value copied into blocks of every split, as
// the AutoPanner runs it. And the edges: a step clamped to a table length
// either way, no rate, a free-running phase.
#include "effects/lfo/TableLfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int32_t kSize = TableLfo::kTableSize;

std::vector<float> EntryIndices() {
    std::vector<float> table(kSize);
    for (int32_t i = 0; i < kSize; ++i)
        table[static_cast<size_t>(i)] = static_cast<float>(i);
    return table;
}

struct TableCase {
    const char* name;
    float stepEntries;   // per sample, at a rate of one table length per second
    std::vector<int32_t> blocks;
};

class TableLfoSplit : public ::testing::TestWithParam<TableCase> {};

TEST_P(TableLfoSplit, ReadsWhereThePlainPhaseLands) {
    const TableCase& c = GetParam();
    const std::vector<float> table = EntryIndices();
    TableLfo lfo;
    lfo.SetFrequency(c.stepEntries);   // before the rate: kept for Prepare
    lfo.Prepare(table.data(), kSize);
    ASSERT_EQ(lfo.PhaseStep(), c.stepEntries);
    int64_t n = 0;
    for (int32_t block : c.blocks) {
        TableLfo local = lfo;   // as a block holds it
        for (int32_t i = 0; i < block; ++i) {
            ++n;
            const double exact =
                std::fmod(static_cast<double>(c.stepEntries) * static_cast<double>(n), kSize);
            const double expected = std::floor(exact < 0.0 ? exact + kSize : exact);
            ASSERT_EQ(local.Step(), static_cast<float>(expected)) << "sample " << n;
        }
        lfo = local;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, TableLfoSplit,
    ::testing::Values(TableCase{"OneBlock", 3.0f, {20000}},
                      TableCase{"SingleSamples", 0.5f, std::vector<int32_t>(9000, 1)},
                      TableCase{"UnevenBackwards", -7.25f, {1, 511, 512, 513, 2, 4097, 3}},
                      TableCase{"NearlyATableLength", 4095.0f, {7, 100, 1000}},
                      TableCase{"NearlyATableLengthBackwards", -4095.0f, {1000, 33}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableLfo, StepStaysWithinATableLengthAndNeedsARate) {
    TableLfo lfo;
    lfo.SetFrequency(50.0f);            // five table lengths per sample at 10 Hz
    EXPECT_EQ(lfo.PhaseStep(), 0.0f);   // no rate yet: the phase stands still
    const std::vector<float> table = EntryIndices();
    lfo.Prepare(table.data(), 10);
    EXPECT_EQ(lfo.PhaseStep(), kSize - 1.0f);
    lfo.SetFrequency(-1e30f);
    EXPECT_EQ(lfo.PhaseStep(), -(kSize - 1.0f));
    for (int32_t i = 0; i < 1000; ++i) {
        const float value = lfo.Step();
        ASSERT_TRUE(lfo.Phase() >= 0.0f && lfo.Phase() <= kSize) << lfo.Phase();
        ASSERT_TRUE(value >= 0.0f && value < kSize);
    }
}

TEST(TableLfo, PhaseRunsOnThroughReleaseUntilPrepareOrReset) {
    const std::vector<float> table = EntryIndices();
    TableLfo lfo;
    lfo.Prepare(table.data(), kSize);
    lfo.SetFrequency(10.0f);
    for (int32_t i = 0; i < 5; ++i)
        lfo.Step();
    lfo.Release();
    EXPECT_FALSE(lfo.Prepared());
    EXPECT_EQ(lfo.Phase(), 50.0f);
    lfo.Prepare(table.data(), kSize);
    EXPECT_EQ(lfo.Phase(), 0.0f);
    EXPECT_EQ(lfo.PhaseStep(), 10.0f);
    lfo.Step();
    lfo.Reset();
    EXPECT_EQ(lfo.Phase(), 0.0f);
}

}   // namespace
