// AutoPanner: moves the signal between left and right under a low-frequency
// oscillator that reads one cycle of a sine, pulse or triangle from a table.
//
//   lfoTable[phase] x halfWidth + 0.5 = p   (0 full right, 0.5 centre, 1 full left)
//   out L = Out Left  x p       x in L
//   out R = Out Right x (1 - p) x in R      (in R is in L for a mono input)
//
// A mono input gives a stereo output. The phase runs freely: only a prepare
// resets it.
//
// Parameters: LFO Freq 0.1-50 Hz, Width 0-1, Waveform (below 0.33 sine, below
// 0.66 pulse, else triangle), Out Left and Out Right -96-6 dB. No tail.
#pragma once

#include "effects/autopanner/APannerOpcodes.h"
#include "effects/lfo/TableLfo.h"
#include "framework/KEffectEngine.h"
#include "framework/SampleMemory.h"

#include <cstdint>

class APanner : public KEffectEngine<APannerOpcodes> {
public:
    static constexpr int32_t kTableSize = TableLfo::kTableSize;

    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    // Read-only views for tests and diagnostics.
    float LfoPhase() const { return lfo.Phase(); }
    float PhaseStep() const { return lfo.PhaseStep(); }
    const float* LfoTable() const { return lfoTable.get(); }

protected:
    APanner(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    void SetFrequency(float hz);
    void SetWaveform(float selector);
    void FillTable();

    float lfoFrequency = 0.0f;
    float panWidth = 0.0f;
    float waveform = 0.0f;
    float outGainLeft = 1.0f;
    float outGainRight = 1.0f;
    SampleBuffer lfoTable;
    TableLfo lfo;   // reads lfoTable
    float halfWidth = 0.0f;
};
