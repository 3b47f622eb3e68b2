/*
 * Describes the Chorus parameters as one constant table and hands it to the shared parameter set,
 * which the constructor does nothing beyond. A row's position is the parameter's index in
 * chorus_param, while its slot column places the value in storage, so moving a row and changing a
 * slot are different edits.
 */
#include "effects/chorus/ChorusOpcodes.h"

namespace {

using namespace chorus_param;

// Storage slots 0-9 hold, in this order, the indices 0, 3, 4, 1, 5, 6, 8, 2, 9, 7,
// so the values sit at bytes 152 to 188 as the parameter table reports them.
constexpr ParamSpec kChorusParams[kCount] = {
    {"Dly", "Delay", VC_PARAM_NUMBER, 0.1f, 60.0f, 0.1f, "ms", 0, 3.0f, 0, true},
    {"frq", "Frequency", VC_PARAM_NUMBER, 0.01f, 25.0f, 0.01f, "Hz ", 3, 0.2f, 1, true},
    {"wdth", "Width", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 7, 1.0f, 1, true},
    {"Fdb", "Feedback", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 1, 0.75f, 1, true},
    {"Fbal", "Fb Balance", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 2, 0.75f, 1, true},
    {"gl1", "Glimmer", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 4, 0.33f, 1, true},
    {"gl2", "Glimmer 2", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 5, 0.5f, 1, true},
    {"spr", "Stereo Spread", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 9, 1.0f, 1, true},
    {"mix", "Mix", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 6, 1.0f, 1, true},
    {"out", "Output Lev", VC_PARAM_NUMBER, -48.0f, 0.0f, 0.5f, "dB", 8, -6.0f, 0, true},
};
// Entries are parameter indices, not slots. The order departs from storage only in Mix (8), which
// comes fourth here but sits in slot 6.
constexpr int32_t kDefaultOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 9, 7};
constexpr ParamTable kChorusTable{"Chorus", kCount, kChorusParams, kDefaultOrder};

}   // namespace

ChorusOpcodes::ChorusOpcodes() : KParameterSet(kChorusTable) {}
