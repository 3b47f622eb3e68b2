#include "effects/echo/AnEcho.h"

#include "effects/echo/AnEchoOpcodes.h"
#include "framework/Decibels.h"
#include "framework/DenormalScope.h"
#include "framework/FiniteSample.h"
#include "framework/ParameterAccess.h"
#include "framework/ProcessorFeatures.h"
#include "framework/SampleMemory.h"
#include "framework/SampleVectors.h"
#include "framework/TailDecay.h"
#include "effects/EffectRegistry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <numeric>

namespace {

constexpr float kMaxDelayMs = 1000.0f;   // the line holds exactly one second
constexpr double kMaxTailFeedback = 0.99;
constexpr double kTailFallDb = 70.0;      // the tail ends 70 dB below the repeats
constexpr double kMaxTailSeconds = 60.0;
constexpr size_t kInfoNoTailByte = 16;     // nonzero in the host's information record: no tail

bool ChannelCountAccepted(int32_t channels) { return channels >= 1 && channels <= AnEcho::kMaxChannels; }

int32_t DelaySamples(int32_t lineLength, float delayMs) {
    // In 32-bit floats, truncated; 1000 ms may round one sample past the line.
    const float samples = static_cast<float>(lineLength) * delayMs * 0.001f;
    const int64_t whole = static_cast<int64_t>(samples);
    return static_cast<int32_t>(std::clamp<int64_t>(whole, 0, lineLength));
}

// Index orders hosts see: apply, report, and the store into the default set.
constexpr int32_t kApplyOrder[AnEchoOpcodes::kCount] = {2, 5, 0, 3, 1, 4, 6, 7};
constexpr int32_t kReportOrder[AnEchoOpcodes::kCount] = {5, 2, 0, 3, 1, 4, 6, 7};
constexpr int32_t kStoreOrder[AnEchoOpcodes::kCount] = {2, 5, 0, 3, 1, 4, 6, 7};

constexpr EffectFrame kFrame = {"Echo", 3, DefaultSetFor<EffectId::Echo>,
                                OrderOf(kApplyOrder), OrderOf(kStoreOrder), OrderOf(kReportOrder),
                                kFlushesDenormals | kLocksBlocks};

}  // namespace

AnEcho::AnEcho(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, hostRequest, hostData, initialSet) {
    gain1 = decibels::ToGain(-6.0f);
    gain2 = decibels::ToGain(-6.0f);
}

// ---- parameters ------------------------------------------------------------

int32_t AnEcho::MsToSamples(float delayMs) const { return DelaySamples(lines.LengthSamples(), delayMs); }

void AnEcho::SetDelay1(float delayMs) {
    delay1Ms = delayMs;
    lines.SetDelaySamples(kTap1, MsToSamples(delayMs));
}

void AnEcho::SetDelay2(float delayMs) {
    delay2Ms = delayMs;
    lines.SetDelaySamples(kTap2, MsToSamples(delayMs));
}

float AnEcho::TakeAndAnswer(int32_t index, float v) {
    switch (index) {
    case AnEchoOpcodes::kLink: linkValue = v; break;
    case AnEchoOpcodes::kBalance:
        balanceValue = v;
        crossToRight = 1.0f - v;
        crossToLeft = v;
        break;
    // A delay outside the one-second line is held at its ends.
    case AnEchoOpcodes::kDelay1: SetDelay1(std::clamp(v, 0.0f, kMaxDelayMs)); break;
    case AnEchoOpcodes::kDelay2: SetDelay2(std::clamp(v, 0.0f, kMaxDelayMs)); break;
    case AnEchoOpcodes::kFeedback1: feedback1 = v; break;
    case AnEchoOpcodes::kFeedback2: feedback2 = v; break;
    case AnEchoOpcodes::kVolLeft: gain1 = decibels::ToGain(v); return v;   // mirrored as read
    case AnEchoOpcodes::kVolRight: gain2 = decibels::ToGain(v); return v;
    default: break;
    }
    return ValueInEffect(index);
}

float AnEcho::ValueInEffect(int32_t index) const {
    switch (index) {
    case AnEchoOpcodes::kLink: return linkValue;
    case AnEchoOpcodes::kBalance: return balanceValue;
    case AnEchoOpcodes::kDelay1: return delay1Ms;
    case AnEchoOpcodes::kDelay2: return delay2Ms;
    case AnEchoOpcodes::kFeedback1: return feedback1;
    case AnEchoOpcodes::kFeedback2: return feedback2;
    case AnEchoOpcodes::kVolLeft: return decibels::FromGain(gain1);
    case AnEchoOpcodes::kVolRight: return decibels::FromGain(gain2);
    default: return 0.0f;
    }
}

// [host or editor thread] each admitted value under the lock, mirrored into the own set.
void AnEcho::ApplyParameters(OpcodesInterface* set) {
    if (set == nullptr || set->admitsRead == nullptr || set->getValue == nullptr)
        return;
    const parameter_access::Admission admission(set);
    for (int32_t index : kApplyOrder) {
        if (!admission.Admits(index))
            continue;
        const float v = set->getValue(set, index);   // the host's set: read before the lock
        Guard guard(*this);
        // A value that is not finite is ignored; the own set then mirrors the value in effect.
        const float inEffect = std::isfinite(v) ? TakeAndAnswer(index, v) : ValueInEffect(index);
        Own().SetValue(index, inEffect);
    }
    // Values out of their ranges make the blocks watch the lines.
    Guard guard(*this);
    watch.SetWatchful(!OwnValuesInRange());
}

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
    DelayRing<kMaxChannels, 2> nextLines;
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
            ZeroBehind(lines.Line(line), lines.LengthSamples(), lines.WritePosition(), writtenSamples);
        writtenSamples = 0;
    }
    return 0;
}

namespace {

// The length first described for the tail: repeats of the longer delay until the
// larger feedback has fallen by 70 dB. Kept wherever it already reaches the floor,
// so those renders stay as they were; it misses the cross feed.
double DescribedTailSamples(const AnEcho::TailSettings& s) {
    double fMax = std::max(s.feedback1, s.feedback2);
    if (!(fMax > 0.0))
        return 0.0;   // no repeats counted (also for a NaN or negative feedback)
    fMax = std::min(fMax, kMaxTailFeedback);
    const double repeats = std::log(std::pow(10.0, -kTailFallDb / 20.0)) / std::log(fMax);
    const double dMax = std::max(s.delay1Ms, s.delay2Ms);
    const double length = repeats * (static_cast<double>(s.sampleRate) * dMax) * 0.001;
    return length > 0.0 ? length : 0.0;
}

// The delay a line repeats after: 0 samples reads where it writes, a full line back.
int32_t LoopDelay(int32_t lineLength, float delayMs) {
    const int32_t samples = DelaySamples(lineLength, delayMs);
    return samples > 0 ? samples : lineLength;
}

// Both unlinked lines recirculate. Line 1 takes a = |f1| of itself after D1 and
// b = |balance f1| of line 2 after D2; line 2 takes d = |f2| of itself after D2
// and c = |(1 - balance) f2| of line 1 after D1. With magnitudes every path adds,
// so this bounds the real loop.
//
// The first passes are counted exactly: after i passes through D1 and j through
// D2 an impulse of 1 into both lines has left L1[i][j] and L2[i][j] at time
// i D1 + j D2, and passes that end at the same time add (D1 and D2 with a small
// common multiple). Beyond that horizon an envelope takes over: at a decay of
// lambda per sample the gains a pass needs are
// M = [[a e^(lambda D1), b e^(lambda D2)], [c e^(lambda D1), d e^(lambda D2)]],
// and any v = (1, w) > 0 with M v <= v keeps line 1 below K e^(-lambda t) and
// line 2 below K w e^(-lambda t) once the last delay's worth of pulses before
// the horizon are. The fastest lambda makes M's spectral radius 1; slower ones
// admit more w, and the shortest answer of a few of them is taken.
double CoupledSamples(double a, double b, double c, double d, int32_t loop1Samples, int32_t loop2Samples,
                      double gain1, double gain2, double cap) {
    auto radius = [&](double lambda) {
        const double m11 = a * std::exp(lambda * loop1Samples), m12 = b * std::exp(lambda * loop2Samples);
        const double m21 = c * std::exp(lambda * loop1Samples), m22 = d * std::exp(lambda * loop2Samples);
        return 0.5 * (m11 + m22 + std::sqrt((m11 - m22) * (m11 - m22) + 4.0 * m12 * m21));
    };
    if (!(radius(0.0) < 1.0))
        return cap;   // the loop does not decay (or is NaN)
    double fastest = 0.0;
    double above = 1.0 / std::max(loop1Samples, loop2Samples);
    while (radius(above) < 1.0)
        above *= 2.0;
    for (int step = 0; step < 200 && above - fastest > 1e-15 * above; ++step) {
        const double mid = 0.5 * (fastest + above);
        if (radius(mid) < 1.0)
            fastest = mid;
        else
            above = mid;
    }

    constexpr int32_t kPasses = 32;
    double line1[kPasses][kPasses];
    double line2[kPasses][kPasses];
    for (int32_t i = 0; i < kPasses; ++i)
        for (int32_t j = 0; j < kPasses; ++j) {
            const double start = i == 0 && j == 0 ? 1.0 : 0.0;
            const double fromLine1 = i > 0 ? line1[i - 1][j] : 0.0;
            const double fromLine2 = j > 0 ? line2[i][j - 1] : 0.0;
            line1[i][j] = start + a * fromLine1 + b * fromLine2;
            line2[i][j] = start + c * fromLine1 + d * fromLine2;
        }
    // Every time before the horizon lies inside the table; passes ending together
    // step by (D2 / g, -D1 / g): each such row is added into its first entry.
    const int64_t horizon = int64_t{kPasses} * std::min(loop1Samples, loop2Samples);
    const int64_t common = std::gcd(loop1Samples, loop2Samples);
    const int64_t stepI = loop2Samples / common, stepJ = loop1Samples / common;
    auto time = [&](int32_t i, int32_t j) { return int64_t{i} * loop1Samples + int64_t{j} * loop2Samples; };
    for (int32_t i = 0; i < kPasses && i < stepI; ++i)
        for (int32_t j = 0; j < kPasses; ++j)
            for (int64_t ii = i + stepI, jj = j - stepJ; ii < kPasses && jj >= 0; ii += stepI, jj -= stepJ) {
                line1[i][j] += line1[ii][jj];
                line2[i][j] += line2[ii][jj];
                line1[ii][jj] = line2[ii][jj] = 0.0;
            }
    // The repeats heard before the horizon, exactly.
    const double floor = tail_decay::kFloor;
    double known = 0.0;
    for (int32_t i = 0; i < kPasses; ++i)
        for (int32_t j = 0; j < kPasses; ++j)
            if (time(i, j) < horizon) {
                if (gain1 * line1[i][j] > floor)
                    known = std::max(known, static_cast<double>(time(i, j) + loop1Samples));
                if (gain2 * line2[i][j] > floor)
                    known = std::max(known, static_cast<double>(time(i, j) + loop2Samples));
            }

    constexpr int kRates = 64;
    double best = cap;
    for (int k = 0; k < kRates; ++k) {
        const double lambda = fastest * (1.0 - static_cast<double>(k) / kRates);
        const double m11 = a * std::exp(lambda * loop1Samples), m12 = b * std::exp(lambda * loop2Samples);
        const double m21 = c * std::exp(lambda * loop1Samples), m22 = d * std::exp(lambda * loop2Samples);
        if (!(m11 <= 1.0) || !(m22 < 1.0))
            continue;
        const double wLow = m21 / (1.0 - m22);
        const double wHigh = m12 > 0.0 ? (1.0 - m11) / m12 : std::numeric_limits<double>::infinity();
        // At the fastest rate the two meet; rounding may part them a little.
        if (!(wLow <= wHigh * (1.0 + 1e-9)) || !(wHigh > 0.0))
            continue;
        // The pulses of the last delay before the horizon against e^(-lambda t).
        double first = 0.0, second = 0.0;
        for (int32_t i = 0; i < kPasses; ++i)
            for (int32_t j = 0; j < kPasses; ++j) {
                const int64_t t = time(i, j);
                if (t >= horizon)
                    continue;
                if (t >= horizon - loop1Samples && line1[i][j] > 0.0)
                    first = std::max(first, std::exp(std::log(line1[i][j]) + lambda * t));
                if (t >= horizon - loop2Samples && line2[i][j] > 0.0)
                    second = std::max(second, std::exp(std::log(line2[i][j]) + lambda * t));
            }
        const double wMin = std::min(wLow, wHigh);
        const double balanced = first > 0.0 ? second / first : 1.0;
        for (double w : {wMin, std::clamp(balanced, wMin, wHigh), std::min(wHigh, std::max(wMin, 1.0))}) {
            if (!(w > 0.0) || !std::isfinite(w))
                continue;
            const double scale = std::max(first, second / w);
            double length = known;
            const double heard[2][2] = {{gain1 * scale, static_cast<double>(loop1Samples)},
                                        {gain2 * scale * w, static_cast<double>(loop2Samples)}};
            for (const auto& line : heard)
                if (line[0] > floor) {
                    const double below = std::log(line[0] / floor) / lambda;
                    if (below > static_cast<double>(horizon))
                        length = std::max(length, below + line[1]);
                }
            best = std::min(best, length);
        }
    }
    return best;
}

// How long the repeats need to fall below the floor after an impulse of 1 into
// every line, for the loop that runs: mono line 1 alone; linked both lines on
// Delay 1 without cross feed; unlinked the cross-fed pair.
double NeededTailSamples(const AnEcho::TailSettings& s, double cap) {
    const int32_t line = s.sampleRate;
    const double a = std::fabs(s.feedback1);
    const double d = std::fabs(s.feedback2);
    const double gain1 = std::fabs(s.gain1);
    const double gain2 = std::fabs(s.gain2);
    const int32_t loop1Samples = LoopDelay(line, s.delay1Ms);
    const int32_t loop2Samples = LoopDelay(line, s.delay2Ms);
    const double floor = tail_decay::kFloor;
    if (std::isnan(a) || std::isnan(d) || std::isnan(s.balance) || std::isnan(gain1) || std::isnan(gain2))
        return cap;
    // Line i heard: its pulses gain_i f_i^m, m = 0, 1, ..., one delay after the impulse and then every delay.
    auto alone = [&](double gain, double feedback, double delay) {
        return tail_decay::LastPulseAbove(gain, feedback, delay, delay, floor, cap);
    };
    if (s.channels < 2)
        return alone(gain1, a, loop1Samples);
    if (s.linked)
        return std::max(alone(gain1, a, loop1Samples), alone(gain2, d, loop1Samples));
    const double b = std::fabs(static_cast<double>(s.balance) * s.feedback1);
    const double c = std::fabs(static_cast<double>(1.0f - s.balance) * s.feedback2);
    // A line without feedback holds its input once; the other line then runs
    // alone and hears it one pass later as a second train of pulses.
    if (a == 0.0)
        return std::max(alone(gain1, 0.0, loop1Samples),
                        tail_decay::LastPulseOfTwoAbove(gain2, gain2 * c, loop1Samples, d, loop2Samples,
                                                        loop2Samples, floor, cap));
    if (d == 0.0)
        return std::max(alone(gain2, 0.0, loop2Samples),
                        tail_decay::LastPulseOfTwoAbove(gain1, gain1 * b, loop2Samples, a, loop1Samples,
                                                        loop1Samples, floor, cap));
    return CoupledSamples(a, b, c, d, loop1Samples, loop2Samples, gain1, gain2, cap);
}

}  // namespace

int64_t AnEcho::TailLengthSamples(const TailSettings& settings) {
    if (settings.sampleRate < 1)
        return 0;
    const double cap = kMaxTailSeconds * settings.sampleRate;
    const double length = std::max(DescribedTailSamples(settings), NeededTailSamples(settings, cap));
    return static_cast<int64_t>(std::min(length, cap));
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
    const int64_t tailLength = TailLengthSamples(
        {feedback1, feedback2, delay1Ms, delay2Ms, balanceValue, gain1, gain2, outChannels, Linked(), outSampleRate});
    float* buffers[kMaxChannels] = {tailMemory.get(), tailMemory.get() + kTailBlockSamples};
    int32_t answer = 1;
    for (int64_t done = 0; done < tailLength; done += kTailBlockSamples) {
        const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(kTailBlockSamples, tailLength - done));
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
    writtenSamples = static_cast<int32_t>(std::min<int64_t>(int64_t{writtenSamples} + n, lines.LengthSamples()));
    if (outChannels == 1)
        EchoMono(n, inputs[0], outputs[0]);
    else if (linked)
        EchoStereo<true>(n, inputs[0], inputs[1], outputs[0], outputs[1]);
    else
        EchoStereo<false>(n, inputs[0], inputs[1], outputs[0], outputs[1]);
    // A line that holds an infinity or a NaN would keep it for ever (mono and
    // linked; the unlinked lines are held within +-kLineLimit).
    const int32_t lineCount = outChannels == 1 ? 1 : kMaxChannels;
    if (const int32_t behind = watch.Due(n, lines.LengthSamples(), lineCount))
        if (!lines.Finite(lineCount, behind)) {
            lines.Reset();
            writtenSamples = 0;
        }
}

// Each loop runs in chunks that end where a position reaches the end of its
// line, so the per-sample code needs no wrap test.
//
// Where it can, a chunk runs four samples at a time, each lane doing the
// one-sample loop's operations. That needs the write position to be either
// at or behind the read position, or at least four samples ahead of it (a
// repeat of 1 to 3 samples would read a sample written in the same group),
// and host buffers that are the same or apart.

#if defined(CORVANDEL_SAMPLE_VECTORS)
namespace {

bool GroupsFit(int32_t writeAhead) { return writeAhead <= 0 || writeAhead >= 4; }

bool Apart(const float* x0, const float* x1, const float* y0, const float* y1, int32_t n) {
    return SameOrApart(y0, x0, n) && SameOrApart(y0, x1, n) && SameOrApart(y1, x0, n) &&
           SameOrApart(y1, x1, n) && SameOrApart(y0, y1, n);
}

struct StereoSettings {
    float feedback1, feedback2, gain1, gain2, toLeft, toRight;
};

// The stereo loop four samples at a time, each lane doing EchoStereo's
// sample body; answers the samples done. In place the inputs just read are
// the outputs' old values (the lines are the engine's own memory, never a
// host buffer), so they are not read twice: with the 8 vector registers of
// i686 every load counts.
template <bool kLinked, bool kInPlace>
__attribute__((always_inline)) inline int32_t StereoFourBody(int32_t chunk, const float* x0, const float* x1, float* y0, float* y1, float* w1, float* w2,
                   const float* r1, const float* r2, const StereoSettings& k) {
    const __m128 f1 = _mm_set1_ps(k.feedback1);
    const __m128 f2 = _mm_set1_ps(k.feedback2);
    const __m128 g1 = _mm_set1_ps(k.gain1);
    const __m128 g2 = _mm_set1_ps(k.gain2);
    int32_t i = 0;
    for (; i + 4 <= chunk; i += 4) {
        const __m128 d1 = _mm_loadu_ps(r1 + i);
        const __m128 d2 = _mm_loadu_ps(r2 + i);
        const __m128 raw0 = _mm_loadu_ps(kInPlace ? y0 + i : x0 + i);
        const __m128 raw1 = _mm_loadu_ps(kInPlace ? y1 + i : x1 + i);
        if constexpr (kLinked) {
            _mm_storeu_ps(w1 + i, _mm_add_ps(_mm_mul_ps(d1, f1), FiniteOrZeroFour(raw0)));
            _mm_storeu_ps(w2 + i, _mm_add_ps(_mm_mul_ps(d2, f2), FiniteOrZeroFour(raw1)));
            _mm_storeu_ps(y0 + i, _mm_add_ps(kInPlace ? raw0 : _mm_loadu_ps(y0 + i), _mm_mul_ps(d1, g1)));
            _mm_storeu_ps(y1 + i, _mm_add_ps(kInPlace ? raw1 : _mm_loadu_ps(y1 + i), _mm_mul_ps(d2, g2)));
        } else {
            const __m128 s0 = FiniteOrZeroFour(raw0);
            const __m128 s1 = FiniteOrZeroFour(raw1);
            _mm_storeu_ps(y1 + i, _mm_add_ps(kInPlace ? raw1 : _mm_loadu_ps(y1 + i), _mm_mul_ps(d2, g2)));
            _mm_storeu_ps(y0 + i, _mm_add_ps(kInPlace ? raw0 : _mm_loadu_ps(y0 + i), _mm_mul_ps(d1, g1)));
            const __m128 toLeft = _mm_set1_ps(k.toLeft);
            const __m128 toRight = _mm_set1_ps(k.toRight);
            const __m128 v1 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d1, f1), s0), _mm_mul_ps(_mm_mul_ps(d2, toLeft), f1));
            const __m128 v2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(d2, f2), s1), _mm_mul_ps(_mm_mul_ps(d1, toRight), f2));
            _mm_storeu_ps(w1 + i, HeldInLineFour(v1, kLineLimit));
            _mm_storeu_ps(w2 + i, HeldInLineFour(v2, kLineLimit));
        }
    }
    return i;
}

__attribute__((always_inline)) inline int32_t MonoFourBody(int32_t chunk, const float* x0, float* y0, float* w1,
                                                           const float* r1, float feedback, float gain) {
    const __m128 f1 = _mm_set1_ps(feedback);
    const __m128 g1 = _mm_set1_ps(gain);
    int32_t i = 0;
    for (; i + 4 <= chunk; i += 4) {
        const __m128 d = _mm_loadu_ps(r1 + i);
        _mm_storeu_ps(w1 + i, _mm_add_ps(_mm_mul_ps(d, f1), FiniteOrZeroFour(_mm_loadu_ps(x0 + i))));
        _mm_storeu_ps(y0 + i, _mm_add_ps(_mm_loadu_ps(y0 + i), _mm_mul_ps(d, g1)));
    }
    return i;
}

// VEX twins of the two loops in the i686 build (ProcessorFeatures.h).
#if defined(CORVANDEL_VEX_TWINS)
template <bool kLinked, bool kInPlace>
CORVANDEL_VEX_TWIN int32_t StereoFourVex(int32_t chunk, const float* x0, const float* x1, float* y0,
                                         float* y1, float* w1, float* w2, const float* r1, const float* r2,
                                         const StereoSettings& k) {
    return StereoFourBody<kLinked, kInPlace>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
}
CORVANDEL_VEX_TWIN int32_t MonoFourVex(int32_t chunk, const float* x0, float* y0, float* w1, const float* r1,
                                       float feedback, float gain) {
    return MonoFourBody(chunk, x0, y0, w1, r1, feedback, gain);
}
#endif

template <bool kLinked, bool kInPlace>
int32_t StereoFour(int32_t chunk, const float* x0, const float* x1, float* y0, float* y1, float* w1, float* w2,
                   const float* r1, const float* r2, const StereoSettings& k) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return StereoFourVex<kLinked, kInPlace>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
#endif
    return StereoFourBody<kLinked, kInPlace>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
}

int32_t MonoFour(int32_t chunk, const float* x0, float* y0, float* w1, const float* r1, float feedback,
                 float gain) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return MonoFourVex(chunk, x0, y0, w1, r1, feedback, gain);
#endif
    return MonoFourBody(chunk, x0, y0, w1, r1, feedback, gain);
}

}  // namespace
#endif

void AnEcho::EchoMono(int32_t n, const float* in0, float* out0) {
    for (int32_t done = 0; done < n;) {
        const int32_t chunk = lines.Chunk(n - done, 1);
        const float* x0 = in0 + done;
        float* y0 = out0 + done;
        float* w1 = lines.Write(0);
        const float* r1 = lines.Read(0, kTap1);
        int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
        if (GroupsFit(lines.WriteAhead(kTap1)) && SameOrApart(y0, x0, chunk))
            i = MonoFour(chunk, x0, y0, w1, r1, feedback1, gain1);
#endif
        for (; i < chunk; ++i) {
            const float d = r1[i];
            w1[i] = d * feedback1 + FiniteOrZero(x0[i]);
            y0[i] = y0[i] + d * gain1;
        }
        lines.Advance(chunk);
        done += chunk;
    }
}

// Linked and unlinked share this loop; the sample arithmetic stays two
// bodies. Written as one cross-feed matrix, the linked lines would take
// (d2 x 0) x feedback1 as well: that turns a line sample of -0 into +0. And
// only the unlinked lines are held within +-kLineLimit, since only their loop
// gain reaches 2 in range; holding the linked ones would clip a feedback
// above 1 that a host sets. Unlinked, channel 1's output is written first, so
// one buffer handed for both outputs keeps the value it always had.
template <bool kLinked>
void AnEcho::EchoStereo(int32_t n, const float* in0, const float* in1, float* out0, float* out1) {
    constexpr int32_t kTapOfLine2 = kLinked ? kTap1 : kTap2;   // linked, both repeat after Delay 1
    for (int32_t done = 0; done < n;) {
        const int32_t chunk = lines.Chunk(n - done);
        const float* x0 = in0 + done;
        const float* x1 = in1 + done;
        float* y0 = out0 + done;
        float* y1 = out1 + done;
        float* w1 = lines.Write(0);
        float* w2 = lines.Write(1);
        const float* r1 = lines.Read(0, kTap1);
        const float* r2 = lines.Read(1, kTapOfLine2);
        int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
        if (GroupsFit(lines.WriteAhead(kTap1)) && GroupsFit(lines.WriteAhead(kTapOfLine2)) &&
            Apart(x0, x1, y0, y1, chunk)) {
            const StereoSettings k{feedback1, feedback2, gain1, gain2, crossToLeft, crossToRight};
            if (y0 == x0 && y1 == x1 && y0 != y1)
                i = StereoFour<kLinked, true>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
            else
                i = StereoFour<kLinked, false>(chunk, x0, x1, y0, y1, w1, w2, r1, r2, k);
        }
#endif
        for (; i < chunk; ++i) {
            const float d1 = r1[i];
            const float d2 = r2[i];
            // Inputs first: with in-place blocks the output writes below replace them.
            const float s0 = FiniteOrZero(x0[i]);
            const float s1 = FiniteOrZero(x1[i]);
            if constexpr (kLinked) {
                w1[i] = d1 * feedback1 + s0;
                w2[i] = d2 * feedback2 + s1;
                y0[i] += d1 * gain1;
                y1[i] += d2 * gain2;
            } else {
                y1[i] += d2 * gain2;
                y0[i] += d1 * gain1;
                // The cross feed adds to the own feedback: a loop gain up to 2 in range.
                w1[i] = HeldInLine((d1 * feedback1 + s0) + (d2 * crossToLeft) * feedback1);
                w2[i] = HeldInLine((d2 * feedback2 + s1) + (d1 * crossToRight) * feedback2);
            }
        }
        lines.Advance(chunk);
        done += chunk;
    }
}
