#include "effects/reverb/AVerb.h"

#include "effects/reverb/AVerbDelays.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "effects/reverb/AVerbTail.h"
#include "effects/reverb/PrimeTable.h"
#include "framework/Decibels.h"
#include "framework/DenormalScope.h"
#include "effects/EffectRegistry.h"

#include <algorithm>

namespace {

using namespace averb_param;

constexpr int32_t kMaxChannels = 2;
constexpr double kMsToFraction = 0.004;   // 250 ms is the whole table
constexpr float kFractionToMs = 250.0f;
constexpr int32_t kTailChunk = AVerbCore::kTailChunk;

static_assert(AVerb::kTaps == kAVerbTaps && AVerb::kCombs == kAVerbCombs,
              "the delays and gains are the core's");

constexpr EffectFrame kFrame = {"Reverb",
                                3,
                                DefaultSetFor<EffectId::Reverb>,
                                InIndexOrder(kCount),
                                InIndexOrder(kCount),
                                InIndexOrder(kCount),
                                kFlushesDenormals | kLocksBlocks | kSettlesAfterApply};

bool ChannelCountAccepted(int32_t channels) { return channels >= 1 && channels <= kMaxChannels; }

}   // namespace

AVerb::AVerb(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, hostRequest, hostData, initialSet) {
    const PrimeTable& table = PrimeTable::Shared();
    // Known from the start, so that parameters applied before a prepare find the table.
    primes = table.Data();
    primeCount = table.Count();
    UpdateCombDelays();
    UpdateTaps();
    UpdateTapGains();
}

// ---- parameters ------------------------------------------------------------

void AVerb::UpdateCombDelays() {
    int32_t delays[kCombs] = {};
    AVerbCombDelays(primes, primeCount, sizeFraction, combSpread, delays);
    for (int32_t comb = 0; comb < kCombs; ++comb)
        core.SetCombDelaySamples(comb, delays[comb]);
}

void AVerb::UpdateTaps() {
    int32_t delays[kTaps] = {};
    AVerbTapDelays(primes, primeCount, erStartFraction, erSpread, delays);
    for (int32_t tap = 0; tap < kTaps; ++tap)
        core.SetTapDelaySamples(tap, delays[tap]);
}

void AVerb::UpdateTapGains() {
    float gains[kTaps] = {};
    AVerbTapGains(core.DirectGain(), erDecay, gains);
    for (int32_t tap = 0; tap < kTaps; ++tap)
        core.SetTapGain(tap, gains[tap]);
}

void AVerb::TakeValue(int32_t index, float value) {
    switch (index) {
    case kSize:
        sizeFraction = static_cast<float>(value * kMsToFraction);
        UpdateCombDelays();
        break;
    case kWidth:
        combSpread = value;
        UpdateCombDelays();
        break;
    case kTime: core.SetCombFeedback(value); break;
    case kErStart:
        erStartFraction = static_cast<float>(value * kMsToFraction);
        UpdateTaps();
        break;
    case kErWidth:
        erSpread = value;
        UpdateTaps();
        break;
    case kErGain:
        core.SetDirectGain(decibels::ToGain(value));
        UpdateTapGains();
        break;
    case kErDecay:
        erDecay = value;
        UpdateTapGains();
        break;
    case kErOutput: core.SetErOutGain(decibels::ToGain(value)); break;
    case kOutLevel: core.SetCombOutGain(decibels::ToGain(value)); break;
    default: break;
    }
}

float AVerb::ValueInEffect(int32_t index) const {
    switch (index) {
    case kSize: return sizeFraction * kFractionToMs;
    case kWidth: return combSpread;
    case kTime: return core.Combs().Feedback();
    case kErStart: return erStartFraction * kFractionToMs;
    case kErWidth: return erSpread;
    case kErGain: return decibels::FromGain(core.DirectGain());
    case kErDecay: return erDecay;
    case kErOutput: return decibels::FromGain(core.ErOutGain());
    case kOutLevel: return decibels::FromGain(core.Combs().OutGain());
    default: return 0.0f;
    }
}

// [host or editor thread] values out of their ranges make the blocks watch the combs.
void AVerb::AfterApply() { watch.SetWatchful(!OwnValuesInRange()); }

// ---- format and life cycle -------------------------------------------------

int32_t AVerb::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    if (!ChannelCountAccepted(*channels))
        return VC_STATUS_CHANNELS_REFUSED;
    // The tail is rendered into memory taken here: a stop allocates nothing.
    if (!core.Prepare())
        return kStatusNoSampleMemory;
    outSampleRate = *sampleRate;
    inChannels = *channels;
    outChannels = *channels;
    const PrimeTable& table = PrimeTable::Shared();
    primes = table.Data();
    primeCount = table.Count();
    // The write position restarted: every read position follows, then the own set's values.
    UpdateCombDelays();
    UpdateTaps();
    ApplyParameters(Own().Interface());
    return 0;
}

int32_t AVerb::Release() {
    core.Release();
    return 0;
}

int32_t AVerb::Start(void*, intptr_t) {
    core.Start();
    return 0;
}

int32_t AVerb::CheckFormat(int32_t channels, int32_t* outChannelCount, int32_t*, int32_t*,
                           int32_t*) {
    if (!ChannelCountAccepted(channels))
        return VC_STATUS_CHANNELS_REFUSED;
    if (outChannelCount)
        *outChannelCount = channels;
    return 0;
}

int64_t AVerb::TailSamples() const {
    AVerbTailSettings settings;
    settings.sampleRate = outSampleRate;
    settings.outChannels = outChannels;
    settings.sizeFraction = sizeFraction;
    settings.erStartFraction = erStartFraction;
    settings.feedback = core.Combs().Feedback();
    settings.combOutGain = core.Combs().OutGain();
    for (int32_t comb = 0; comb < kCombs; ++comb)
        settings.combDelay[comb] = core.Combs().DelaySamples(comb);
    settings.directGain = core.DirectGain();
    settings.erOutGain = core.ErOutGain();
    for (int32_t tap = 0; tap < kTaps; ++tap) {
        settings.tapGain[tap] = core.TapGain(tap);
        settings.tapDelay[tap] = core.TapDelaySamples(tap);
    }
    return AVerbTailSamples(settings);
}

// [host thread] renders the tail from the lines as they are, flushed; the mode
// query comes before the scope opens, and each chunk's delivery runs in the
// host's own mode. Opcode 7 runs it without the engine lock, a bypass change
// (opcode 32) with the lock held: the host gets the tail chunks inside the
// lock then. It may call back into the engine from its tail request on the
// same thread (the lock is re-entrant), but must not wait there for another
// thread that takes it.
int32_t AVerb::Stop(intptr_t, intptr_t) {
    if (!IsHostMode2() || !core.Prepared())
        return 0;
    DenormalScope rendering;
    int64_t left = TailSamples();
    if (left <= 0)
        return 0;
    const int32_t channels = outChannels;
    float* const memory = core.TailMemory();
    float* buffers[kMaxChannels] = {memory, channels > 1 ? memory + kTailChunk : nullptr};
    while (left > 0) {
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(left, kTailChunk));
        std::fill(memory, memory + static_cast<size_t>(channels) * kTailChunk, 0.0f);
        core.Render(buffers[0], buffers[0], buffers[1], chunk, false);
        if (DeliverTail(rendering, buffers, chunk, channels) == 0)
            return VC_STATUS_TAIL_STOPPED;
        left -= chunk;
    }
    return 0;
}

// ---- processing ------------------------------------------------------------

// [audio thread] the whole block under the engine lock.
void AVerb::RenderBlock(const AudioBlock& block, int32_t count, bool adding) {
    float** ins = block.inputs;
    float** outs = OutputChannels(block);
    const bool stereo = outChannels == 2;
    if (!core.Prepared() || ins == nullptr || outs == nullptr || ins[0] == nullptr ||
        outs[0] == nullptr || (stereo && outs[1] == nullptr))
        return;
    core.Render(ins[0], outs[0], stereo ? outs[1] : nullptr, count, adding);
    // A comb that holds an infinity or a NaN would keep it for ever.
    if (const int32_t behind = watch.Due(count, kLineLength, kCombs))
        if (!core.CombsFinite(behind))
            core.Clear();
}
