// The wrappers' audio path allocates nothing and takes no lock: every plug-in
// of both formats runs blocks of several sizes, 0 included, with every control
// changed before each block, the first of them on a thread that has run
// nothing of the library before. The libraries are loaded at run time, and
// every heap request they make (malloc and its kin, whoever asks) and every
// mutex they lock is counted (HeapCount.h).
#include "HeapCount.h"
#include "tests/FormatTestHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

using namespace format_test;

class RunPath : public ::testing::TestWithParam<int32_t> {};

TEST_P(RunPath, AllocatesNothingWhileControlsChange) {
    for (Format format : {Format::Lv2, Format::Ladspa}) {
        auto plugIn = Instantiate(format, GetParam(), 48000.0);
        ASSERT_TRUE(plugIn);
        const int32_t channels = std::max(plugIn->ins, plugIn->outs);
        std::vector<std::vector<float>> buffers;
        for (int32_t c = 0; c < channels; ++c)
            buffers.push_back(Noise(4096, static_cast<uint32_t>(c + 7)));
        std::vector<float> controls(plugIn->controls.size());
        const uint32_t first = static_cast<uint32_t>(plugIn->ins + plugIn->outs);
        for (size_t i = 0; i < controls.size(); ++i) {
            controls[i] = plugIn->controls[i].minimum;
            plugIn->Connect(first + static_cast<uint32_t>(i), &controls[i]);
        }
        for (int32_t c = 0; c < plugIn->ins; ++c)
            plugIn->Connect(static_cast<uint32_t>(c), buffers[static_cast<size_t>(c)].data());
        for (int32_t c = 0; c < plugIn->outs; ++c)
            plugIn->Connect(static_cast<uint32_t>(plugIn->ins + c),
                            buffers[static_cast<size_t>(c)].data());
        plugIn->Activate();
        // The wrappers own their engines alone (opcode 80): not even the engine lock.
        heap_count::Counts counts;
        std::thread audio([&] {
            heap_count::Begin();
            const uint32_t sizes[] = {64, 0, 1, 511, 4096, 333};
            for (int round = 0; round < 12; ++round) {
                for (size_t i = 0; i < controls.size(); ++i) {
                    const ControlInfo& c = plugIn->controls[i];
                    controls[i] = round % 3 == 0   ? c.maximum
                                  : round % 3 == 1 ? c.minimum
                                                   : (c.minimum + c.maximum) * 0.5f;
                }
                plugIn->Run(sizes[round % 6]);
            }
            counts = heap_count::End();
        });
        audio.join();
        plugIn->Deactivate();
        EXPECT_EQ(counts.heapCalls, 0) << Identifier(format, GetParam()) << ": " << counts;
        EXPECT_EQ(counts.lockCalls, 0) << Identifier(format, GetParam()) << ": " << counts;
    }
}

// Test names use the LADSPA label because the LV2 URI holds colons and slashes, which gtest does
// not accept in names.
INSTANTIATE_TEST_SUITE_P(Rows, RunPath, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return Identifier(Format::Ladspa, info.param);
                         });
