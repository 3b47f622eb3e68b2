// The lane dispatch: the widest runnable form at load, a test's choice among
// the forms that exist, and a refused choice that changes nothing.
#include "framework/LaneDispatch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Form {
    int32_t lanes;
};

constexpr Form kOne{1};
constexpr Form kFour{4};
constexpr Form kEight{8};

struct DispatchCase {
    bool four;
    bool eight;
};

class LaneDispatchForms : public ::testing::TestWithParam<DispatchCase> {};

TEST_P(LaneDispatchForms, SelectsOnlyFormsThatRunHere) {
    const DispatchCase c = GetParam();
    LaneDispatch<Form> dispatch(&kOne, c.four ? &kFour : nullptr, c.eight ? &kEight : nullptr);
    const bool eightRuns = c.eight && ProcessorHasAvx();
    const int32_t widest = eightRuns ? 8 : c.four ? 4 : 1;
    EXPECT_EQ(dispatch.Current().lanes, widest);

    ASSERT_EQ(dispatch.SelectForTesting(1), 1);
    EXPECT_EQ(dispatch.Current().lanes, 1);
    // A form that is missing, or not a width at all, is refused and the choice stays.
    for (int32_t lanes : {2, 3, 16, -1})
        EXPECT_EQ(dispatch.SelectForTesting(lanes), 0) << lanes;
    EXPECT_EQ(dispatch.SelectForTesting(4), c.four ? 4 : 0);
    EXPECT_EQ(dispatch.Current().lanes, c.four ? 4 : 1);
    EXPECT_EQ(dispatch.SelectForTesting(8), eightRuns ? 8 : 0);
    EXPECT_EQ(dispatch.Current().lanes, eightRuns ? 8 : c.four ? 4 : 1);

    ASSERT_EQ(dispatch.SelectForTesting(1), 1);
    EXPECT_EQ(dispatch.SelectForTesting(0), 0);   // back to the widest
    EXPECT_EQ(dispatch.Current().lanes, widest);
}

INSTANTIATE_TEST_SUITE_P(Builds, LaneDispatchForms,
                         ::testing::Values(DispatchCase{false, false}, DispatchCase{true, false},
                                           DispatchCase{false, true}, DispatchCase{true, true}));

}   // namespace
