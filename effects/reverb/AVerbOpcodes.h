// AVerbOpcodes: the nine Reverb parameters, stored in index order.
#pragma once

#include "framework/KParameterSet.h"

#include <cstdint>

namespace averb_param {
constexpr int32_t kSize = 0;       // ms: a position in the prime table
constexpr int32_t kWidth = 1;      // spread of the comb delays in the table
constexpr int32_t kTime = 2;       // comb feedback
constexpr int32_t kErStart = 3;    // ms: a position in the prime table
constexpr int32_t kErWidth = 4;    // spread of the tap delays in the table
constexpr int32_t kErGain = 5;     // dB: direct input in the early-reflection sum
constexpr int32_t kErDecay = 6;    // gain from one tap to the next
constexpr int32_t kErOutput = 7;   // dB
constexpr int32_t kOutLevel = 8;   // dB
constexpr int32_t kCount = 9;
}   // namespace averb_param

class AVerbOpcodes : public KParameterSet<AVerbOpcodes, averb_param::kCount> {
public:
    AVerbOpcodes();
};
