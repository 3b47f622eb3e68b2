// LevelerOpcodes: Volume Left and Volume Right in dB (-48 to +12), the
// Stereo Link and Mix to mono switches (0 or 1, on above 0.5).
#pragma once

#include "framework/KParameterSet.h"

class LevelerOpcodes : public KParameterSet<LevelerOpcodes, 4> {
public:
    enum Index : int32_t { kVolumeLeft = 0, kVolumeRight = 1, kStereoLink = 2, kMixToMono = 3 };
    LevelerOpcodes();

    // Volume Right and the two switches show texts that follow the link and mix values held here.
    void GetValueText(int32_t index, char* buffer, int32_t size) override;
};
