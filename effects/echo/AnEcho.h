// AnEcho: feedback echo for mono and stereo with two lines of one second.
//
//   in0 ─────────────────────────────+──> out0 (dry, when in place)
//    └──> (+) ──> line 1 ──d1──┬──> x gain1 ─┘
//          ^                   ├──> x feedback1 ──────────────> back into line 1
//          │                   └──> x crossToRight x feedback2 ──> into line 2
//          └── d2 x crossToLeft x feedback1 (from line 2)
//   Channel 1 mirrors it with line 2, Delay 2, Feedback 2 and gain2. Linked,
//   both lines use Delay 1 and there is no cross feed; mono uses line 1 only.
//
// Parameters (display units, used as they come unless noted):
//   Delay 1/2    ms, 0.5 to 1000; limited to 0..1000, one full line
//   Feedback 1/2 factor, 0 to 1
//   Link 1-2     switch, on at 0.5: both channels use Delay 1 and no cross feed
//   Del. Balance 0 to 1: share of the channel 1 repeats fed into line 1
//   Vol Left/Right dB, -96 to 0: gain of the repeats added to the outputs
// Non-finite values are ignored: the value in effect stays. Unlinked, the cross
// feed adds to each line's own feedback (a loop gain of up to 2 in range): the
// line samples are then held within +-kLineLimit, so a runaway echo stays a
// number. A non-finite input sample enters the lines as 0. Mono and linked, a
// feedback far outside its range can still take the lines past the float
// range: lines that hold no number are cleared as Start clears them
// (StateWatch), so the repeats are numbers again once the value is back.
//
// Tail: on stop in host mode 2 the repeats left in the lines are rendered and
// handed to the host in blocks of 4096 samples: for the repeats of the longer
// delay until the larger feedback has fallen by 70 dB, and longer where the loop
// that runs (the cross feed, a delay of a full line) needs it to bring an
// impulse 60 dB down; at most one minute, which a loop that does not decay gets.
#pragma once

#include "effects/delay/DelayRing.h"
#include "effects/echo/AnEchoOpcodes.h"
#include "framework/KEffectEngine.h"
#include "framework/StateWatch.h"

#include <cstdint>
#include <memory>

class AnEcho : public KEffectEngine<AnEchoOpcodes> {
public:
    static constexpr int32_t kTailBlockSamples = 4096;
    static constexpr int32_t kMaxChannels = 2;

    void ApplyParameters(OpcodesInterface* set) override;
    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t Stop(intptr_t a, intptr_t b) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    // What the tail's length depends on, as the engine holds it.
    struct TailSettings {
        float feedback1, feedback2, delay1Ms, delay2Ms, balance;
        float gain1, gain2;   // linear gains of the repeats
        int32_t channels;
        bool linked;
        int32_t sampleRate;   // also the samples per line
    };
    // Samples a stop in host mode 2 renders for these settings (before any early end).
    static int64_t TailLengthSamples(const TailSettings& settings);

    int32_t EchoLineLength() const { return lines.LengthSamples(); }
    int32_t Delay1Samples() const { return lines.DelaySamples(kTap1); }
    int32_t Delay2Samples() const { return lines.DelaySamples(kTap2); }

protected:
    AnEcho(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override { TakeAndAnswer(index, value); }
    // Brings one finite value into effect; answers the value now in effect.
    float TakeAndAnswer(int32_t index, float value);
    float ValueInEffect(int32_t index) const override;
    // Process and ProcessAdding run a block the same way.
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    void SetDelay1(float delayMs);
    void SetDelay2(float delayMs);
    // Delay in samples for the current line, limited to 0..its length.
    int32_t MsToSamples(float delayMs) const;

    void EchoBlock(int32_t n, float* const* inputs, float* const* outputs, bool linked);
    void EchoMono(int32_t n, const float* in0, float* out0);
    template <bool kLinked>
    void EchoStereo(int32_t n, const float* in0, const float* in1, float* out0, float* out1);
    bool Linked() const { return linkValue >= 0.5f; }

    // Line k feeds channel k; tap 1 is Delay 1, tap 2 Delay 2 (linked, both
    // lines read tap 1). The lines share their write position.
    static constexpr int32_t kTap1 = 0;
    static constexpr int32_t kTap2 = 1;
    DelayRing<kMaxChannels, 2> lines;
    float delay1Ms = 500.0f;
    float feedback1 = 0.5f;
    float gain1 = 0.0f;
    float delay2Ms = 250.0f;
    float feedback2 = 0.0f;
    float gain2 = 0.0f;
    float crossToRight = 0.5f;
    float crossToLeft = 0.5f;
    // Samples written before the write position since the lines were last
    // zeroed (at most a line): the rest of each line is still zero, so Start
    // clears only these and holds the lock a block's worth after a short run.
    int32_t writtenSamples = 0;
    float linkValue = 0.0f;
    float balanceValue = 0.5f;
    // Tail rendering buffers, one block per channel, allocated with the lines.
    std::unique_ptr<float[]> tailMemory;
    StateWatch watch;   // for lines that hold no number
};
