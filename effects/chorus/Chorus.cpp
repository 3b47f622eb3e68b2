#include "effects/chorus/Chorus.h"

#include "effects/chorus/ChorusMapping.h"
#include "effects/chorus/ChorusOpcodes.h"
#include "framework/Decibels.h"
#include "framework/ParameterAccess.h"
#include "effects/EffectRegistry.h"

#include <cmath>

namespace {

using namespace chorus_param;

constexpr int32_t kMaxChannels = 2;
constexpr float kTwoPi = 6.2831855f;   // single precision, as the phases use it

// Orders of the design: report, and the store into the default set.
constexpr int32_t kReportOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 7, 9};
constexpr int32_t kStoreOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 9, 7};
// Apply order for a whole set; Feedback and Fb Balance are taken together.
constexpr int32_t kApplyOrder[kCount] = {0, 3, 4, 8, 1, 5, 6, 2, 9, 7};
constexpr ApplyStep kApplySteps[] = {
    {kDelay, -1, 0},    {kFeedback, kBalance, kTakenTogether},
    {kMix, -1, 0},      {kFrequency, -1, 0},
    {kGlimmer1, -1, 0}, {kGlimmer2, -1, 0},
    {kWidth, -1, 0},    {kOutputLevel, -1, 0},
    {kSpread, -1, 0},
};

constexpr EffectFrame kFrame = {"Chorus",
                                3,
                                DefaultSetFor<EffectId::Chorus>,
                                OrderOf(kApplyOrder),
                                OrderOf(kStoreOrder),
                                OrderOf(kReportOrder),
                                kFlushesDenormals | kLocksBlocks | kSettlesAfterApply,
                                PlanOf(kApplySteps)};

bool ChannelCountAccepted(int32_t channels) { return channels >= 1 && channels <= kMaxChannels; }

}   // namespace

Chorus::Chorus(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, hostRequest, hostData, initialSet) {}

// ---- parameters ------------------------------------------------------------

double Chorus::Omega() const {
    // Before a prepare there is no rate: the oscillators stand still until then.
    return SineLfo::Omega(static_cast<double>(frequency) * static_cast<double>(kTwoPi),
                          outSampleRate);
}

void Chorus::SetDelay(float ms) {
    delayMs = ms;
    core.SetDelaySamples(ChorusDelaySamples(outSampleRate, ms));
}

void Chorus::SetFeedback(float amount, float balance) {
    feedback = amount;
    feedbackBalance = balance;
    const ChorusFeedbackGains gains = ChorusFeedback(amount, balance);
    core.SetFeedbackGains(gains.modulated, gains.fixed);
}

// A new frequency restarts all three oscillators in step.
void Chorus::SetFrequency(float hz) {
    frequency = hz;
    const double omega = Omega();
    const double phases[] = {0.0, kTwoPi * glimmer1, kTwoPi * glimmer2};
    for (int32_t k : {ChorusCore::kLfoA, ChorusCore::kLfoB, ChorusCore::kLfoC}) {
        core.Lfo(k).SetOmega(omega);
        core.Lfo(k).Restart(phases[k], omega);
    }
}

// A new Glimmer restarts only its own oscillator; lfoA runs on.
void Chorus::SetGlimmer1(float cycles) {
    glimmer1 = cycles;
    core.Lfo(ChorusCore::kLfoB).Restart(kTwoPi * cycles, Omega());
}

void Chorus::SetGlimmer2(float cycles) {
    glimmer2 = cycles;
    core.Lfo(ChorusCore::kLfoC).Restart(kTwoPi * cycles, Omega());
}

void Chorus::SetOutputLevel(float levelDb) { core.SetTapGain(decibels::ToGain(levelDb)); }

void Chorus::TakeValue(int32_t index, float value) {
    switch (index) {
    case kDelay: SetDelay(value); break;
    case kFeedback: SetFeedback(value, feedbackBalance); break;
    case kBalance: SetFeedback(feedback, value); break;
    case kMix: core.SetMix(value); break;
    case kFrequency: SetFrequency(value); break;
    case kGlimmer1: SetGlimmer1(value); break;
    case kGlimmer2: SetGlimmer2(value); break;
    case kWidth: core.SetWidth(value); break;
    case kOutputLevel: SetOutputLevel(value); break;
    case kSpread: core.SetSpread(value); break;
    default: break;
    }
}

float Chorus::ValueInEffect(int32_t index) const {
    switch (index) {
    case kDelay: return delayMs;
    case kFeedback: return feedback;
    case kBalance: return feedbackBalance;
    case kMix: return core.Mix();
    case kFrequency: return frequency;
    case kGlimmer1: return glimmer1;
    case kGlimmer2: return glimmer2;
    case kWidth: return core.Width();
    case kSpread: return core.Spread();
    case kOutputLevel: return decibels::FromGain(core.TapGain());
    default: return 0.0f;
    }
}

// [host or editor thread] values out of their ranges make the blocks watch the lines.
void Chorus::AfterApply() { watch.SetWatchful(!OwnValuesInRange()); }

// ---- format and life cycle -------------------------------------------------

int32_t Chorus::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    // A rate below 1 has no LFO step (2 pi f / rate) to give.
    if (!ChannelCountAccepted(*channels) || *sampleRate < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    if (!core.Prepare())
        return kStatusNoSampleMemory;
    outSampleRate = *sampleRate;
    inChannels = *channels;
    outChannels = *channels;
    // The positions and the rate are new: recompute what depends on them from the
    // settings in effect, then take the own set's values.
    SetDelay(delayMs);
    SetFrequency(frequency);
    SetGlimmer1(glimmer1);
    SetGlimmer2(glimmer2);
    ApplyParameters(Own().Interface());
    return 0;
}

int32_t Chorus::Release() {
    core.Release();
    return 0;
}

int32_t Chorus::Start(void*, intptr_t) {
    core.Reset();
    return 0;
}

int32_t Chorus::CheckFormat(int32_t channels, int32_t* outChannelCount, int32_t*, int32_t*,
                            int32_t*) {
    if (!ChannelCountAccepted(channels))
        return VC_STATUS_CHANNELS_REFUSED;
    if (outChannelCount)
        *outChannelCount = channels;
    return 0;
}

// ---- processing ------------------------------------------------------------

// [audio thread] the whole block under the engine lock.
void Chorus::RenderBlock(const AudioBlock& block, int32_t count, bool) {
    float** outs = OutputChannels(block);
    float** ins = block.inputs;
    if (!core.Prepared() || ins == nullptr || outs == nullptr)
        return;
    const bool stereo = outChannels == 2;
    if (ins[0] == nullptr || outs[0] == nullptr ||
        (stereo && (ins[1] == nullptr || outs[1] == nullptr)))
        return;
    core.Render(ins[0], stereo ? ins[1] : nullptr, outs[0], stereo ? outs[1] : nullptr, count);
    // A line that holds an infinity or a NaN would keep it for ever: the
    // oldest sample feeds back at every pass.
    const int32_t lineCount = stereo ? 2 : 1;
    if (const int32_t behind = watch.Due(count, kLineLength, lineCount))
        if (!core.Finite(lineCount, behind))
            core.Reset();
}
