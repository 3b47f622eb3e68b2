/*
 * Describes the Echo's parameters in a constant table for the shared parameter set and writes
 * display text for Link and Balance. Both texts depend on the stored Link value, so a change of
 * Link also changes what Balance shows.
 */
#include "effects/echo/AnEchoOpcodes.h"

#include "framework/FormatValueText.h"

#include <cstring>

namespace {

constexpr ParamSpec kEchoParams[AnEchoOpcodes::kCount] = {
    // shortId, name, kind, min, max, step, unit, storage slot, default, flags, user
    {"dly1", "Delay 1", VC_PARAM_NUMBER, 0.5f, 1000.0f, 0.5f, "ms", 1, 500.0f, 0, true},
    {"fdb1", "Feedback 1", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 3, 0.5f, 0, true},
    {"link", "Link 1-2", VC_PARAM_TEXT, 0.0f, 1.0f, 1.0f, " ", 0, 0.0f, 0, true},
    {"dly2", "Delay 2", VC_PARAM_NUMBER, 0.5f, 1000.0f, 0.5f, "ms", 2, 250.0f, 0, true},
    {"fdb2", "Feedback 2", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 4, 0.0f, 0, true},
    {"bal", "Del. Balance", VC_PARAM_TEXT, 0.0f, 1.0f, 0.01f, "%", 5, 0.5f, 0, true},
    {"voll", "Vol Left", VC_PARAM_NUMBER, -96.0f, 0.0f, 0.5f, "dB", 6, -6.0f, 0, true},
    {"volr", "Vol Right", VC_PARAM_NUMBER, -96.0f, 0.0f, 0.5f, "dB", 7, -6.0f, 0, true},
};

// Parameter indices in the same sequence as the storage slots: Link first, then both delays, then
// both feedbacks.
constexpr int32_t kEchoDefaultOrder[AnEchoOpcodes::kCount] = {2, 0, 3, 1, 4, 5, 6, 7};

constexpr ParamTable kEchoTable = {"Echo", AnEchoOpcodes::kCount, kEchoParams, kEchoDefaultOrder};

// Copies text and its zero into at most `size` bytes, cutting a longer text.
void CopyText(const char* text, char* buffer, int32_t size) {
    // A size of 0 or less must stop here, since size - 1 would turn into a huge unsigned count
    // below.
    if (buffer == nullptr || size <= 0)
        return;
    const size_t length = std::strlen(text);
    // One byte stays reserved for the zero: with size 4, "LINKED" becomes "LIN".
    const size_t copied = length < static_cast<size_t>(size - 1) ? length
                                                                 : static_cast<size_t>(size - 1);
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
}

}   // namespace

AnEchoOpcodes::AnEchoOpcodes() : KParameterSet(kEchoTable) {}

void AnEchoOpcodes::GetValueText(int32_t index, char* buffer, int32_t size) {
    // For other indices the buffer is left untouched.
    if (index != kLink && index != kBalance)
        return;
    // Tested before the index, so that Balance reads as linked too.
    if (Peek(kLink) >= kLinkOn) {
        CopyText("LINKED", buffer, size);
        return;
    }
    if (index == kLink)
        CopyText(" OFF", buffer, size);
    else
        FormatValueText(Peek(kBalance) * 100.0f, buffer, size);
}
