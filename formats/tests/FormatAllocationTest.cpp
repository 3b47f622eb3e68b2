// The wrappers' audio path allocates nothing: every plug-in of both formats
// runs blocks of several sizes, 0 included, with every control changed before
// each block, under a global operator new that counts.
#include "tests/FormatTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Counting is per thread, so allocations made by other threads during a run are neither counted
// nor able to race on the total.
thread_local bool counting = false;
thread_local long long allocations = 0;

void* Allocate(std::size_t size) {
    if (counting)
        ++allocations;
    // malloc(0) may return null, which the throwing forms would report as bad_alloc; asking for
    // one byte keeps null for real failure.
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// The replacements pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
// The nothrow forms count too, but hand a failed malloc back as null.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

using namespace format_test;

class RunPath : public ::testing::TestWithParam<int32_t> {};

TEST_P(RunPath, AllocatesNothingWhileControlsChange) {
    for (Format format : {Format::Lv2, Format::Ladspa}) {
        auto plugIn = Instantiate(format, GetParam(), 48000.0);
        ASSERT_TRUE(plugIn);
        // Input c and output c share buffer c, so the runs are in place; an output beyond the
        // inputs has a buffer to itself.
        const int32_t channels = std::max(plugIn->ins, plugIn->outs);
        std::vector<std::vector<float>> buffers;
        for (int32_t c = 0; c < channels; ++c)
            buffers.push_back(Noise(4096, static_cast<uint32_t>(c + 7)));
        std::vector<float> controls(plugIn->controls.size());
        const uint32_t first = static_cast<uint32_t>(plugIn->ins + plugIn->outs);
        for (size_t i = 0; i < controls.size(); ++i) {
            controls[i] = plugIn->controls[i].minimum;
            // The port is given the element's address, so controls must not be resized afterwards;
            // writing controls[i] is enough to change the value.
            plugIn->Connect(first + static_cast<uint32_t>(i), &controls[i]);
        }
        for (int32_t c = 0; c < plugIn->ins; ++c)
            plugIn->Connect(static_cast<uint32_t>(c), buffers[static_cast<size_t>(c)].data());
        for (int32_t c = 0; c < plugIn->outs; ++c)
            plugIn->Connect(static_cast<uint32_t>(plugIn->ins + c), buffers[static_cast<size_t>(c)].data());
        plugIn->Activate();
        // Counting starts after Activate, so setup may allocate.
        allocations = 0;
        counting = true;
        const uint32_t sizes[] = {0, 1, 64, 511, 4096, 333};
        for (int round = 0; round < 12; ++round) {
            for (size_t i = 0; i < controls.size(); ++i) {
                const ControlInfo& c = plugIn->controls[i];
                // Maximum, minimum and middle take turns: rounds 0, 1 and 2 run 0, 1 and 64 frames
                // with them. Starting from the minimum makes round 0 a change as well.
                controls[i] = round % 3 == 0 ? c.maximum : round % 3 == 1 ? c.minimum
                                                                          : (c.minimum + c.maximum) * 0.5f;
            }
            plugIn->Run(sizes[round % 6]);
        }
        // Switched off before Deactivate and the check, whose Identifier string may allocate.
        counting = false;
        plugIn->Deactivate();
        EXPECT_EQ(allocations, 0) << Identifier(format, GetParam());
    }
}

// Test names use the LADSPA label because the LV2 URI holds colons and slashes, which gtest does
// not accept in names.
INSTANTIATE_TEST_SUITE_P(Rows, RunPath, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return Identifier(Format::Ladspa, info.param);
                         });
