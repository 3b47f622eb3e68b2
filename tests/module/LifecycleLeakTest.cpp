// 1000 lives of every effect through the plug-in table: create, prepare,
// process, release, close. Every object must be gone afterwards; in the
// native-asan build LeakSanitizer also checks that no memory stayed behind.
#include "ModuleTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using module_host::Engine;
using module_host::Host;

constexpr int32_t kCycles = 1000;
constexpr int32_t kBlock = 256;

class LifecycleLeak : public ModuleTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(LifecycleLeak, ThousandCyclesLeaveNothingAlive) {
    const int32_t row = GetParam();
    Host host;
    host.modeAnswer = VC_HOST_MODE_2;   // the default sets stay as they are
    std::vector<std::vector<float>> channels(2, std::vector<float>(kBlock, 0.5f));
    int32_t failures = 0;
    for (int32_t cycle = 0; cycle < kCycles; ++cycle) {
        Engine engine(row, &host);
        ASSERT_TRUE(engine);
        // Alternate the formats so that prepare takes both channel paths.
        const int32_t channelCount = 1 + cycle % 2;
        if (engine.Prepare(cycle % 3 == 0 ? 48000 : 44100, channelCount) != 0)
            ++failures;
        engine.ProcessInPlace(channels, kBlock / 2);
        engine.Dispatch(VC_OP_RELEASE);
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, LifecycleLeak, ::testing::Range(0, 7),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             std::string name = module_host::kRowNames[info.param];
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}   // namespace
