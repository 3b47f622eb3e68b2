// A small in-process host of the LV2 binary and the LADSPA library for the
// format tests: it loads both with dlopen and drives one plug-in through
// either format's descriptor the same way.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace format_test {

struct ControlInfo {
    std::string name;
    float minimum = 0.0f;
    float maximum = 0.0f;
    bool toggled = false;
    bool integer = false;
};

// One instance; ports in the formats' common order: inputs, outputs, controls.
class PlugIn {
public:
    virtual ~PlugIn() = default;
    virtual void Connect(uint32_t port, float* data) = 0;
    virtual void Activate() = 0;
    virtual void Run(uint32_t samples) = 0;
    virtual void Deactivate() = 0;

    int32_t ins = 0;
    int32_t outs = 0;
    std::vector<ControlInfo> controls;   // from the LADSPA hints (the same ports in both)
};

enum class Format { Lv2, Ladspa };

// The number of plug-ins in each library (the same rows in both).
int32_t PlugInCount(Format format);
std::string Identifier(Format format, int32_t index);   // URI or label

// Null when the library refuses the rate.
std::unique_ptr<PlugIn> Instantiate(Format format, int32_t index, double rate);

// Deterministic noise in [-0.5, 0.5).
std::vector<float> Noise(size_t frames, uint32_t seed);

// Runs frames of per-channel noise through an instance with separate buffers,
// in blocks of the given sizes (repeated); controls are set before the first block.
std::vector<std::vector<float>> Render(PlugIn& plugIn, const std::vector<float>& controls,
                                       size_t frames, const std::vector<uint32_t>& blocks);

// The controls' default values as the LADSPA hints give them is not exact; tests
// take a value of each range instead: its middle, 1 for a toggle, the last entry
// of an enumeration.
std::vector<float> MiddleValues(const PlugIn& plugIn);

}   // namespace format_test
