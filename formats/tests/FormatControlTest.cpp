// Every control port of every form changes some output sample for some input:
// a port that a form's engine never reads (the mono Echo's second line, the
// mono Chorus's stereo spread) is a dead control a host would show anyway.
// A control counts as alive when, in one of a few settings of the others, one
// of a few values of its range gives other samples than the setting's own.
#include "tests/FormatTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace format_test;

namespace {

constexpr double kRate = 48000.0;
constexpr size_t kFrames = 60000;   // 1.25 s: longer than the longest delay

float At(const ControlInfo& c, float fraction) {
    if (c.toggled)
        return fraction >= 0.5f ? 1.0f : 0.0f;
    const float value = c.minimum + (c.maximum - c.minimum) * fraction;
    return c.integer ? std::round(value) : value;
}

// Settings of all controls: each at one point of its range, or every other
// one low and the rest high (so that a link between two sides has sides that differ).
std::vector<std::vector<float>> Settings(const PlugIn& plugIn) {
    std::vector<std::vector<float>> settings;
    for (float fraction : {0.5f, 0.0f, 1.0f}) {
        std::vector<float> s;
        for (const ControlInfo& c : plugIn.controls)
            s.push_back(At(c, fraction));
        settings.push_back(s);
    }
    for (int32_t parity : {0, 1}) {
        std::vector<float> s;
        for (size_t i = 0; i < plugIn.controls.size(); ++i)
            s.push_back(
                At(plugIn.controls[i], static_cast<int32_t>(i % 2) == parity ? 0.25f : 0.75f));
        settings.push_back(s);
    }
    return settings;
}

std::vector<std::vector<float>> RenderFresh(int32_t row, const std::vector<float>& controls) {
    auto plugIn = Instantiate(Format::Lv2, row, kRate);
    EXPECT_TRUE(plugIn);
    return plugIn ? Render(*plugIn, controls, kFrames, {1024}) : std::vector<std::vector<float>>{};
}

bool ChangesOutput(int32_t row, const PlugIn& plugIn, size_t control,
                   const std::vector<std::vector<float>>& settings,
                   const std::vector<std::vector<std::vector<float>>>& rendered) {
    for (size_t s = 0; s < settings.size(); ++s)
        for (float fraction : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
            std::vector<float> changed = settings[s];
            changed[control] = At(plugIn.controls[control], fraction);
            if (changed[control] != settings[s][control] &&
                RenderFresh(row, changed) != rendered[s])
                return true;
        }
    return false;
}

class EveryForm : public ::testing::TestWithParam<int32_t> {};

TEST_P(EveryForm, EveryControlChangesSomeOutputSample) {
    auto plugIn = Instantiate(Format::Lv2, GetParam(), kRate);
    ASSERT_TRUE(plugIn);
    const auto settings = Settings(*plugIn);
    std::vector<std::vector<std::vector<float>>> rendered;
    for (const auto& s : settings)
        rendered.push_back(RenderFresh(GetParam(), s));
    std::string dead;
    for (size_t c = 0; c < plugIn->controls.size(); ++c)
        if (!ChangesOutput(GetParam(), *plugIn, c, settings, rendered))
            dead += (dead.empty() ? "" : ", ") + plugIn->controls[c].name;
    EXPECT_EQ(dead, "") << Identifier(Format::Ladspa, GetParam())
                        << " has controls that change nothing";
}

INSTANTIATE_TEST_SUITE_P(Rows, EveryForm, ::testing::Range(0, 16),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return Identifier(Format::Ladspa, info.param);
                         });

}   // namespace
