// PseudoStereoOpcodes: the StereoExpander's two parameters, both fractions
// from 0 to 1. Only Width is a user parameter; Density is held, applied and
// stored back but not shown.
#pragma once

#include "framework/KParameterSet.h"

class PseudoStereoOpcodes : public KParameterSet<PseudoStereoOpcodes, 2> {
public:
    enum Index : int32_t { kDensity = 0, kWidth = 1 };
    PseudoStereoOpcodes();
};
