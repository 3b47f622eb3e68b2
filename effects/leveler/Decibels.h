// The levelers' names for the shared conversions of framework/Decibels.h.
#pragma once

#include "framework/Decibels.h"

inline float DbToGain(float gainDb) { return decibels::ToGain(gainDb); }
inline float GainToDb(float gain) { return decibels::FromGain(gain); }
