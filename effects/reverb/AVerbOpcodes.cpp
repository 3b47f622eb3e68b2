/*
 * Describes the nine parameters in one constant table and hands it to the base class. The rows
 * must keep the order of the averb_param indices, because values are stored by index.
 */
#include "effects/reverb/AVerbOpcodes.h"

namespace {

using namespace averb_param;

// The short identifiers do not follow the names: Size is "width", Width is "spread".
constexpr ParamSpec kAVerbParams[kCount] = {
    {"width", "Size", VC_PARAM_NUMBER, 0.0f, 250.0f, 0.5f, "ms", 0, 50.0f, 1, true},
    {"spread", "Width", VC_PARAM_NUMBER, 0.0f, 0.98f, 0.01f, "amount", 1, 0.33f, 1, true},
    {"feed", "Time", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "amount", 2, 0.85f, 1, true},
    {"fwidth", "ER Start", VC_PARAM_NUMBER, 0.0f, 250.0f, 0.5f, "millisec", 3, 25.0f, 1, true},
    {"fspread", "ER Width", VC_PARAM_NUMBER, 0.0f, 0.98f, 0.01f, "amount", 4, 0.6f, 1, true},
    {"gain", "ER Gain", VC_PARAM_NUMBER, -40.0f, 0.0f, 0.5f, "ER/Direc", 5, -20.0f, 1, true},
    {"gaind", "ER Decay", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "amount", 6, 0.9f, 1, true},
    {"ear", "ER Outp", VC_PARAM_NUMBER, -40.0f, 0.0f, 0.5f, "dB", 7, -20.0f, 1, true},
    {"out", "Out Level", VC_PARAM_NUMBER, -40.0f, 0.0f, 0.5f, "dB", 8, -20.0f, 1, true},
};
// An entry left out here would still compile and become 0, naming Size twice.
constexpr int32_t kDefaultOrder[kCount] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr ParamTable kAVerbTable{"Reverb", kCount, kAVerbParams, kDefaultOrder};

}   // namespace

// The table is a compile-time constant, ready before any constructor runs.
AVerbOpcodes::AVerbOpcodes() : KParameterSet(kAVerbTable) {}
