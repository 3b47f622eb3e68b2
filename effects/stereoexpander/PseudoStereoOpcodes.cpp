#include "effects/stereoexpander/PseudoStereoOpcodes.h"

namespace {

// The spaces around " Width  " are part of the name.
constexpr ParamSpec kParams[2] = {
    {"den", "Density", VC_PARAM_NUMBER, 0.1f, 1.0f, 0.01f, "%", 0, 1.0f, 1, false},
    {"width", " Width  ", VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "%", 1, 0.25f, 1, true},
};
constexpr int32_t kDefaultOrder[2] = {0, 1};
constexpr ParamTable kTable = {"StereoExpander", 2, kParams, kDefaultOrder};

}   // namespace

PseudoStereoOpcodes::PseudoStereoOpcodes() : KParameterSet(kTable) {}
