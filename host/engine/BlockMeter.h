// Per-engine peak and clip metering around each processed block. The meters
// only observe: they read each channel once per pass and never write audio.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int32_t kMeterChannels = 8;   // a side meters at most this many channels

struct MeterSide {
    int32_t peakMeter = 0;     // 0 off, 1 on, -1 on and locked
    int32_t clipCounter = 0;   // 0 off, 1 on, -1 on and locked
    float* peaks = nullptr;    // kMeterChannels entries while prepared
    int32_t* clipCounts = nullptr;
    int32_t* ringPositions = nullptr;
    int32_t meterDelay = 0;   // ring length in samples; 0: no delay
    float* rings[kMeterChannels] = {};
};

class BlockMeter {
public:
    enum class Pass { Before, After };

    BlockMeter() = default;
    BlockMeter(const BlockMeter&) = delete;
    BlockMeter& operator=(const BlockMeter&) = delete;
    ~BlockMeter();

    // Tables for both sides, zeroed; false when memory cannot be had (nothing is left allocated).
    bool AllocateTables();
    // Frees tables and rings; both delays become 0. Switches keep their values.
    void FreeTables();
    bool HasTables() const { return input.peaks != nullptr; }

    // [audio thread, no lock] whether the side of `pass` has a meter switched on
    // and tables to fill. A switch changing on another thread lands a block
    // earlier or later; Stage itself looks again under the lock.
    bool Metering(Pass pass) const {
        return (active.load(std::memory_order_relaxed) & SideBit(pass)) != 0;
    }
    // Neither side meters.
    bool Idle() const { return active.load(std::memory_order_relaxed) == 0; }

    // [audio thread, engine lock held by the caller]
    void Stage(float* const* channels, int32_t channelCount, int32_t sampleCount, Pass pass);

    // Opcode 9. channel counts are the engine's; answers 1, or 0 on allocation failure.
    int32_t SetDelay(int32_t samples, int32_t inChannels, int32_t outChannels);

    // Opcodes 15/16/21/22. Answers 1, or for output peaks newPeaks before the read.
    int32_t ReadPeaks(bool outputSide, float* buffer, intptr_t entries, int32_t channels);
    int32_t ReadClips(bool outputSide, int32_t* buffer, intptr_t entries, int32_t channels);

    // Opcodes 17-20 and 23-26; each answers the switch's old value.
    int32_t PeakOn(bool outputSide, bool lock, int32_t channels);
    int32_t PeakOff(bool outputSide);
    int32_t ClipOn(bool outputSide, bool lock);
    int32_t ClipOff(bool outputSide);

    bool NewPeaks() const { return newPeaks != 0; }
    void ClearNewPeaks() { newPeaks = 0; }
    const MeterSide& Side(bool outputSide) const { return outputSide ? output : input; }

private:
    static int32_t SideBit(Pass pass) { return pass == Pass::Before ? 1 : 2; }
    // Recomputes `active` after a switch or the tables changed.
    void Refresh();
    MeterSide& SideOf(bool outputSide) { return outputSide ? output : input; }
    static void FreeRings(MeterSide& side);
    static bool AllocateRings(MeterSide& side, int32_t channels, int32_t length);
    static void ZeroCounts(MeterSide& side, int32_t channels);

    MeterSide input;
    int32_t newPeaks = 0;
    MeterSide output;
    std::atomic<int32_t> active{0};   // SideBit of each side with a meter on and tables
};

// Tests lower this to reach the allocation failure paths; -1 (the default) means no limit.
void SetMeterAllocationBudgetForTesting(long long bytes);
// Tests pick the metering read's width: 1, 4 or 8 samples at a time (answered
// when this build and processor have it, else 0 and nothing changes); 0 goes
// back to the widest.
int32_t SetMeterScanLanesForTesting(int32_t lanes);
