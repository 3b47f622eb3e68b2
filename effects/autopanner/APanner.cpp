#include "effects/autopanner/APanner.h"

#include "effects/autopanner/APannerOpcodes.h"
#include "framework/Decibels.h"
#include "framework/ProcessorFeatures.h"
#include "effects/EffectRegistry.h"
#include "framework/SampleVectors.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using namespace apanner_param;

constexpr int32_t kMaxChannels = 2;
constexpr float kTwoPi = 6.2831855f;
constexpr int32_t kPulseRamp = APanner::kTableSize / 512;                    // 8 entries
constexpr int32_t kPulseHold = (APanner::kTableSize - 2 * kPulseRamp) / 2;   // 2040 entries
constexpr int32_t kTriangleQuarter = APanner::kTableSize / 4;

// A gain per sample: no state to decay into subnormals, so no flushing.
constexpr EffectFrame kFrame = {"AutoPanner",
                                3,
                                DefaultSetFor<EffectId::AutoPanner>,
                                InIndexOrder(kCount),
                                InIndexOrder(kCount),
                                InIndexOrder(kCount),
                                kLocksBlocks | kMonoReachesBothOutputs};

bool ChannelCountAccepted(int32_t channels) { return channels >= 1 && channels <= kMaxChannels; }

// The oscillator runs in a pass of its own over a chunk of samples, and the
// gains in a second one: on i686 (eight vector, seven general registers) the
// one loop that did both kept half its state on the stack, and the gain pass
// alone takes four samples at a time.
constexpr int32_t kPositionChunk = 64;

// Pan positions of `n` samples, one oscillator step each.
__attribute__((always_inline)) inline void StepPositions(TableLfo& lfo, float depth,
                                                         float* positions, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        positions[i] = lfo.Step() * depth + 0.5f;
}

struct PanGains {
    float left;
    float right;
};

// Outputs of `n` samples from their positions, written or (Adding) added.
// `vectors`: the buffers are the same or apart (SameOrApart), so four samples
// at a time give what one at a time does.
template <bool Adding>
__attribute__((always_inline)) inline void PanChunk(const float* positions, const float* inL,
                                                    const float* inR, float* outL, float* outR,
                                                    int32_t n, PanGains gains, bool vectors) {
    int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
    if (vectors) {
        const __m128 gainLeft = _mm_set1_ps(gains.left);
        const __m128 gainRight = _mm_set1_ps(gains.right);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; i + 4 <= n; i += 4) {
            const __m128 p = _mm_loadu_ps(positions + i);
            const __m128 xL = _mm_loadu_ps(inL + i);
            const __m128 xR = _mm_loadu_ps(inR + i);
            const __m128 left = _mm_mul_ps(_mm_mul_ps(gainLeft, p), xL);
            const __m128 right = _mm_mul_ps(_mm_mul_ps(gainRight, _mm_sub_ps(one, p)), xR);
            // Left is stored before right is read back: the two may be one buffer.
            _mm_storeu_ps(outL + i, Adding ? _mm_add_ps(left, _mm_loadu_ps(outL + i)) : left);
            _mm_storeu_ps(outR + i, Adding ? _mm_add_ps(right, _mm_loadu_ps(outR + i)) : right);
        }
    }
#else
    (void)vectors;
#endif
    for (; i < n; ++i) {
        const float p = positions[i];
        const float xL = inL[i];
        const float xR = inR[i];
        const float left = gains.left * p * xL;
        const float right = gains.right * (1.0f - p) * xR;
        if (Adding) {
            outL[i] += left;
            outR[i] += right;
        } else {
            outL[i] = left;
            outR[i] = right;
        }
    }
}

// A block: positions and gains pass by pass. The oscillator is copied into a
// local for the block: the output writes could otherwise alias it, and every
// sample would wait for the phase to come back from memory.
template <bool Adding>
__attribute__((always_inline)) inline void PanBody(TableLfo& lfo, float depth, const float* inL,
                                                   const float* inR, float* outL, float* outR,
                                                   int32_t count, PanGains gains, bool vectors) {
    TableLfo phase = lfo;
    float positions[kPositionChunk];
    for (int32_t start = 0; start < count; start += kPositionChunk) {
        const int32_t n = std::min(kPositionChunk, count - start);
        StepPositions(phase, depth, positions, n);
        PanChunk<Adding>(positions, inL + start, inR + start, outL + start, outR + start, n, gains,
                         vectors);
    }
    lfo = phase;
}

// Its VEX twin in the i686 build (ProcessorFeatures.h): the oscillator's
// scalar float code is SSE as well.
#if defined(CORVANDEL_VEX_TWINS)
template <bool Adding>
CORVANDEL_VEX_TWIN void PanVex(TableLfo& lfo, float depth, const float* inL, const float* inR,
                               float* outL, float* outR, int32_t count, PanGains gains,
                               bool vectors) {
    PanBody<Adding>(lfo, depth, inL, inR, outL, outR, count, gains, vectors);
}
#endif

template <bool Adding>
void PanBlock(TableLfo& lfo, float depth, const float* inL, const float* inR, float* outL,
              float* outR, int32_t count, PanGains gains, bool vectors) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return PanVex<Adding>(lfo, depth, inL, inR, outL, outR, count, gains, vectors);
#endif
    PanBody<Adding>(lfo, depth, inL, inR, outL, outR, count, gains, vectors);
}

// One cycle of the sine, worked out once: 4096 long-double sines are most of
// a waveform change, which runs under the engine lock.
const std::array<float, APanner::kTableSize>& SineCycle() {
    static const std::array<float, APanner::kTableSize> cycle = [] {
        std::array<float, APanner::kTableSize> t{};
        const float step = kTwoPi / 4096.0f;
        for (int32_t i = 0; i < APanner::kTableSize; ++i)
            t[static_cast<size_t>(i)] =
                static_cast<float>(std::sin(static_cast<long double>(i) * step));
        return t;
    }();
    return cycle;
}

void FillSine(float* table) { std::copy(SineCycle().begin(), SineCycle().end(), table); }

// Rises through kPulseRamp entries, holds 1, falls through kPulseRamp, holds -1.
void FillPulse(float* table) {
    const float d = 2.0f / kPulseRamp;
    float* t = table;
    for (int32_t i = 0; i < kPulseRamp; ++i)
        *t++ = -1.0f + static_cast<float>(i) * d;
    for (int32_t i = 0; i < kPulseHold; ++i)
        *t++ = 1.0f;
    for (int32_t i = 0; i < kPulseRamp; ++i)
        *t++ = 1.0f - static_cast<float>(i) * d;
    for (int32_t i = 0; i < kPulseHold; ++i)
        *t++ = -1.0f;
}

// Starts at -1, crosses 0 upwards at a quarter, peaks at the half.
void FillTriangle(float* table) {
    const float d = 1.0f / kTriangleQuarter;
    for (int32_t i = 0; i < kTriangleQuarter; ++i) {
        const float ramp = static_cast<float>(i) * d;
        table[i] = -1.0f + ramp;
        table[kTriangleQuarter + i] = ramp;
        table[2 * kTriangleQuarter + i] = 1.0f - ramp;
        table[3 * kTriangleQuarter + i] = -ramp;
    }
}

}   // namespace

APanner::APanner(HostRequest hostRequest, void* hostData, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, hostRequest, hostData, initialSet) {}

// ---- parameters ------------------------------------------------------------

// Before a prepare there is no rate: the phase stands still until then.
void APanner::SetFrequency(float hz) {
    lfoFrequency = hz;
    lfo.SetFrequency(hz);
}

// The phase stays, so the new waveform continues from the same position.
void APanner::SetWaveform(float selector) {
    waveform = selector;
    FillTable();
}

void APanner::FillTable() {
    float* const table = lfoTable.get();
    if (table == nullptr)
        return;
    switch (WaveformOf(waveform)) {
    case APannerWaveform::Sine: FillSine(table); break;
    case APannerWaveform::Pulse: FillPulse(table); break;
    case APannerWaveform::Triangle: FillTriangle(table); break;
    }
}

void APanner::TakeValue(int32_t index, float value) {
    switch (index) {
    case kFrequency: SetFrequency(value); break;
    case kWidth:
        panWidth = value;
        halfWidth = value * 0.5f;
        break;
    case kWaveform: SetWaveform(value); break;
    case kOutLeft: outGainLeft = decibels::ToGain(value); break;
    case kOutRight: outGainRight = decibels::ToGain(value); break;
    default: break;
    }
}

float APanner::ValueInEffect(int32_t index) const {
    switch (index) {
    case kFrequency: return lfoFrequency;
    case kWidth: return panWidth;
    case kWaveform: return waveform;
    case kOutLeft: return decibels::FromGain(outGainLeft);
    case kOutRight: return decibels::FromGain(outGainRight);
    default: return 0.0f;
    }
}

// ---- format and life cycle -------------------------------------------------

int32_t APanner::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    // A rate below 1 has no phase step (table length / rate) to give.
    if (!ChannelCountAccepted(*channels) || *sampleRate < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    SampleBuffer table = AllocateSamples(kTableSize);
    if (!table)
        return kStatusNoSampleMemory;
    outSampleRate = *sampleRate;
    inChannels = *channels;
    outChannels = *channels == 1 ? 2 : *channels;
    *channels = outChannels;
    lfoTable = std::move(table);
    lfo.Prepare(lfoTable.get(), outSampleRate);   // the phase back to 0
    // The rate is new and the table was empty: bring both in line with the
    // settings in effect, then take the own set's values.
    FillTable();
    SetFrequency(lfoFrequency);
    ApplyParameters(Own().Interface());
    return 0;
}

int32_t APanner::Release() {
    lfoTable.reset();
    lfo.Release();
    return 0;
}

int32_t APanner::CheckFormat(int32_t channels, int32_t* outChannelCount, int32_t*, int32_t*,
                             int32_t*) {
    if (!ChannelCountAccepted(channels))
        return VC_STATUS_CHANNELS_REFUSED;
    if (outChannelCount)
        *outChannelCount = channels == 1 ? 2 : channels;
    return 0;
}

// ---- processing ------------------------------------------------------------

// [audio thread] the whole block under the engine lock.
void APanner::RenderBlock(const AudioBlock& block, int32_t count, bool adding) {
    float** ins = block.inputs;
    float** outs = OutputChannels(block);
    const bool mono = inChannels == 1;
    if (!lfo.Prepared() || ins == nullptr || outs == nullptr || ins[0] == nullptr ||
        (!mono && ins[1] == nullptr) || outs[0] == nullptr || outs[1] == nullptr)
        return;
    const float* const inL = ins[0];
    const float* const inR = mono ? ins[0] : ins[1];
    float* const outL = outs[0];
    float* const outR = outs[1];
    const PanGains gains{outGainLeft, outGainRight};
    const bool vectors = SameOrApart(outL, inL, count) && SameOrApart(outL, inR, count) &&
                         SameOrApart(outR, inL, count) && SameOrApart(outR, inR, count) &&
                         SameOrApart(outL, outR, count);
    if (adding)
        PanBlock<true>(lfo, halfWidth, inL, inR, outL, outR, count, gains, vectors);
    else
        PanBlock<false>(lfo, halfWidth, inL, inR, outL, outR, count, gains, vectors);
}
