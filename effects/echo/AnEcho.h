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
// handed to the host in blocks of 4096 samples, for as long as EchoTail says.
// The loop over the lines is EchoLoop.
#pragma once

#include "effects/echo/AnEchoOpcodes.h"
#include "effects/echo/EchoLoop.h"
#include "framework/KEffectEngine.h"
#include "framework/StateWatch.h"

#include <cstdint>
#include <memory>

class AnEcho : public KEffectEngine<AnEchoOpcodes> {
public:
    static constexpr int32_t kTailBlockSamples = 4096;
    static constexpr int32_t kMaxChannels = echo_loop::kLines;

    int32_t Prepare(int32_t* sampleRate, int32_t* channels, int32_t* third, int32_t* bits) override;
    int32_t Release() override;
    int32_t Start(void* hostInfo, intptr_t reserved) override;
    int32_t Stop(intptr_t a, intptr_t b) override;
    int32_t CheckFormat(int32_t inChannels, int32_t* outChannels, int32_t* sampleRate,
                        int32_t* third, int32_t* bits) override;

    int32_t EchoLineLength() const { return lines.LengthSamples(); }
    int32_t Delay1Samples() const { return lines.DelaySamples(kTap1); }
    int32_t Delay2Samples() const { return lines.DelaySamples(kTap2); }

protected:
    AnEcho(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet);

private:
    void TakeValue(int32_t index, float value) override;
    float ValueInEffect(int32_t index) const override;
    void AfterApply() override;
    // Process and ProcessAdding run a block the same way.
    void RenderBlock(const AudioBlock& block, int32_t count, bool adding) override;
    void SetDelay1(float delayMs);
    void SetDelay2(float delayMs);
    // Delay in samples for the current line, limited to 0..its length.
    int32_t MsToSamples(float delayMs) const;

    void EchoBlock(int32_t n, float* const* inputs, float* const* outputs, bool linked);
    bool Linked() const { return linkValue >= 0.5f; }

    static constexpr int32_t kTap1 = echo_loop::kTap1;
    static constexpr int32_t kTap2 = echo_loop::kTap2;
    echo_loop::Lines lines;
    echo_loop::Gains gains;   // feedbacks, gains of the repeats, cross feed
    float delay1Ms = 500.0f;
    float delay2Ms = 250.0f;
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
