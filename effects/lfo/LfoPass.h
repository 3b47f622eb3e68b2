// LfoPass: how the Chorus runs its oscillators. A chunk runs in passes of at
// most kLfoPassSamples; in each, the oscillators first fill the pass's values
// into arrays on the stack, then the audio loop uses them.
//
// Each oscillator step depends on the one before. In one loop with the audio,
// i686 has too few registers for the oscillators' state, which then goes
// through memory twice per sample and sets the loop's pace; in a pass of its
// own the state stays in registers and the audio loop has its own. The loop
// stays written out at its place: GCC leaves a lambda of that size uninlined,
// and its captures then go through memory.
#pragma once

#include <cstdint>

constexpr int32_t kLfoPassSamples = 64;   // values of one pass, on the stack
