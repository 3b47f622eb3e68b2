/*
 * Measures audio blocks on two sides, before and after processing, keeping a running peak and a
 * clip count per channel until they are read. AllocateTables must succeed before anything is
 * measured; PeakOn and ClipOn switch the meters, Stage folds a block into the tables, and
 * ReadPeaks and ReadClips hand the values out and zero them. SetDelay routes peaks through a ring
 * per channel, so a reported peak lags the audio by that many samples. Both sides share the
 * newPeaks flag, which a peak pass sets and an output peak read clears.
 */
#include "host/BlockMeter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Tests lower this to reach the allocation failure paths; -1 means no budget.
std::atomic<long long> allocationBudget{-1};

// Answers zeroed storage to be released with delete[], or null instead of an exception when the
// count is 0 or less, the budget is too small or memory runs out. With a budget of 100, 20 floats
// take 80 bytes and leave 20, so a following request for 6 floats (24 bytes) gets null.
template <class T>
T* AllocateZeroed(long long count) {
    if (count <= 0)
        return nullptr;
    const long long budget = allocationBudget.load();
    if (budget >= 0) {
        const long long bytes = count * static_cast<long long>(sizeof(T));
        if (bytes > budget)
            return nullptr;
        allocationBudget.store(budget - bytes);
    }
    if (static_cast<unsigned long long>(count) > PTRDIFF_MAX / sizeof(T))
        return nullptr;
    return new (std::nothrow) T[static_cast<std::size_t>(count)]();
}

int32_t Metered(int32_t channels) { return std::clamp(channels, 0, kMeterChannels); }

// One read of x[0..n): the largest magnitude of the samples and `peak`
// (with kPeak) and the count of samples beyond +-1 (with kClip). A NaN sample
// neither wins (as with std::max(peak, |x|)) nor counts. A maximum does not
// depend on the order it is taken in, so lanes give the same value as one.
template <bool kPeak, bool kClip>
void Scan(const float* x, int32_t n, float& peak, int32_t& clips) {
    // The index carries over from the lanes to the scalar loop, which finishes the tail: for n =
    // 19 the lanes take 16 samples and the loop the last 3, and below 8 the loop does it all.
    int32_t i = 0;
#if defined(__SSE2__)
    if (n >= 8) {
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        const __m128 one = _mm_set1_ps(1.0f);
        __m128 peakA = _mm_set1_ps(peak);
        __m128 peakB = peakA;
        __m128i overA = _mm_setzero_si128();   // minus the clips per lane
        __m128i overB = overA;
        for (; i + 8 <= n; i += 8) {
            const __m128 a = _mm_and_ps(_mm_loadu_ps(x + i), magnitude);
            const __m128 b = _mm_and_ps(_mm_loadu_ps(x + i + 4), magnitude);
            if (kPeak) {
                // maxps answers its second operand when the first is NaN.
                peakA = _mm_max_ps(a, peakA);
                peakB = _mm_max_ps(b, peakB);
            }
            if (kClip) {
                // A true compare sets all bits of its lane, which is -1 as an integer, so adding
                // it counts down by one; a NaN compares false and adds 0.
                overA = _mm_add_epi32(overA, _mm_castps_si128(_mm_cmpgt_ps(a, one)));
                overB = _mm_add_epi32(overB, _mm_castps_si128(_mm_cmpgt_ps(b, one)));
            }
        }
        if (kPeak) {
            alignas(16) float lanes[8];
            _mm_store_ps(lanes, peakA);
            _mm_store_ps(lanes + 4, peakB);
            for (float lane : lanes)
                peak = std::max(peak, lane);
        }
        if (kClip) {
            alignas(16) int32_t lanes[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), _mm_add_epi32(overA, overB));
            // Subtracting the negative totals adds the clips: summed lanes of -2, 0, -1 and 0
            // raise clips by 3.
            clips -= lanes[0] + lanes[1] + lanes[2] + lanes[3];
        }
    }
#endif
    for (; i < n; ++i) {
        if (kPeak)
            peak = std::max(peak, std::fabs(x[i]));
        if (kClip)
            clips += (x[i] < -1.0f || x[i] > 1.0f) ? 1 : 0;
    }
}

// A read fills at most the entries the caller said its buffer holds.
int32_t Reported(int32_t channels, intptr_t entries) {
    return static_cast<int32_t>(std::clamp<intptr_t>(entries, 0, Metered(channels)));
}

}  // namespace

void SetMeterAllocationBudgetForTesting(long long bytes) { allocationBudget.store(bytes); }

BlockMeter::~BlockMeter() { FreeTables(); }

bool BlockMeter::AllocateTables() {
    FreeTables();
    for (MeterSide* side : {&input, &output}) {
        side->peaks = AllocateZeroed<float>(kMeterChannels);
        side->clipCounts = AllocateZeroed<int32_t>(kMeterChannels);
        side->ringPositions = AllocateZeroed<int32_t>(kMeterChannels);
        // One missing table undoes both sides. That lets ZeroCounts and Stage test only peaks and
        // still use the other two tables.
        if (!side->peaks || !side->clipCounts || !side->ringPositions) {
            FreeTables();
            return false;
        }
    }
    return true;
}

void BlockMeter::FreeTables() {
    for (MeterSide* side : {&input, &output}) {
        FreeRings(*side);
        delete[] side->peaks;
        delete[] side->clipCounts;
        delete[] side->ringPositions;
        side->peaks = nullptr;
        side->clipCounts = nullptr;
        side->ringPositions = nullptr;
        side->meterDelay = 0;
    }
}

void BlockMeter::FreeRings(MeterSide& side) {
    for (float*& ring : side.rings) {
        delete[] ring;
        ring = nullptr;
    }
}

// Builds one zeroed ring per metered channel, all or none. A length of 0 is a success without
// rings, which is how an undelayed side looks. Positions restart at 0 because an old one could lie
// past the end of a shorter new ring.
bool BlockMeter::AllocateRings(MeterSide& side, int32_t channels, int32_t length) {
    FreeRings(side);
    if (length <= 0)
        return true;
    for (int32_t k = 0; k < Metered(channels); ++k) {
        side.rings[k] = AllocateZeroed<float>(length);
        if (side.rings[k] == nullptr) {
            FreeRings(side);
            return false;
        }
        if (side.ringPositions)
            side.ringPositions[k] = 0;
    }
    return true;
}

void BlockMeter::ZeroCounts(MeterSide& side, int32_t channels) {
    if (side.peaks == nullptr)
        return;
    for (int32_t k = 0; k < Metered(channels); ++k) {
        side.clipCounts[k] = 0;
        side.peaks[k] = 0.0f;
    }
}

void BlockMeter::Stage(float* const* channels, int32_t channelCount, int32_t sampleCount,
                       Pass pass) {
    MeterSide& side = pass == Pass::Before ? input : output;
    if (side.peaks == nullptr || channels == nullptr)
        return;
    const int32_t count = Metered(channelCount);
    sampleCount = std::max(sampleCount, 0);   // an empty block is still a peak pass
    const bool peaks = side.peakMeter != 0;
    const bool clips = side.clipCounter != 0;
    if (!peaks && !clips)
        return;   // the common case: meters off
    for (int32_t k = 0; k < count; ++k) {
        const float* samples = channels[k];
        if (samples == nullptr)
            continue;
        // The block's own largest magnitude first: only a block that reaches
        // beyond +-1 has clips to count, so most blocks are read once.
        float blockPeak = 0.0f;
        int32_t unusedClips = 0;
        // A channel without a ring, for instance when more channels arrive than rings were built
        // for, is measured undelayed.
        const bool ringed = side.meterDelay > 0 && side.rings[k] != nullptr;
        if (clips || (peaks && !ringed))
            Scan<true, false>(samples, sampleCount, blockPeak, unusedClips);
        if (peaks) {
            float peak = side.peaks[k];
            if (ringed) {
                float* ring = side.rings[k];
                int32_t position = side.ringPositions[k];
                // Each sample takes the place of the one that arrived meterDelay samples earlier,
                // and that older one is measured. With a delay of 3, a fresh ring and the block
                // 0.1, 0.2, 0.3, 0.4, the values leaving are 0, 0, 0 and 0.1, so the peak is 0.1
                // and the position ends at 1.
                for (int32_t n = 0; n < sampleCount; ++n) {
                    const float leaving = ring[position];
                    ring[position] = samples[n];
                    if (++position == side.meterDelay)
                        position = 0;
                    peak = std::max(peak, std::fabs(leaving));
                }
                side.ringPositions[k] = position;
            } else {
                peak = std::max(peak, blockPeak);   // the same maximum, taken in two steps
            }
            side.peaks[k] = peak;
        }
        // A sample at exactly 1 or -1 is no clip, which agrees with the strict compares in Scan.
        if (clips && blockPeak > 1.0f) {
            int32_t clipped = 0;
            float unusedPeak = 0.0f;
            Scan<false, true>(samples, sampleCount, unusedPeak, clipped);
            side.clipCounts[k] += clipped;
        }
    }
    if (peaks)
        newPeaks = 1;
}

int32_t BlockMeter::SetDelay(int32_t samples, int32_t inChannels, int32_t outChannels) {
    const int32_t length = samples > 0 ? samples : 0;
    if (!HasTables()) {
        newPeaks = 0;
        return 1;   // not prepared: no rings to build, and prepare starts undelayed
    }
    struct Step { MeterSide* side; int32_t channels; };
    for (Step step : {Step{&input, inChannels}, Step{&output, outChannels}}) {
        MeterSide& side = *step.side;
        FreeRings(side);
        // With peaks off only the length is kept, and PeakOn builds the rings from it later.
        if (side.peakMeter != 0 && length > 0) {
            if (!AllocateRings(side, step.channels, length)) {
                // A failure on either side switches peaks off on both, even when they are locked.
                input.peakMeter = 0;
                output.peakMeter = 0;
                return 0;
            }
            ZeroCounts(side, step.channels);
        }
        side.meterDelay = length;
    }
    newPeaks = 0;
    return 1;
}

int32_t BlockMeter::ReadPeaks(bool outputSide, float* buffer, intptr_t entries,
                              int32_t channels) {
    MeterSide& side = SideOf(outputSide);
    if (buffer == nullptr)
        return 1;
    if (side.peakMeter != 0 && side.peaks != nullptr) {
        // Only the output read reports whether a peak pass ran since the last such read. The flag
        // is taken before it is cleared below; an input read answers 1 and leaves it alone.
        const int32_t answer = outputSide ? newPeaks : 1;
        for (int32_t k = 0; k < Reported(channels, entries); ++k) {
            buffer[k] = side.peaks[k];
            side.peaks[k] = 0.0f;
        }
        if (outputSide)
            newPeaks = 0;
        return answer;
    }
    for (intptr_t k = 0; k < entries; ++k)
        buffer[k] = 0.0f;
    return 1;
}

int32_t BlockMeter::ReadClips(bool outputSide, int32_t* buffer, intptr_t entries,
                              int32_t channels) {
    MeterSide& side = SideOf(outputSide);
    if (buffer == nullptr)
        return 1;
    if (side.clipCounter != 0 && side.clipCounts != nullptr) {
        for (int32_t k = 0; k < Reported(channels, entries); ++k) {
            buffer[k] = side.clipCounts[k];
            side.clipCounts[k] = 0;
        }
        return 1;
    }
    for (intptr_t k = 0; k < entries; ++k)
        buffer[k] = 0;
    return 1;
}

int32_t BlockMeter::PeakOn(bool outputSide, bool lock, int32_t channels) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.peakMeter;
    if (old != 0 || side.peaks == nullptr)
        return old;
    // Rings come before the switch, so a failed allocation leaves the meter off.
    if (!AllocateRings(side, channels, side.meterDelay))
        return old;
    ZeroCounts(side, channels);
    side.peakMeter = lock ? -1 : 1;
    return old;
}

int32_t BlockMeter::PeakOff(bool outputSide) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.peakMeter;
    // A locked meter (-1) stays on and keeps its rings; the caller sees the refusal in the answer.
    if (old >= 0) {
        FreeRings(side);
        side.peakMeter = 0;
    }
    return old;
}

// Restarts the counts on each call, even when the counter was already on. A lock turns 0 or 1 into
// -1, while a call without lock leaves -1 in place. Without tables the switch is still set, and
// counting begins once they exist.
int32_t BlockMeter::ClipOn(bool outputSide, bool lock) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.clipCounter;
    if (side.clipCounts != nullptr)
        for (int32_t k = 0; k < kMeterChannels; ++k)
            side.clipCounts[k] = 0;
    if (lock)
        side.clipCounter = -1;
    if (side.clipCounter == 0)
        side.clipCounter = 1;
    return old;
}

int32_t BlockMeter::ClipOff(bool outputSide) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.clipCounter;
    if (old >= 0)
        side.clipCounter = 0;
    return old;
}
