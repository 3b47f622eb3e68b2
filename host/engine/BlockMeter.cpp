/*
 * Keeps peak and clip meters for the audio before and after processing. Stage scans a block and
 * merges the result into that side's tables, and ReadPeaks and ReadClips hand the tables out and
 * reset what they report. Nothing is recorded until AllocateTables has succeeded, though the clip
 * switch may be set earlier. With a delay set, peaks pass through one ring per channel and so lag
 * the audio. The scan runs one, four or eight lanes wide, with the same results. Refresh condenses
 * switches and tables into one atomic mask, so it has to follow a change to either.
 */
#include "host/engine/BlockMeter.h"

#include "framework/LaneDispatch.h"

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

// Answers null for a count of zero or less, a spent budget or failed memory. The budget is used up
// by each allocation and not given back on a free: with 100 bytes, the three input tables take 32
// each and leave 4, so AllocateTables fails at the output peaks.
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
    // Dividing the limit instead of multiplying the count keeps the test itself from overflowing.
    if (static_cast<unsigned long long>(count) > PTRDIFF_MAX / sizeof(T))
        return nullptr;
    // The trailing parentheses zero the array, which the rings rely on to start as silence.
    // nothrow turns failure into null, so callers can undo their work and report it.
    return new (std::nothrow) T[static_cast<std::size_t>(count)]();
}

int32_t Metered(int32_t channels) { return std::clamp(channels, 0, kMeterChannels); }

// The metering reads: the largest magnitude of x[0..n) and `peak` (a NaN
// sample never wins, as with std::max(peak, |x|)), and the count of samples
// beyond +-1 (a NaN never counts). A maximum does not depend on the order it
// is taken in, so lanes give the same value as one; independent running
// maxima keep the processor busy instead of waiting on one chain.
float PeakOne(const float* x, int32_t n, float peak) {
    // The argument order matters: std::max keeps its first argument when the comparison is false,
    // so a NaN leaves the peak alone. Swapped, a NaN would replace the maximum found so far.
    for (int32_t i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

int32_t ClipsOne(const float* x, int32_t n) {
    int32_t clips = 0;
    // Both tests are strict, so a sample at exactly 1 or -1 is full scale and not a clip.
    for (int32_t i = 0; i < n; ++i)
        clips += (x[i] < -1.0f || x[i] > 1.0f) ? 1 : 0;
    return clips;
}

#if defined(__SSE2__)
float PeakFour(const float* x, int32_t n, float peak) {
    // Clears only the sign bit, which gives the absolute value of each lane.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    // maxps answers its second operand when the first is NaN: the running
    // maxima stay second and are never NaN.
    __m128 a = _mm_set1_ps(peak);
    __m128 b = a;
    __m128 c = a;
    __m128 d = a;
    int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
        a = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i), magnitude), a);
        b = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 4), magnitude), b);
        c = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 8), magnitude), c);
        d = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(x + i + 12), magnitude), d);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, _mm_max_ps(_mm_max_ps(a, b), _mm_max_ps(c, d)));
    for (float lane : lanes)
        peak = std::max(peak, lane);
    // The samples left over go through the scalar loop, starting from the folded maximum: of 37
    // samples, 32 are read in two rounds and 5 here.
    return PeakOne(x + i, n - i, peak);
}

int32_t ClipsFour(const float* x, int32_t n) {
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 one = _mm_set1_ps(1.0f);
    __m128i minusCounts = _mm_setzero_si128();   // a compare gives -1 per lane beyond 1
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 m = _mm_and_ps(_mm_loadu_ps(x + i), magnitude);
        minusCounts = _mm_add_epi32(minusCounts, _mm_castps_si128(_mm_cmpgt_ps(m, one)));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), minusCounts);
    // The lane sums are zero or negative, so subtracting them adds the clips. Lanes of -2, 0, -1,
    // 0 and one clip in the tail give 1 - (-3) = 4.
    return ClipsOne(x + i, n - i) - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
}
#endif

#if defined(CORVANDEL_AVX_LOOPS)
// The attribute lets this one function use AVX whatever the rest of the build targets, so it may
// run only on a processor that has AVX.
__attribute__((target("avx"))) float PeakEight(const float* x, int32_t n, float peak) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    __m256 a = _mm256_set1_ps(peak);
    __m256 b = a;
    __m256 c = a;
    __m256 d = a;
    int32_t i = 0;
    for (; i + 32 <= n; i += 32) {
        a = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i), magnitude), a);
        b = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 8), magnitude), b);
        c = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 16), magnitude), c);
        d = _mm256_max_ps(_mm256_and_ps(_mm256_loadu_ps(x + i + 24), magnitude), d);
    }
    alignas(32) float lanes[8];
    _mm256_store_ps(lanes, _mm256_max_ps(_mm256_max_ps(a, b), _mm256_max_ps(c, d)));
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return PeakOne(x + i, n - i, peak);
}

__attribute__((target("avx"))) int32_t ClipsEight(const float* x, int32_t n) {
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 one = _mm256_set1_ps(1.0f);
    int32_t clips = 0;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 m = _mm256_and_ps(_mm256_loadu_ps(x + i), magnitude);
        // The compare mask holds one bit per lane, and its set bits are the clips: lanes 1 and 6
        // beyond 1 give 0x42, which counts as 2. The ordered compare is false for NaN, matching
        // ClipsOne.
        clips += __builtin_popcount(
            static_cast<unsigned>(_mm256_movemask_ps(_mm256_cmp_ps(m, one, _CMP_GT_OQ))));
    }
    return clips + ClipsOne(x + i, n - i);
}
#endif

// The two scans of one width travel together, so Stage makes a single choice per block.
struct ScanWidth {
    float (*peak)(const float*, int32_t, float);
    int32_t (*clips)(const float*, int32_t);
};

constexpr ScanWidth kScanOne{&PeakOne, &ClipsOne};
#if defined(__SSE2__)
constexpr ScanWidth kScanFour{&PeakFour, &ClipsFour};
constexpr const ScanWidth* kScanFourOrNull = &kScanFour;
#else
constexpr const ScanWidth* kScanFourOrNull = nullptr;
#endif
#if defined(CORVANDEL_AVX_LOOPS)
constexpr ScanWidth kScanEight{&PeakEight, &ClipsEight};
constexpr const ScanWidth* kScanEightOrNull = &kScanEight;
#else
// Null marks a width this build does not contain.
constexpr const ScanWidth* kScanEightOrNull = nullptr;
#endif

LaneDispatch<ScanWidth> scans(&kScanOne, kScanFourOrNull, kScanEightOrNull);

// A read fills at most the entries the caller said its buffer holds.
int32_t Reported(int32_t channels, intptr_t entries) {
    // Clamping before the cast keeps a huge entry count from wrapping. Six channels with room for
    // 2 give 2, and a negative room gives 0.
    return static_cast<int32_t>(std::clamp<intptr_t>(entries, 0, Metered(channels)));
}

}   // namespace

void SetMeterAllocationBudgetForTesting(long long bytes) { allocationBudget.store(bytes); }

int32_t SetMeterScanLanesForTesting(int32_t lanes) { return scans.SelectForTesting(lanes); }

BlockMeter::~BlockMeter() { FreeTables(); }

void BlockMeter::Refresh() {
    int32_t bits = 0;
    for (Pass pass : {Pass::Before, Pass::After}) {
        const MeterSide& side = pass == Pass::Before ? input : output;
        // The peaks pointer stands for all three tables, because AllocateTables leaves either all
        // of them or none. Input alone gives 1, output alone 2, both 3.
        if (side.peaks != nullptr && (side.peakMeter != 0 || side.clipCounter != 0))
            bits |= SideBit(pass);
    }
    active.store(bits, std::memory_order_relaxed);
}

// Starts by freeing, so a repeated call also drops the rings and the delay. Meters that were
// switched on stay on and resume undelayed with zeroed tables.
bool BlockMeter::AllocateTables() {
    FreeTables();
    for (MeterSide* side : {&input, &output}) {
        side->peaks = AllocateZeroed<float>(kMeterChannels);
        side->clipCounts = AllocateZeroed<int32_t>(kMeterChannels);
        side->ringPositions = AllocateZeroed<int32_t>(kMeterChannels);
        if (!side->peaks || !side->clipCounts || !side->ringPositions) {
            // Also releases an input side that was already complete, and copes with the tables
            // still null.
            FreeTables();
            return false;
        }
    }
    Refresh();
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
    Refresh();
}

void BlockMeter::FreeRings(MeterSide& side) {
    for (float*& ring : side.rings) {
        delete[] ring;
        // Cleared pointers make a second free harmless and tell Stage that the channel has no
        // ring.
        ring = nullptr;
    }
}

// Builds all the rings or none. A length of zero succeeds without rings, which is how an undelayed
// meter is set up.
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
        // A position left from a longer ring could lie past the end of the new one.
        if (side.ringPositions)
            side.ringPositions[k] = 0;
    }
    return true;
}

// Clip counts are cleared along with the peaks, so PeakOn, and SetDelay when it builds rings,
// restart both.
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
    const ScanWidth& scan = scans.Current();
    for (int32_t k = 0; k < count; ++k) {
        const float* samples = channels[k];
        if (samples == nullptr)
            continue;
        // The block's own largest magnitude first: only a block that reaches
        // beyond +-1 has clips to count, so most blocks are read once.
        float blockPeak = 0.0f;
        const bool ringed = side.meterDelay > 0 && side.rings[k] != nullptr;
        // A ringed channel takes its peak from the samples leaving the ring, so without clip
        // counting this scan would be wasted.
        if (clips || (peaks && !ringed))
            blockPeak = scan.peak(samples, sampleCount, 0.0f);
        if (peaks) {
            float peak = side.peaks[k];
            if (ringed) {
                float* ring = side.rings[k];
                int32_t position = side.ringPositions[k];
                for (int32_t n = 0; n < sampleCount; ++n) {
                    // The old sample is read before it is overwritten, so it is exactly meterDelay
                    // samples old. With a delay of 4, the first four reads give the ring's initial
                    // zeros and the fifth gives the first sample.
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
        // Clips are counted in the block at hand, even when the peaks are delayed.
        if (clips && blockPeak > 1.0f)
            side.clipCounts[k] += scan.clips(samples, sampleCount);
    }
    // A pass on either side raises the flag, but of the two peak reads only the output one lowers
    // it.
    if (peaks)
        newPeaks = 1;
}

int32_t BlockMeter::SetDelay(int32_t samples, int32_t inChannels, int32_t outChannels) {
    const int32_t length = samples > 0 ? samples : 0;
    if (!HasTables()) {
        newPeaks = 0;
        return 1;   // not prepared: no rings to build, and prepare starts undelayed
    }
    struct Step {
        MeterSide* side;
        int32_t channels;
    };
    for (Step step : {Step{&input, inChannels}, Step{&output, outChannels}}) {
        MeterSide& side = *step.side;
        FreeRings(side);
        // A side whose peak meter is off gets no rings now. Its length is still stored below, and
        // PeakOn builds the rings from it later.
        if (side.peakMeter != 0 && length > 0) {
            if (!AllocateRings(side, step.channels, length)) {
                // Without memory for the rings both peak meters go off, locked ones included,
                // while the clip counters keep running.
                input.peakMeter = 0;
                output.peakMeter = 0;
                Refresh();
                return 0;
            }
            ZeroCounts(side, step.channels);
        }
        side.meterDelay = length;
    }
    newPeaks = 0;
    return 1;
}

// Reading resets what it reports. While the meter is on, entries beyond the metered channels are
// left untouched: 2 channels with room for 10 write 2 values. While it is off, all 10 become zero.
int32_t BlockMeter::ReadPeaks(bool outputSide, float* buffer, intptr_t entries, int32_t channels) {
    MeterSide& side = SideOf(outputSide);
    if (buffer == nullptr)
        return 1;
    if (side.peakMeter != 0 && side.peaks != nullptr) {
        // Taken before the flag is cleared below, so the caller learns whether a pass ran since
        // the last output read.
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

// Does nothing when the meter is already on, so the lock flag cannot lock a running meter. Failed
// rings leave it off, and the answer is the same 0 as on success.
int32_t BlockMeter::PeakOn(bool outputSide, bool lock, int32_t channels) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.peakMeter;
    if (old != 0 || side.peaks == nullptr)
        return old;
    if (!AllocateRings(side, channels, side.meterDelay))
        return old;
    ZeroCounts(side, channels);
    side.peakMeter = lock ? -1 : 1;
    Refresh();
    return old;
}

// A locked meter (-1) stays on and keeps its rings. The delay length survives switching off, so
// PeakOn can rebuild them.
int32_t BlockMeter::PeakOff(bool outputSide) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.peakMeter;
    if (old >= 0) {
        FreeRings(side);
        side.peakMeter = 0;
        Refresh();
    }
    return old;
}

// Unlike PeakOn, this works without tables, restarts the counts of a running counter and can lock
// it. An unlocked call leaves a locked counter at -1, since only 0 becomes 1.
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
    Refresh();
    return old;
}

// A locked counter stays on. Otherwise the counts remain in the table, but ReadClips answers zeros
// until ClipOn clears them and starts again.
int32_t BlockMeter::ClipOff(bool outputSide) {
    MeterSide& side = SideOf(outputSide);
    const int32_t old = side.clipCounter;
    if (old >= 0)
        side.clipCounter = 0;
    Refresh();
    return old;
}
