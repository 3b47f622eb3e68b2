// What a tail left out. A test plays an impulse of 1 as the last sample before
// the stop (in place, so the impulse is heard), collects the tail and then goes
// on with silence: everything after the tail must lie 60 dB below the peak of
// the response, and a tail stays within the minute.
#pragma once

#include "tests/support/GuardedChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>

namespace tail_end {

using test_support::Channels;

// One row of a table: the effect's settings at a rate and channel count, and
// `kept` > 0 where the tail had this length before it followed the loop and
// must keep it.
template <typename Settings>
struct Case {
    const char* name;
    int32_t rate;
    int32_t channels;
    Settings settings;
    int64_t kept;
};

template <typename Settings>
void PrintTo(const Case<Settings>& c, std::ostream* os) {
    *os << c.name;
}

// 64 samples per channel, the last one 1.
inline Channels Impulse(int32_t channels) {
    Channels signal(static_cast<size_t>(channels), std::vector<float>(64, 0.0f));
    for (auto& channel : signal)
        channel.back() = 1.0f;
    return signal;
}

inline float PeakOf(const Channels& signal) {
    float peak = 0.0f;
    for (const auto& channel : signal)
        for (float x : channel)
            peak = std::max(peak, std::fabs(x));
    return peak;
}

inline void ExpectNothingAudibleLeftOut(const Channels& response, const Channels& tail,
                                        const Channels& after, int32_t rate, int64_t kept) {
    ASSERT_FALSE(tail.empty());
    const auto length = static_cast<int64_t>(tail[0].size());
    EXPECT_LE(length, int64_t{60} * rate);
    if (kept > 0) {
        EXPECT_EQ(length, kept);
    }
    const float peak = std::max(PeakOf(response), PeakOf(tail));
    const float cut = PeakOf(after);
    EXPECT_LE(cut, 1e-3f * peak) << "tail of " << length << " samples leaves out "
                                 << 20.0 * std::log10(cut / peak) << " dB";
}

}   // namespace tail_end
