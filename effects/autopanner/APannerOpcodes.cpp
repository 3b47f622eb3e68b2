#include "effects/autopanner/APannerOpcodes.h"

#include <algorithm>
#include <cstring>

namespace {

using namespace apanner_param;

// Rows follow the apanner_param indices, so a row and its constant must move together.
constexpr ParamSpec kAPannerParams[kCount] = {
    {"freq", "LFO Freq", VC_PARAM_NUMBER, 0.1f, 50.0f, 0.01f, "Hz ", 0, 0.1f, 1, true},
    {"width", " Width  ", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 1, 0.75f, 1, true},
    {"type", "Waveform", VC_PARAM_TEXT, 0.0f, 0.5f, 0.5f, " ", 2, 0.0f, 1, true},
    {"outl", "Out Left", VC_PARAM_NUMBER, -96.0f, 6.0f, 0.5f, "dB", 3, 0.0f, 1, true},
    {"outr", "Out Right", VC_PARAM_NUMBER, -96.0f, 6.0f, 0.5f, "dB", 4, 0.0f, 1, true},
};
constexpr int32_t kDefaultOrder[kCount] = {0, 1, 2, 3, 4};
constexpr ParamTable kAPannerTable{"AutoPanner", kCount, kAPannerParams, kDefaultOrder};

// Each text is eight characters and its zero.
constexpr int32_t kTextBytes = 9;

const char* WaveformText(APannerWaveform waveform) {
    switch (waveform) {
    case APannerWaveform::Sine: return "  SINE  ";
    case APannerWaveform::Pulse: return " PULSE  ";
    case APannerWaveform::Triangle: return "TRIANGLE";
    }
    return "";
}

}   // namespace

APannerWaveform WaveformOf(float value) {
    // Widening matters at the edges: 0.33f becomes about 0.330000013, so it already selects the
    // pulse. NaN fails both tests and gives the triangle.
    const double v = value;
    if (v < 0.33)
        return APannerWaveform::Sine;
    if (v < 0.66)
        return APannerWaveform::Pulse;
    return APannerWaveform::Triangle;
}

APannerOpcodes::APannerOpcodes() : KParameterSet(kAPannerTable) {}

void APannerOpcodes::GetValueText(int32_t index, char* buffer, int32_t size) {
    if (index != kWaveform || buffer == nullptr || size <= 0)
        return;
    const int32_t bytes = std::min(size, kTextBytes);
    // A size of 4 copies three characters and then the zero; a size of 1 writes only the zero.
    std::memcpy(buffer, WaveformText(WaveformOf(Peek(kWaveform))), static_cast<size_t>(bytes - 1));
    buffer[bytes - 1] = '\0';
}
