#include "effects/reverb/AVerb.h"

#include "effects/reverb/AVerbLoops.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "effects/reverb/PrimeTable.h"
#include "framework/Decibels.h"
#include "framework/DenormalScope.h"
#include "framework/TailDecay.h"
#include "effects/EffectRegistry.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

using namespace averb_param;

constexpr int32_t kMaxChannels = 2;
constexpr double kMsToFraction = 0.004;        // 250 ms is the whole table
constexpr float kFractionToMs = 250.0f;
constexpr float kMaxFraction = 0.95f;
constexpr float kMaxSpread = 0.98f;            // keeps the longest delay inside the table
constexpr double kMaxTailFeedback = 0.99;      // a lossless comb still gets an end
constexpr long double kTailFall = -3.5L;       // 10^-3.5: the tail ends 70 dB down
constexpr long double kMaxTailSeconds = 60.0L;
// Comb k takes the k-th step through the table in this order, so the left
// output hears the shortest and the third, the right the second and the longest.
constexpr int32_t kCombStepOrder[AVerb::kCombs] = {0, 2, 1, 3};

static_assert(AVerb::kTaps == averb_loops::kTaps && AVerb::kCombs == averb_loops::kCombs,
              "the loops take the Reverb's lines as they are");

constexpr EffectFrame kFrame = {"Reverb",
                                3,
                                DefaultSetFor<EffectId::Reverb>,
                                InIndexOrder(kCount),
                                InIndexOrder(kCount),
                                InIndexOrder(kCount),
                                kFlushesDenormals | kLocksBlocks | kSettlesAfterApply};

bool ChannelCountAccepted(int32_t channels) { return channels >= 1 && channels <= kMaxChannels; }

}  // namespace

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
    const float f = std::clamp(sizeFraction, 0.0f, kMaxFraction);
    const float w = std::clamp(combSpread, 0.0f, kMaxSpread);
    float q = static_cast<float>(primeCount) * f;
    const auto step = static_cast<float>((static_cast<long double>(primeCount) - q) * w * 0.25L);
    for (int32_t comb : kCombStepOrder) {
        const auto entry = static_cast<int32_t>(q);
        assert(entry >= 0 && entry < primeCount);
        assert(primes[entry] >= averb_loops::kMinDelaySamples);   // the loops read several samples at once
        // The line keeps its contents, so a new delay makes the read position jump.
        combs.SetDelaySamples(comb, primes[entry]);
        q += step;
    }
}

void AVerb::UpdateTaps() {
    const float f = std::clamp(erStartFraction, 0.0f, kMaxFraction);
    const float w = std::clamp(erSpread, 0.0f, kMaxSpread);
    float q = static_cast<float>(primeCount) * f;
    const auto step = static_cast<float>((static_cast<long double>(primeCount) - q) * w * 0.2L);
    for (int32_t tap = 0; tap < kTaps; ++tap) {
        const auto entry = static_cast<int32_t>(q);
        assert(entry >= 0 && entry < primeCount);
        assert(primes[entry] >= averb_loops::kMinDelaySamples);
        erTapDelay[tap] = primes[entry];
        erLine.SetDelaySamples(tap, primes[entry]);
        q += step;
    }
}

// Tap k weighs (1 - directGain) x erDecay^k: ER Gain 0 dB silences the taps.
void AVerb::UpdateTapGains() {
    erTapGain[0] = 1.0f - directGain;
    for (int32_t tap = 1; tap < kTaps; ++tap)
        erTapGain[tap] = erTapGain[tap - 1] * erDecay;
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
    case kTime: combs.SetFeedback(value); break;
    case kErStart:
        erStartFraction = static_cast<float>(value * kMsToFraction);
        UpdateTaps();
        break;
    case kErWidth:
        erSpread = value;
        UpdateTaps();
        break;
    case kErGain:
        directGain = decibels::ToGain(value);
        UpdateTapGains();
        break;
    case kErDecay:
        erDecay = value;
        UpdateTapGains();
        break;
    case kErOutput: erOutGain = decibels::ToGain(value); break;
    case kOutLevel: combs.SetOutGain(decibels::ToGain(value)); break;
    default: break;
    }
}

float AVerb::ValueInEffect(int32_t index) const {
    switch (index) {
    case kSize: return sizeFraction * kFractionToMs;
    case kWidth: return combSpread;
    case kTime: return combs.Feedback();
    case kErStart: return erStartFraction * kFractionToMs;
    case kErWidth: return erSpread;
    case kErGain: return decibels::FromGain(directGain);
    case kErDecay: return erDecay;
    case kErOutput: return decibels::FromGain(erOutGain);
    case kOutLevel: return decibels::FromGain(combs.OutGain());
    default: return 0.0f;
    }
}

// [host or editor thread] values out of their ranges make the blocks watch the combs.
void AVerb::AfterApply() { watch.SetWatchful(!OwnValuesInRange()); }

// ---- format and life cycle -------------------------------------------------

int32_t AVerb::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    if (!ChannelCountAccepted(*channels))
        return VC_STATUS_CHANNELS_REFUSED;
    // Early line first: a budget that holds it alone fails on the combs.
    DelayRing<1, kTaps> early;
    CombBank nextCombs;
    const bool lines = early.Prepare(kLineLength) && nextCombs.Prepare(kLineLength);
    // The tail is rendered into memory taken here: a stop allocates nothing.
    SampleBuffer tail = lines ? AllocateSamples(static_cast<size_t>(kTailChannels) * kTailChunk) : nullptr;
    if (!tail)
        return kStatusNoSampleMemory;
    outSampleRate = *sampleRate;
    inChannels = *channels;
    outChannels = *channels;
    writtenSamples = 0;   // the memory came zeroed
    erLine = std::move(early);
    combs = std::move(nextCombs);
    tailMemory = std::move(tail);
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
    erLine.Release();
    combs.Release();
    tailMemory.reset();
    return 0;
}

int32_t AVerb::Start(void*, intptr_t) {
    if (erLine.Prepared())
        ZeroBehind(erLine.Line(0), erLine.LengthSamples(), erLine.WritePosition(), writtenSamples);
    combs.ZeroWritten(writtenSamples);
    writtenSamples = 0;
    return 0;
}

void AVerb::ClearLines() {
    erLine.Reset();
    combs.Reset();
    writtenSamples = 0;
}

int32_t AVerb::CheckFormat(int32_t channels, int32_t* outChannelCount, int32_t*, int32_t*,
                           int32_t*) {
    if (!ChannelCountAccepted(channels))
        return VC_STATUS_CHANNELS_REFUSED;
    if (outChannelCount)
        *outChannelCount = channels;
    return 0;
}

// The length first described for the tail: passes through a comb until it has
// fallen by 70 dB, times the longer of Size and ER Start in seconds. Kept
// wherever it already reaches the floor, so those renders stay as they were;
// the combs' delays are samples that do not follow the rate, which it misses.
long double AVerb::DescribedTailSamples() const {
    long double t = combs.Feedback();
    if (static_cast<double>(t) > kMaxTailFeedback)
        t = kMaxTailFeedback;
    if (!(t > 0.0L))
        return 0.0L;
    const long double ratio = std::log(std::pow(10.0L, kTailFall)) / std::log(t);
    const long double seconds = static_cast<long double>(std::max(sizeFraction, erStartFraction)) * 0.25L;
    const long double tail = seconds * static_cast<long double>(outSampleRate) * ratio;
    return tail > 0.0L ? tail : 0.0L;
}

// How long the heard output needs to fall below the floor after an impulse of 1,
// from the delays in samples that run. The impulse reaches the combs as pulses
// s_j at t_j (the direct gain at 0, each tap at its delay); comb k repeats each
// one after D_k, (m + 1) D_k, ... as s_j T^m, so from the last tap's time t on
// its output at t + n is at most K_k T^(n / D_k - 1) with
// K_k = sum_j |s_j| T^((t - t_j) / D_k): a bound whatever pulses meet. A
// channel hears two combs; the early reflections end with the last tap.
double AVerb::NeededTailSamples(double cap) const {
    const double floor = tail_decay::kFloor;
    const double feedback = std::fabs(static_cast<double>(combs.Feedback()));
    double pulseTime[kTaps + 1] = {0.0};
    double pulse[kTaps + 1] = {std::fabs(static_cast<double>(directGain))};
    double lastTime = 0.0;
    for (int32_t tap = 0; tap < kTaps; ++tap) {
        pulseTime[tap + 1] = erTapDelay[tap];
        pulse[tap + 1] = std::fabs(static_cast<double>(erTapGain[tap]));
        lastTime = std::max(lastTime, pulseTime[tap + 1]);
    }
    double pulses = 0.0;
    for (double p : pulse)
        pulses += p;
    const double erGain = std::fabs(static_cast<double>(erOutGain));
    if (std::isnan(feedback) || std::isnan(pulses) || std::isnan(erGain))
        return cap;
    double length = 0.0;
    // Reflections heard directly: pulses at the same time add.
    for (int32_t j = 0; j <= kTaps; ++j) {
        double together = 0.0;
        for (int32_t i = 0; i <= kTaps; ++i)
            if (pulseTime[i] == pulseTime[j])
                together += pulse[i];
        if (erGain * together > floor)
            length = std::max(length, pulseTime[j]);
    }
    if (pulses == 0.0)
        return length;
    if (feedback >= 1.0)
        return cap;   // lossless combs never decay
    const int32_t heardCombs = outChannels > 1 ? kCombs : 2;
    for (int32_t first = 0; first < heardCombs; first += 2) {
        double amplitude[2] = {};
        double rate[2] = {};
        for (int32_t k = 0; k < 2; ++k) {
            const int32_t comb = first + k;
            const double delay = combs.DelaySamples(comb);
            const double gain = std::fabs(static_cast<double>(combs.OutGain()));
            if (std::isnan(gain))
                return cap;
            if (feedback == 0.0) {
                // Each comb repeats the pulses once; a channel's two combs may meet.
                if (gain * 2.0 * pulses > floor)
                    for (int32_t j = 0; j <= kTaps; ++j)
                        if (pulse[j] > 0.0)
                            length = std::max(length, pulseTime[j] + delay);
                continue;
            }
            double weight = 0.0;
            for (int32_t j = 0; j <= kTaps; ++j)
                weight += pulse[j] * std::pow(feedback, (lastTime - pulseTime[j]) / delay);
            amplitude[k] = gain * weight / feedback;
            rate[k] = -std::log(feedback) / delay;
        }
        if (feedback > 0.0)
            length = std::max(length, lastTime + tail_decay::SamplesUntilBelow(amplitude, rate, 2, floor, cap));
    }
    return std::min(length, cap);
}

// Samples Stop renders: the described length, or longer where the combs need
// it to bring an impulse 60 dB down; at most a minute, which lossless combs get.
// Without a rate there is nothing to render.
int64_t AVerb::TailSamples() const {
    if (outSampleRate < 1)
        return 0;
    const long double cap = kMaxTailSeconds * static_cast<long double>(outSampleRate);
    const long double tail =
        std::max(DescribedTailSamples(), static_cast<long double>(NeededTailSamples(static_cast<double>(cap))));
    return static_cast<int64_t>(std::min(tail, cap));
}

// [host thread] renders the tail from the lines as they are, flushed; the mode
// query comes before the scope opens, and each chunk's delivery runs in the
// host's own mode. Opcode 7 runs it without the engine lock, a bypass change
// (opcode 32) with the lock held: the host gets the tail chunks inside the
// lock then. It may call back into the engine from its tail request on the
// same thread (the lock is re-entrant), but must not wait there for another
// thread that takes it.
int32_t AVerb::Stop(intptr_t, intptr_t) {
    if (!IsHostMode2() || !erLine.Prepared() || !combs.Prepared() || !tailMemory)
        return 0;
    DenormalScope rendering;
    int64_t left = TailSamples();
    if (left <= 0)
        return 0;
    const int32_t channels = outChannels;
    float* const memory = tailMemory.get();
    float* buffers[kMaxChannels] = {memory, channels > 1 ? memory + kTailChunk : nullptr};
    while (left > 0) {
        const auto chunk = static_cast<int32_t>(std::min<int64_t>(left, kTailChunk));
        std::fill(memory, memory + static_cast<size_t>(channels) * kTailChunk, 0.0f);
        Render(buffers[0], buffers[0], buffers[1], chunk, false);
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
    if (!erLine.Prepared() || !combs.Prepared() || ins == nullptr || outs == nullptr || ins[0] == nullptr ||
        outs[0] == nullptr || (stereo && outs[1] == nullptr))
        return;
    Render(ins[0], outs[0], stereo ? outs[1] : nullptr, count, adding);
}

// The core of Process and of the tail. Chunks end where the write position or
// any read position reaches the end of its line, so every position runs as a
// plain pointer inside a chunk. outR null: mono, combs 2 and 3 run unheard.
void AVerb::Render(const float* in, float* outL, float* outR, int32_t count, bool adding) {
    writtenSamples = static_cast<int32_t>(std::min<int64_t>(int64_t{writtenSamples} + std::max(count, 0), kLineLength));
    averb_loops::Gains gains{};
    std::copy(erTapGain, erTapGain + kTaps, gains.tap);
    gains.direct = directGain;
    gains.erOut = erOutGain;
    combs.BindGains(gains);
    for (int32_t done = 0; done < count;) {
        const int32_t chunk = std::min(erLine.Chunk(count - done), combs.Chunk(count - done));
        averb_loops::Chunk run{};
        run.in = in + done;
        run.outL = outL + done;
        run.outR = outR ? outR + done : nullptr;
        run.erWrite = erLine.Write(0);
        for (int32_t k = 0; k < kTaps; ++k)
            run.tap[k] = erLine.Read(0, k);
        combs.Bind(run);
        run.count = chunk;
        averb_loops::Render(run, gains, adding);
        erLine.Advance(chunk);
        combs.Advance(chunk);
        done += chunk;
    }
    // A comb that holds an infinity or a NaN would keep it for ever.
    if (const int32_t behind = watch.Due(count, kLineLength, kCombs))
        if (!combs.Finite(behind))
            ClearLines();
}
