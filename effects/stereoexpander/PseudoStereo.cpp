#include "effects/stereoexpander/PseudoStereo.h"

#include "effects/stereoexpander/PseudoStereoOpcodes.h"
#include "framework/SampleVectors.h"
#include "framework/FiniteSample.h"
#include "framework/ProcessorFeatures.h"
#include "effects/EffectRegistry.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr int32_t kOutputChannels = 2;
constexpr float kHalfPower = 0.70710677f;   // the float nearest 1/sqrt(2)
constexpr int32_t kOrder[] = {PseudoStereoOpcodes::kDensity, PseudoStereoOpcodes::kWidth};
constexpr ApplyStep kApplySteps[] = {{PseudoStereoOpcodes::kDensity, -1, kReadInLock},
                                     {PseudoStereoOpcodes::kWidth, -1, kReadInLock}};
// No engine lock around a block (see the header).
constexpr EffectFrame kFrame = {"StereoExpander",
                                1,
                                DefaultSetFor<EffectId::StereoExpander>,
                                OrderOf(kOrder),
                                OrderOf(kOrder),
                                OrderOf(kOrder),
                                kFlushesDenormals | kMonoReachesBothOutputs,
                                PlanOf(kApplySteps)};

}   // namespace

PseudoStereo::PseudoStereo(HostRequest callback, void* data, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, callback, data, initialSet) {}

void PseudoStereo::TakeValue(int32_t index, float value) {
    if (index == PseudoStereoOpcodes::kDensity)
        density = value;
    else
        width.store(value);
}

float PseudoStereo::ValueInEffect(int32_t index) const {
    return index == PseudoStereoOpcodes::kDensity ? density : width.load();
}

int32_t PseudoStereo::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    if (sampleRate == nullptr || channels == nullptr)
        return VC_STATUS_CHANNELS_REFUSED;
    const int32_t rate = *sampleRate;
    outSampleRate = rate;   // stored also when the format is refused
    if (*channels > kOutputChannels || *channels < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    if (rate < kMinSampleRate)
        return VC_STATUS_CHANNELS_REFUSED;

    // Everything is built before anything is replaced; a failure throws and
    // leaves the engine as it was.
    std::unique_ptr<float[]> buffer(new float[kChunkSamples]);
    auto line = std::make_unique<DelayClass>();
    line->SetLength(static_cast<int32_t>(rate * kDelaySeconds));
    if (!line->IsReady())
        throw std::bad_alloc();
    auto filter = std::make_unique<IirButterworthSynthese>(static_cast<float>(rate));

    inChannels = *channels;
    outChannels = kOutputChannels;
    *channels = kOutputChannels;
    workBuffer = std::move(buffer);
    delayLine = std::move(line);
    bandPass = std::move(filter);
    ApplyParameters(Own().Interface());
    return 0;
}

int32_t PseudoStereo::Release() {
    bandPass.reset();
    delayLine.reset();
    workBuffer.reset();
    return 0;
}

int32_t PseudoStereo::CheckFormat(int32_t in, int32_t* out, int32_t*, int32_t*, int32_t*) {
    if (in > kOutputChannels || in < 1)
        return VC_STATUS_CHANNELS_REFUSED_PS;
    if (out != nullptr)
        *out = kOutputChannels;
    return 0;
}

int32_t PseudoStereo::ProcessAdding(AudioBlock*) { return VC_STATUS_ADDING_UNSUPPORTED; }

void PseudoStereo::RenderBlock(const AudioBlock& block, int32_t count, bool) {
    float** inputs = block.inputs;
    float** outputs = OutputChannels(block);
    if (inputs == nullptr || outputs == nullptr || inputs[0] == nullptr || outputs[0] == nullptr ||
        outputs[1] == nullptr)
        return;
    if (inChannels == 1) {
        if (delayLine && bandPass && workBuffer)
            ProcessMono(inputs[0], outputs[0], outputs[1], count);
    } else if (inChannels == 2 && inputs[1] != nullptr) {
        ProcessStereo(inputs[0], inputs[1], outputs[0], outputs[1], count);
    }
}

namespace {

// Mid s = (r + l) k and side d = (l - r) k w 2; left = (d + s) k and
// right = (s - d) k. Vectors only where no output overlaps another buffer
// unless it is that buffer.
__attribute__((always_inline)) inline void StereoBody(const float* x0, const float* x1, float* y0,
                                                      float* y1, int32_t count, float w) {
    const float k = kHalfPower;
    int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
    // Four samples at a time, the same operations in each lane.
    if (SameOrApart(y0, x0, count) && SameOrApart(y0, x1, count) && SameOrApart(y1, x0, count) &&
        SameOrApart(y1, x1, count) && SameOrApart(y0, y1, count)) {
        const __m128 half = _mm_set1_ps(k);
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 w4 = _mm_set1_ps(w);
        for (; i + 4 <= count; i += 4) {
            const __m128 l = _mm_loadu_ps(x0 + i);
            const __m128 r = _mm_loadu_ps(x1 + i);
            const __m128 s = _mm_mul_ps(_mm_add_ps(r, l), half);
            const __m128 d = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_sub_ps(l, r), half), w4), two);
            _mm_storeu_ps(y0 + i, _mm_mul_ps(_mm_add_ps(d, s), half));
            _mm_storeu_ps(y1 + i, _mm_mul_ps(_mm_sub_ps(s, d), half));
        }
    }
#endif
    for (; i < count; ++i) {
        const float l = x0[i];
        const float r = x1[i];
        const float s = (r + l) * k;
        const float d = (((l - r) * k) * w) * 2.0f;
        y0[i] = (d + s) * k;
        y1[i] = (s - d) * k;
    }
}

// Its VEX twin in the i686 build (ProcessorFeatures.h).
#if defined(CORVANDEL_VEX_TWINS)
CORVANDEL_VEX_TWIN void StereoVex(const float* x0, const float* x1, float* y0, float* y1,
                                  int32_t count, float w) {
    StereoBody(x0, x1, y0, y1, count, w);
}
#endif

}   // namespace

void PseudoStereo::ProcessStereo(const float* x0, const float* x1, float* y0, float* y1,
                                 int32_t count) {
    // Width is read once per block: a change from another thread lands at the
    // next block. A read per group of samples became a 32-bit load into the
    // register holding the previous group's result, which in some processor
    // states waits for that result and chains every group to the one before.
    const float w = width.load(std::memory_order_relaxed);
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return StereoVex(x0, x1, y0, y1, count, w);
#endif
    StereoBody(x0, x1, y0, y1, count, w);
}

namespace {

// The filter would keep a non-finite sample in its state for ever: it enters as 0.
__attribute__((always_inline)) inline void FiniteOrZeroBody(float* work, int32_t n) {
    int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
    for (; i + 4 <= n; i += 4)
        _mm_storeu_ps(work + i, FiniteOrZeroFour(_mm_loadu_ps(work + i)));
#endif
    for (; i < n; ++i)
        work[i] = FiniteOrZero(work[i]);
}

// The dry sample and the band-passed one, f = band * w, to both sides:
// left = (f + dry) k, right = (dry - f) k. With vectors only where each
// output is the dry input or lies apart from the others.
__attribute__((always_inline)) inline void
MonoMixBody(const float* dryIn, const float* band, float* left, float* right, int32_t n, float w) {
    const float k = kHalfPower;
    int32_t i = 0;
#if defined(CORVANDEL_SAMPLE_VECTORS)
    // Four samples at a time, the one-sample loop's operations in each lane.
    if (SameOrApart(left, dryIn, n) && SameOrApart(right, dryIn, n) &&
        SameOrApart(left, right, n)) {
        const __m128 half = _mm_set1_ps(k);
        const __m128 w4 = _mm_set1_ps(w);
        for (; i + 4 <= n; i += 4) {
            const __m128 dry = _mm_loadu_ps(dryIn + i);
            const __m128 f = _mm_mul_ps(_mm_loadu_ps(band + i), w4);
            _mm_storeu_ps(left + i, _mm_mul_ps(_mm_add_ps(f, dry), half));
            _mm_storeu_ps(right + i, _mm_mul_ps(_mm_sub_ps(dry, f), half));
        }
    }
#endif
    for (; i < n; ++i) {
        const float x = dryIn[i];
        const float f = band[i] * w;
        left[i] = (f + x) * k;
        right[i] = (x - f) * k;
    }
}

// Their VEX twins in the i686 build (ProcessorFeatures.h).
#if defined(CORVANDEL_VEX_TWINS)
CORVANDEL_VEX_TWIN void FiniteOrZeroVex(float* work, int32_t n) { FiniteOrZeroBody(work, n); }
CORVANDEL_VEX_TWIN void MonoMixVex(const float* dryIn, const float* band, float* left, float* right,
                                   int32_t n, float w) {
    MonoMixBody(dryIn, band, left, right, n, w);
}
#endif

void FiniteOrZeroBlock(float* work, int32_t n) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return FiniteOrZeroVex(work, n);
#endif
    FiniteOrZeroBody(work, n);
}

void MonoMix(const float* dryIn, const float* band, float* left, float* right, int32_t n, float w) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return MonoMixVex(dryIn, band, left, right, n, w);
#endif
    MonoMixBody(dryIn, band, left, right, n, w);
}

}   // namespace

void PseudoStereo::ProcessMono(const float* x0, float* y0, float* y1, int32_t count) {
    const float w = width.load(std::memory_order_relaxed);   // once per block, as in ProcessStereo
    float* work = workBuffer.get();
    for (int32_t start = 0; start < count; start += kChunkSamples) {
        const int32_t n = std::min(kChunkSamples, count - start);
        float* delayIn[1] = {const_cast<float*>(x0 + start)};
        float* chunk[1] = {work};
        delayLine->Process(delayIn, chunk, n);
        FiniteOrZeroBlock(work, n);
        bandPass->Process(chunk, chunk, n);
        if (!bandPass->HistoriesFinite())
            bandPass->ResetHistories();
        MonoMix(x0 + start, work, y0 + start, y1 + start, n, w);
    }
}
