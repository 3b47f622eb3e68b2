#include "effects/echo/AnEcho.h"

#include "effects/echo/AnEchoOpcodes.h"
#include "effects/echo/EchoLoop.h"
#include "effects/echo/EchoTail.h"
#include "framework/Decibels.h"
#include "framework/DenormalScope.h"
#include "framework/SampleMemory.h"
#include "effects/EffectRegistry.h"

#include <algorithm>
#include <cstddef>
#include <new>

namespace {

constexpr float kMaxDelayMs = 1000.0f;   // the line holds exactly one second
constexpr size_t kInfoNoTailByte = 16;   // nonzero in the host's information record: no tail

bool ChannelCountAccepted(int32_t channels) {
    return channels >= 1 && channels <= AnEcho::kMaxChannels;
}

// Index orders hosts see: apply, report, and the store into the default set.
constexpr int32_t kApplyOrder[AnEchoOpcodes::kCount] = {2, 5, 0, 3, 1, 4, 6, 7};
// The apply order's steps. The own set mirrors the delays as limited to the
// line and the rest as read (the volumes in dB); a value that is not finite
// is ignored and has the own set mirror the value in effect.
constexpr uint32_t kKept = kMirrorIgnored;
constexpr ApplyStep kApplySteps[AnEchoOpcodes::kCount] = {
    {AnEchoOpcodes::kLink, -1, kKept},
    {AnEchoOpcodes::kBalance, -1, kKept},
    {AnEchoOpcodes::kDelay1, -1, kKept | kMirrorInEffect},
    {AnEchoOpcodes::kDelay2, -1, kKept | kMirrorInEffect},
    {AnEchoOpcodes::kFeedback1, -1, kKept},
    {AnEchoOpcodes::kFeedback2, -1, kKept},
    {AnEchoOpcodes::kVolLeft, -1, kKept},
    {AnEchoOpcodes::kVolRight, -1, kKept},
};
constexpr int32_t kReportOrder[AnEchoOpcodes::kCount] = {5, 2, 0, 3, 1, 4, 6, 7};
constexpr int32_t kStoreOrder[AnEchoOpcodes::kCount] = {2, 5, 0, 3, 1, 4, 6, 7};

constexpr EffectFrame kFrame = {"Echo",
                                3,
                                DefaultSetFor<EffectId::Echo>,
                                OrderOf(kApplyOrder),
                                OrderOf(kStoreOrder),
                                OrderOf(kReportOrder),
                                kFlushesDenormals | kLocksBlocks | kSettlesAfterApply,
                                PlanOf(kApplySteps)};

}   // namespace

AnEcho::AnEcho(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, hostRequest, hostData, initialSet) {
    gains.gain1 = decibels::ToGain(-6.0f);
    gains.gain2 = decibels::ToGain(-6.0f);
}

// ---- parameters ------------------------------------------------------------

int32_t AnEcho::MsToSamples(float delayMs) const {
    return echo_loop::DelaySamples(lines.LengthSamples(), delayMs);
}

void AnEcho::SetDelay1(float delayMs) {
    delay1Ms = delayMs;
    lines.SetDelaySamples(kTap1, MsToSamples(delayMs));
}

void AnEcho::SetDelay2(float delayMs) {
    delay2Ms = delayMs;
    lines.SetDelaySamples(kTap2, MsToSamples(delayMs));
}

void AnEcho::TakeValue(int32_t index, float v) {
    switch (index) {
    case AnEchoOpcodes::kLink: linkValue = v; break;
    case AnEchoOpcodes::kBalance:
        balanceValue = v;
        gains.crossToRight = 1.0f - v;
        gains.crossToLeft = v;
        break;
    // A delay outside the one-second line is held at its ends.
    case AnEchoOpcodes::kDelay1: SetDelay1(std::clamp(v, 0.0f, kMaxDelayMs)); break;
    case AnEchoOpcodes::kDelay2: SetDelay2(std::clamp(v, 0.0f, kMaxDelayMs)); break;
    case AnEchoOpcodes::kFeedback1: gains.feedback1 = v; break;
    case AnEchoOpcodes::kFeedback2: gains.feedback2 = v; break;
    case AnEchoOpcodes::kVolLeft: gains.gain1 = decibels::ToGain(v); break;
    case AnEchoOpcodes::kVolRight: gains.gain2 = decibels::ToGain(v); break;
    default: break;
    }
}

float AnEcho::ValueInEffect(int32_t index) const {
    switch (index) {
    case AnEchoOpcodes::kLink: return linkValue;
    case AnEchoOpcodes::kBalance: return balanceValue;
    case AnEchoOpcodes::kDelay1: return delay1Ms;
    case AnEchoOpcodes::kDelay2: return delay2Ms;
    case AnEchoOpcodes::kFeedback1: return gains.feedback1;
    case AnEchoOpcodes::kFeedback2: return gains.feedback2;
    case AnEchoOpcodes::kVolLeft: return decibels::FromGain(gains.gain1);
    case AnEchoOpcodes::kVolRight: return decibels::FromGain(gains.gain2);
    default: return 0.0f;
    }
}

// [host or editor thread] values out of their ranges make the blocks watch the lines.
void AnEcho::AfterApply() { watch.SetWatchful(!OwnValuesInRange()); }

// ---- format and lifecycle ----------------------------------------------------

int32_t AnEcho::CheckFormat(int32_t inChannelCount, int32_t* outChannelCount, int32_t* sampleRate,
                            int32_t*, int32_t*) {
    if (!ChannelCountAccepted(inChannelCount) || (sampleRate != nullptr && *sampleRate < 1))
        return VC_STATUS_CHANNELS_REFUSED;
    if (outChannelCount != nullptr)
        *outChannelCount = inChannelCount;
    return 0;
}

int32_t AnEcho::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    if (sampleRate == nullptr || channels == nullptr || !ChannelCountAccepted(*channels) ||
        *sampleRate < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    const int32_t lineLength = *sampleRate;
    // Two lines of one second; refused when they cannot be addressed.
    echo_loop::Lines nextLines;
    std::unique_ptr<float[]> tail(new (std::nothrow) float[kMaxChannels * kTailBlockSamples]());
    if (!nextLines.Prepare(lineLength) || !tail)
        return VC_STATUS_PREPARE_EXCEPTION;

    outSampleRate = lineLength;
    inChannels = outChannels = *channels;
    lines = std::move(nextLines);
    tailMemory = std::move(tail);
    writtenSamples = 0;   // the memory came zeroed
    ApplyParameters(Own().Interface());
    // Delays in samples always follow the new line, whatever the own set admitted.
    SetDelay1(delay1Ms);
    SetDelay2(delay2Ms);
    return 0;
}

int32_t AnEcho::Release() {
    lines.Release();
    tailMemory.reset();
    return 0;
}

int32_t AnEcho::Start(void*, intptr_t) {
    if (lines.Prepared()) {
        for (int32_t line = 0; line < kMaxChannels; ++line)
            ZeroBehind(lines.Line(line), lines.LengthSamples(), lines.WritePosition(),
                       writtenSamples);
        writtenSamples = 0;
    }
    return 0;
}

// [host thread] renders and hands over the tail in host mode 2, flushed; the
// two questions to the host come before the scope opens, and each delivery
// runs in the host's own mode. Opcode 7 runs it without the engine lock, a
// bypass change (opcode 32) with the lock held: the host gets the tail blocks
// inside the lock then. It may call back into the engine from its tail
// request on the same thread (the lock is re-entrant), but must not wait
// there for another thread that takes it.
int32_t AnEcho::Stop(intptr_t, intptr_t) {
    if (!IsHostMode2())
        return 0;
    if (const auto* info = static_cast<const uint8_t*>(RequestHostInfo()))
        if (info[kInfoNoTailByte] != 0)
            return 0;
    if (!lines.Prepared() || !tailMemory)
        return 0;   // not prepared: the lines hold nothing
    DenormalScope rendering;
    const int64_t tailLength = echo_tail::LengthSamples(
        {gains.feedback1, gains.feedback2, delay1Ms, delay2Ms, balanceValue, gains.gain1,
         gains.gain2, outChannels, Linked(), outSampleRate});
    float* buffers[kMaxChannels] = {tailMemory.get(), tailMemory.get() + kTailBlockSamples};
    int32_t answer = 1;
    for (int64_t done = 0; done < tailLength; done += kTailBlockSamples) {
        const int32_t chunk =
            static_cast<int32_t>(std::min<int64_t>(kTailBlockSamples, tailLength - done));
        for (int32_t k = 0; k < outChannels; ++k)
            std::fill(buffers[k], buffers[k] + chunk, 0.0f);
        // Silent input, outputs zeroed: the buffers receive the repeats alone.
        EchoBlock(chunk, buffers, buffers, Linked());
        answer = DeliverTail(rendering, buffers, chunk, outChannels);
        if (answer == 0)
            break;
    }
    return answer == 0 ? VC_STATUS_TAIL_STOPPED : 0;
}

// ---- processing --------------------------------------------------------------

// [audio thread] the engine lock is held for the whole block.
void AnEcho::RenderBlock(const AudioBlock& block, int32_t count, bool) {
    EchoBlock(count, block.inputs, OutputChannels(block), Linked());
}

void AnEcho::EchoBlock(int32_t n, float* const* inputs, float* const* outputs, bool linked) {
    if (!lines.Prepared() || inputs == nullptr || outputs == nullptr || n <= 0)
        return;
    for (int32_t k = 0; k < outChannels; ++k)
        if (inputs[k] == nullptr || outputs[k] == nullptr)
            return;   // a channel the host did not hand over: the block passes unchanged
    writtenSamples =
        static_cast<int32_t>(std::min<int64_t>(int64_t{writtenSamples} + n, lines.LengthSamples()));
    if (outChannels == 1)
        echo_loop::Mono(lines, n, inputs[0], outputs[0], gains);
    else
        echo_loop::Stereo(lines, linked, n, inputs[0], inputs[1], outputs[0], outputs[1], gains);
    // A line that holds an infinity or a NaN would keep it for ever (mono and
    // linked; the unlinked lines are held within +-kLineLimit).
    const int32_t lineCount = outChannels == 1 ? 1 : kMaxChannels;
    if (const int32_t behind = watch.Due(n, lines.LengthSamples(), lineCount))
        if (!lines.Finite(lineCount, behind)) {
            lines.Reset();
            writtenSamples = 0;
        }
}
