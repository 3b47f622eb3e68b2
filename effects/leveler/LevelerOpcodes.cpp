/*
 * Declares four parameters as a constant table for the KParameterSet base and supplies display
 * texts for three of them. GetValueText reads the held values through Peek on each call, so Volume
 * Right's text follows the link switch while its own value stays untouched.
 */
#include "effects/leveler/LevelerOpcodes.h"

#include "framework/FormatValueText.h"

#include <algorithm>
#include <cstring>

namespace {

// The switches' unit is one space.
constexpr ParamSpec kParams[4] = {
    {"left", "Volume Left", VC_PARAM_NUMBER, -48.0f, 12.0f, 0.1f, "dB", 0, -6.0f, 1, true},
    {"right", "Volume Right", VC_PARAM_TEXT, -48.0f, 12.0f, 0.1f, "dB", 1, -6.0f, 1, true},
    {"lnk", "Stereo Link", VC_PARAM_TEXT, 0.0f, 1.0f, 1.0f, " ", 2, 1.0f, 0, true},
    {"mix", "Mix to mono", VC_PARAM_TEXT, 0.0f, 1.0f, 1.0f, " ", 3, 0.0f, 0, true},
};
constexpr int32_t kDefaultOrder[4] = {0, 1, 2, 3};
constexpr ParamTable kTable = {"Leveler", 4, kParams, kDefaultOrder};

// For the texts, exactly 0.5 counts as on.
constexpr float kSwitchThreshold = 0.5f;

// Copies text and its zero, cut to the caller's size.
void WriteText(const char* text, char* buffer, int32_t size) {
    // Must precede the subtraction below: a size of 0 would wrap limit to the largest size_t.
    if (buffer == nullptr || size <= 0)
        return;
    // One byte stays reserved for the zero: size 4 cuts "LINKED" to "LIN", size 1 leaves an empty
    // string.
    const size_t limit = static_cast<size_t>(size) - 1;
    const size_t length = std::min(std::strlen(text), limit);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}   // namespace

LevelerOpcodes::LevelerOpcodes() : KParameterSet(kTable) {}

void LevelerOpcodes::GetValueText(int32_t index, char* buffer, int32_t size) {
    const bool linked = Peek(kStereoLink) >= kSwitchThreshold;
    switch (index) {
    case kVolumeRight:
        if (linked)
            WriteText("LINKED", buffer, size);
        else
            FormatValueText(Peek(kVolumeRight), buffer, size);
        return;
    case kStereoLink: WriteText(linked ? "LINKED" : " OFF", buffer, size); return;
    case kMixToMono:
        WriteText(Peek(kMixToMono) >= kSwitchThreshold ? "   ON " : "   OFF", buffer, size);
        return;
    default: return;   // Volume Left is a number the editor formats itself
    }
}
