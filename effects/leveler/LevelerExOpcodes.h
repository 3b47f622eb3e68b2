// LevelerExOpcodes: the Leveler Multi's one Volume in dB (-48 to +12).
#pragma once

#include "framework/KParameterSet.h"

class LevelerExOpcodes : public KParameterSet<LevelerExOpcodes, 1> {
public:
    enum Index : int32_t { kVolume = 0 };
    LevelerExOpcodes();
};
