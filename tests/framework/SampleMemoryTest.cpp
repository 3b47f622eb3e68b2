// Sample memory: zeroed, on a cache line whatever the size (a loop's lane
// groups at a block-aligned position then never straddle two lines), and
// refused rather than thrown when it cannot be had.
#include "framework/SampleMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

TEST(SampleMemory, IsZeroedAndStartsOnACacheLineAtEverySize) {
    std::vector<SampleBuffer> held;   // kept, so that no size reuses another's block
    for (size_t count : {size_t{1}, size_t{3}, size_t{17}, size_t{8192}, size_t{32768},
                         size_t{40961}, size_t{1} << 20}) {
        SampleBuffer samples = AllocateSamples(count);
        ASSERT_NE(samples, nullptr) << count;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(samples.get()) % kSampleAlignment, 0u) << count;
        EXPECT_TRUE(std::all_of(samples.get(), samples.get() + count, [](float s) {
            return s == 0.0f;
        })) << count;
        samples[count - 1] = 1.0f;   // the whole count is there to write
        held.push_back(std::move(samples));
    }
}

TEST(SampleMemory, RefusesNothingAskedTooMuchAndAnExhaustedBudget) {
    EXPECT_EQ(AllocateSamples(0), nullptr);
    EXPECT_EQ(AllocateSamples(PTRDIFF_MAX / sizeof(float) + 1), nullptr);
    SetSampleAllocationBudgetForTesting(static_cast<long long>(100 * sizeof(float)));
    EXPECT_NE(AllocateSamples(100), nullptr);
    EXPECT_EQ(AllocateSamples(1), nullptr);
    SetSampleAllocationBudgetForTesting(-1);
}

}   // namespace
