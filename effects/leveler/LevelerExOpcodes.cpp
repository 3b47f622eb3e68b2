/*
 * Describes the single Volume parameter as a constant table and hands that table to the
 * KParameterSet base.
 */
#include "effects/leveler/LevelerExOpcodes.h"

namespace {

constexpr ParamSpec kParams[1] = {
    {"Gain", "Volume", VC_PARAM_NUMBER, -48.0f, 12.0f, 0.1f, "dB", 0, 0.0f, 1, true},
};
constexpr int32_t kDefaultOrder[1] = {0};
constexpr ParamTable kTable = {"Leveler Multi", 1, kParams, kDefaultOrder};

}   // namespace

LevelerExOpcodes::LevelerExOpcodes() : KParameterSet(kTable) {}
