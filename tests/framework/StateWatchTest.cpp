// Which blocks an effect's state is looked at after: quiet, once every
// kQuietFactor times the samples a whole look reads; while a value is out of
// its range, every block's writes, and so on for kSettleLines line lengths
// after the values are back, also when an in-range value arrives meanwhile.
#include "framework/StateWatch.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int32_t kLength = 1000;
constexpr int32_t kLines = 2;
constexpr int32_t kBlock = 100;

TEST(StateWatch, QuietLooksAtTheWholeStateOnceEveryFactorTimesIt) {
    StateWatch watch;
    constexpr int64_t kInterval = StateWatch::kQuietFactor * kLength * kLines;
    int64_t samples = 0;
    int32_t looks = 0;
    for (int32_t block = 0; block < 3 * kInterval / kBlock; ++block) {
        samples += kBlock;
        const int32_t behind = watch.Due(kBlock, kLength, kLines);
        if (behind == 0)
            continue;
        EXPECT_EQ(behind, kLength);
        EXPECT_EQ(samples % kInterval, 0) << "a look after " << samples << " samples";
        ++looks;
    }
    EXPECT_EQ(looks, 3);
}

TEST(StateWatch, OutOfRangeLooksAtEveryBlockUntilTwoLinesAfterTheReturn) {
    StateWatch watch;
    watch.SetWatchful(true);
    EXPECT_EQ(watch.Due(kBlock, kLength, kLines), kBlock);
    EXPECT_EQ(watch.Due(5 * kLength, kLength, kLines), kLength);   // a block longer than the line
    watch.SetWatchful(false);
    constexpr int64_t kSettleBlocks = StateWatch::kSettleLines * kLength / kBlock;
    for (int64_t block = 0; block < kSettleBlocks; ++block) {
        if (block == kSettleBlocks / 2)
            watch.SetWatchful(false);   // another in-range value: the settling runs on
        EXPECT_EQ(watch.Due(kBlock, kLength, kLines), kBlock) << "block " << block;
    }
    EXPECT_EQ(watch.Due(kBlock, kLength, kLines), 0);
    watch.SetWatchful(false);
    EXPECT_EQ(watch.Due(kBlock, kLength, kLines), 0);
}

}   // namespace
