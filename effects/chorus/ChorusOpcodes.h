// ChorusOpcodes: the ten Chorus parameters. Values are stored in an order of
// their own (see the table), not in index order.
#pragma once

#include "framework/KParameterSet.h"

#include <cstdint>

namespace chorus_param {
constexpr int32_t kDelay = 0;         // ms
constexpr int32_t kFrequency = 1;     // Hz
constexpr int32_t kWidth = 2;         // fraction
constexpr int32_t kFeedback = 3;      // fraction
constexpr int32_t kBalance = 4;       // fraction
constexpr int32_t kGlimmer1 = 5;      // fraction of a cycle
constexpr int32_t kGlimmer2 = 6;      // fraction of a cycle
constexpr int32_t kSpread = 7;        // fraction
constexpr int32_t kMix = 8;           // fraction
constexpr int32_t kOutputLevel = 9;   // dB
constexpr int32_t kCount = 10;
}   // namespace chorus_param

class ChorusOpcodes : public KParameterSet<ChorusOpcodes, chorus_param::kCount> {
public:
    ChorusOpcodes();
};
