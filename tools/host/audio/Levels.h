// Levels: measurements of audio in dBFS, and the sample-by-sample comparison
// of two signals.
#pragma once

#include "tools/host/audio/AudioData.h"

#include <cstdint>
#include <string>

// 20 log10 of the largest magnitude / of the RMS over all channels; -inf for silence.
double PeakDbfs(const AudioData& audio);
double RmsDbfs(const AudioData& audio);
double ToDbfs(double linear);
// "-6.02", or "-inf".
std::string DbText(double db, int decimals = 2);

struct Difference {
    double largest = 0.0;   // linear
    int64_t frame = 0;
    int32_t channel = 0;
};
// Throws HostError when the two differ in rate, channels or length.
Difference Compare(const AudioData& a, const AudioData& b);
