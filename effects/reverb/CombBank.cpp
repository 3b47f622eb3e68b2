/*
 * Keeps its own copy of the comb delays, so that each successful Prepare can put them back into
 * the lines.
 */
#include "effects/reverb/CombBank.h"

#include "framework/SampleMemory.h"

bool CombBank::Prepare(int32_t lengthSamples) {
    if (!lines.Prepare(lengthSamples))
        return false;
    for (int32_t comb = 0; comb < kCombs; ++comb)
        lines.SetDelaySamples(comb, delaySamples[comb]);
    return true;
}

// Counts back from the shared write position, so call it before that position moves.
void CombBank::ZeroWritten(int32_t samples) {
    if (!lines.Prepared())
        return;
    for (int32_t comb = 0; comb < kCombs; ++comb)
        ZeroBehind(lines.Line(comb), lines.LengthSamples(), lines.WritePosition(), samples);
}

void CombBank::SetDelaySamples(int32_t comb, int32_t delay) {
    delaySamples[comb] = delay;
    lines.SetDelaySamples(comb, delay);
}
