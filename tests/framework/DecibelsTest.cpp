// The decibel conversions every effect shares, pinned to the float they give.
#include "framework/Decibels.h"

#include <gtest/gtest.h>

namespace {

struct DbCase {
    float db;
    float gain;       // float of 10^(0.05f x dB) with the power in double
    float reported;   // float of 20 log10(gain) in double
};

class Decibels : public ::testing::TestWithParam<DbCase> {};

TEST_P(Decibels, GainIsTheDoublePowerAndTheReportComesFromIt) {
    const DbCase& c = GetParam();
    EXPECT_EQ(decibels::ToGain(c.db), c.gain) << c.db;
    EXPECT_EQ(decibels::FromGain(c.gain), c.reported) << c.db;
}

// 0 dB must be exactly 1 both ways (the Leveler Multi then leaves a block alone).
// A float power, a float product of dB and 0.05, a double 0.05 or dB / 20 each
// miss at least one gain here; a float log10 misses the reports of -6 and 6.
INSTANTIATE_TEST_SUITE_P(Table, Decibels,
                         ::testing::Values(DbCase{0.0f, 1.0f, 0.0f},
                                           DbCase{-6.0f, 0x1.009b9cp-1f, -0x1.800002p+2f},
                                           DbCase{6.0f, 0x1.fec984p+0f, 0x1.800002p+2f},
                                           DbCase{12.0f, 0x1.fd93c2p+1f, 12.0f},
                                           DbCase{-20.0f, 0x1.999998p-4f, -20.0f},
                                           DbCase{-48.0f, 0x1.04e74cp-8f, -48.0f},
                                           DbCase{-96.0f, 0x1.09e6a2p-16f, -96.0f},
                                           DbCase{-7.5f, 0x1.afd134p-2f, -0x1.e00002p+2f}));

}   // namespace
