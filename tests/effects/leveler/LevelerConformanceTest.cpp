// Leveler: which host values an apply takes while the link sits exactly on its threshold.
#include "effects/leveler/Leveler.h"
#include "effects/leveler/LevelerOpcodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Host mode 2: the engine stores nothing into the module's default set when it goes.
int32_t VC_CDECL Mode2Host(void*, EngineInterface*, int32_t request, intptr_t, intptr_t) {
    return request == VC_REQUEST_MODE ? 2 : 0;
}

// A host parameter set that admits only the indices in `admitted` for reading.
struct SelectiveSet {
    OpcodesInterface iface{};
    float values[4] = {};
    unsigned admitted = 0;

    SelectiveSet() {
        iface.admitsRead = AdmitsRead;
        iface.getValue = GetValue;
        iface.object = this;
    }
    static SelectiveSet* Of(OpcodesInterface* self) {
        return static_cast<SelectiveSet*>(self->object);
    }
    static int32_t VC_CDECL AdmitsRead(OpcodesInterface* self, int32_t index) {
        return index >= 0 && index < 4 && ((Of(self)->admitted >> index) & 1u) != 0;
    }
    static float VC_CDECL GetValue(OpcodesInterface* self, int32_t index) {
        return index >= 0 && index < 4 ? Of(self)->values[index] : 0.0f;
    }
};

// 0.05 is a single-precision constant; the power is taken in double.
float Gain(float db) { return static_cast<float>(std::pow(10.0, static_cast<double>(0.05f) * db)); }

struct LinkCase {
    float link;        // Stereo Link in effect before the apply
    float rightGain;   // gain of the right channel after only Volume Right was applied
};

class LevelerLinkThreshold : public ::testing::TestWithParam<LinkCase> {};

// Volume Right is taken only while the link is below 0.5; the right gain is
// tied to the left only while it is above 0.5. At exactly 0.5 neither happens.
TEST_P(LevelerLinkThreshold, VolumeRightOnlyBelowHalf) {
    const LinkCase c = GetParam();
    LevelerOpcodes initial;
    initial.SetValue(LevelerOpcodes::kVolumeLeft, -6.0f);
    initial.SetValue(LevelerOpcodes::kVolumeRight, 0.0f);
    initial.SetValue(LevelerOpcodes::kStereoLink, c.link);
    initial.SetValue(LevelerOpcodes::kMixToMono, 0.0f);
    WholeEngine<Leveler> engine(Mode2Host, nullptr, initial.Interface());
    int32_t rate = 44100, channels = 2;
    ASSERT_EQ(engine.Prepare(&rate, &channels, nullptr, nullptr), 0);

    SelectiveSet host;
    host.values[LevelerOpcodes::kVolumeRight] = -20.0f;
    host.admitted = 1u << LevelerOpcodes::kVolumeRight;
    engine.ApplyParameters(&host.iface);

    std::vector<float> left(8, 1.0f), right(8, 1.0f), outL(8, 0.0f), outR(8, 0.0f);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {outL.data(), outR.data()};
    AudioBlock block{};
    block.inputs = ins;
    block.outputs = outs;
    block.sampleCount = 8;
    ASSERT_EQ(engine.Process(&block, 0), 8);
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(outL[i], Gain(-6.0f)) << i;
        ASSERT_EQ(outR[i], c.rightGain) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, LevelerLinkThreshold,
                         ::testing::Values(LinkCase{0.0f, Gain(-20.0f)},
                                           LinkCase{0.49f, Gain(-20.0f)}, LinkCase{0.5f, 1.0f},
                                           LinkCase{1.0f, Gain(-6.0f)}));

}   // namespace
