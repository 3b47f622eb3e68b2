#include "effects/stereoexpander/IirButterworthSynthese.h"

#include "framework/ProcessorFeatures.h"
#include "framework/SampleVectors.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kPrototypeDegree = 2;   // degree of each prototype factor
constexpr int32_t kMaxPower = kBandPassCoefficients - 1;

double Binomial(int32_t n, int32_t k) {
    double result = 1.0;
    for (int32_t i = 1; i <= k; ++i)
        result = result * (n - k + i) / i;
    return result;
}

// Low-pass to band-pass: s -> (s^2 + W) / (Bw s), times (Bw s)^n. Coefficients ascending.
void LowPassToBandPass(const double (&prototype)[kPrototypeDegree + 1], double bw, double w,
                       double (&out)[kBandPassCoefficients]) {
    for (double& c : out)
        c = 0.0;
    const int32_t n = kPrototypeDegree;
    for (int32_t i = 0; i <= n; ++i)
        for (int32_t j = 0; j <= i; ++j)
            out[n + i - 2 * j] +=
                Binomial(i, j) * std::pow(w, j) * std::pow(bw, n - i) * prototype[i];
}

// Bilinear transform s = (1 - z^-1) / (1 + z^-1) of both polynomials (no 2/T:
// the tangent prewarp matches it). M[i][k] is the z^-i coefficient of
// (1 - z^-1)^k (1 + z^-1)^(d - k).
void Bilinear(double (&num)[kBandPassCoefficients], double (&den)[kBandPassCoefficients]) {
    int32_t d = 0;
    for (int32_t p = kMaxPower; p >= 0; --p)
        if (num[p] != 0.0 || den[p] != 0.0) {
            d = p;
            break;
        }
    double m[kBandPassCoefficients][kBandPassCoefficients] = {};
    for (int32_t k = 0; k <= d; ++k)
        m[0][k] = 1.0;
    for (int32_t i = 1; i <= d; ++i) {
        m[i][0] = Binomial(d, i);
        for (int32_t k = 1; k <= d; ++k)
            m[i][k] = m[i][k - 1] - m[i - 1][k] - m[i - 1][k - 1];
    }
    double b[kBandPassCoefficients] = {};
    double a[kBandPassCoefficients] = {};
    for (int32_t i = 0; i <= d; ++i)
        for (int32_t k = 0; k <= d; ++k) {
            b[i] += m[i][k] * num[k];
            a[i] += m[i][k] * den[k];
        }
    for (int32_t i = 0; i < kBandPassCoefficients; ++i) {
        num[i] = b[i];
        den[i] = a[i];
    }
}

}   // namespace

BandPassDesign DesignButterworthBandPass(double sampleRate) {
    BandPassDesign design;
    design.lowerEdgeHz = kBandPassLowerEdgeHz;
    design.upperEdgeHz = kBandPassUpperEdgeHz > 0.5 * sampleRate ? 0.495 * sampleRate
                                                                 : kBandPassUpperEdgeHz;
    const double u1 = design.lowerEdgeHz * (1.0 / sampleRate);
    const double u2 = design.upperEdgeHz * (1.0 / sampleRate);
    const double w1 = std::tan(kPi * u1);
    const double w2 = std::tan(kPi * u2);
    const double bw = w2 - w1;
    const double w = w1 * w2;
    for (int32_t k = 1; k <= kBandPassSections; ++k) {
        const double theta = (kBandPassOrder + 2 * k - 1) * kPi / (2 * kBandPassOrder);
        const double p[kPrototypeDegree + 1] = {1.0, 0.0, 0.0};
        const double q[kPrototypeDegree + 1] = {1.0, -2.0 * std::cos(theta), 1.0};
        double num[kBandPassCoefficients];
        double den[kBandPassCoefficients];
        LowPassToBandPass(p, bw, w, num);
        LowPassToBandPass(q, bw, w, den);
        Bilinear(num, den);
        BandPassSection& section = design.sections[k - 1];
        const double a0 = den[0];
        for (int32_t i = 0; i < kBandPassCoefficients; ++i)
            section.numerators[i] = num[i] / a0;
        for (int32_t i = 1; i < kBandPassCoefficients; ++i)
            section.denominators[i - 1] = den[i] / a0;
    }
    return design;
}

IirButterworthSynthese::IirButterworthSynthese(float rate)
    : sampleRate(static_cast<double>(rate)), design(DesignButterworthBandPass(sampleRate)) {}

IirButterworthSynthese::~IirButterworthSynthese() = default;

void IirButterworthSynthese::ResetHistories() {
    for (auto& channel : history)
        for (SectionHistory& section : channel)
            section = SectionHistory{};
}

int32_t IirButterworthSynthese::Process(float* const* inputs, float* const* outputs,
                                        int32_t count) {
    if (count <= 0 || inputs == nullptr || outputs == nullptr)
        return count;
    static_assert(kBandPassSections == 2, "RunCascade runs two sections");
    for (int32_t c = 0; c < channelCount; ++c) {
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            continue;
        RunCascade(design.sections, history[c], inputs[c], outputs[c], count);
    }
    return count;
}

namespace {

// One section's coefficients and histories, held in registers over a block.
// b1 and b3 are zero in every band-pass section: (1 - z^-2)^2 scaled.
struct SectionState {
    double b0, b2, b4, a1, a2, a3, a4;
    double x1, x2, x3, x4, y1, y2, y3, y4;

    SectionState(const BandPassSection& s, const double (&in)[4], const double (&out)[4])
        : b0(s.numerators[0]), b2(s.numerators[2]), b4(s.numerators[4]), a1(s.denominators[0]),
          a2(s.denominators[1]), a3(s.denominators[2]), a4(s.denominators[3]), x1(in[0]), x2(in[1]),
          x3(in[2]), x4(in[3]), y1(out[0]), y2(out[1]), y3(out[2]), y4(out[3]) {}

    // One sample; the order of the operations fixes the bits.
    double Step(double in) {
        const double out =
            (((((b0 * in + b4 * x4) + b2 * x2) - a4 * y4) - a3 * y3) - a2 * y2) - a1 * y1;
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = in;
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = out;
        return out;
    }

    void Store(double (&in)[4], double (&out)[4]) const {
        in[0] = x1;
        in[1] = x2;
        in[2] = x3;
        in[3] = x4;
        out[0] = y1;
        out[1] = y2;
        out[2] = y3;
        out[3] = y4;
    }
};

// Samples the second section runs behind the first in the paired loop. The
// second section's input is the first's output of this many samples before,
// so the lanes wait for each other only through memory written long ago.
constexpr int32_t kSectionLag = 8;

#if defined(CORVANDEL_SAMPLE_VECTORS)
// Lane 0 the first section at sample n, lane 1 the second at n - kSectionLag:
// each lane does Step's operations in Step's order, so the bits are Step's.
// y[n - kSectionLag] holds the first section's float output when read.
// The input histories wait in a ring of four on the stack, each read two and
// four samples after its write: with the coefficients read from memory the
// output histories, on the loop's one chain, stay in registers even where
// there are only eight (i686), and no history makes a trip through memory
// per sample.
__attribute__((always_inline)) inline void RunPairedBody(SectionState& first, SectionState& second,
                                                         const float* x, float* y, int32_t from,
                                                         int32_t to) {
    const double b0[2] = {first.b0, second.b0}, b2[2] = {first.b2, second.b2};
    const double b4[2] = {first.b4, second.b4}, a1[2] = {first.a1, second.a1};
    const double a2[2] = {first.a2, second.a2}, a3[2] = {first.a3, second.a3};
    const double a4[2] = {first.a4, second.a4};
    constexpr int32_t kRing = 4;
    alignas(16) double inputs[kRing][2];
    auto slot = [&inputs](int32_t n) { return inputs[n & (kRing - 1)]; };
    _mm_store_pd(slot(from - 1), _mm_set_pd(second.x1, first.x1));
    _mm_store_pd(slot(from - 2), _mm_set_pd(second.x2, first.x2));
    _mm_store_pd(slot(from - 3), _mm_set_pd(second.x3, first.x3));
    _mm_store_pd(slot(from - 4), _mm_set_pd(second.x4, first.x4));
    __m128d y1 = _mm_set_pd(second.y1, first.y1), y2 = _mm_set_pd(second.y2, first.y2);
    __m128d y3 = _mm_set_pd(second.y3, first.y3), y4 = _mm_set_pd(second.y4, first.y4);
    for (int32_t n = from; n < to; ++n) {
        const __m128 pair = _mm_unpacklo_ps(_mm_load_ss(x + n), _mm_load_ss(y + n - kSectionLag));
        const __m128d in = _mm_cvtps_pd(pair);
        double* const oldest = slot(n);   // x4, written four samples ago
        __m128d out = _mm_add_pd(_mm_mul_pd(_mm_loadu_pd(b0), in),
                                 _mm_mul_pd(_mm_loadu_pd(b4), _mm_load_pd(oldest)));
        out = _mm_add_pd(out, _mm_mul_pd(_mm_loadu_pd(b2), _mm_load_pd(slot(n - 2))));
        _mm_store_pd(oldest, in);
        out = _mm_sub_pd(out, _mm_mul_pd(_mm_loadu_pd(a4), y4));
        out = _mm_sub_pd(out, _mm_mul_pd(_mm_loadu_pd(a3), y3));
        out = _mm_sub_pd(out, _mm_mul_pd(_mm_loadu_pd(a2), y2));
        out = _mm_sub_pd(out, _mm_mul_pd(_mm_loadu_pd(a1), y1));
        const __m128 rounded = _mm_cvtpd_ps(out);
        _mm_store_ss(y + n, rounded);
        _mm_store_ss(y + n - kSectionLag, _mm_shuffle_ps(rounded, rounded, 1));
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = out;
    }
    double lane[2];
    auto put = [&lane](__m128d v, double& a, double& b) {
        _mm_storeu_pd(lane, v);
        a = lane[0];
        b = lane[1];
    };
    put(_mm_load_pd(slot(to - 1)), first.x1, second.x1);
    put(_mm_load_pd(slot(to - 2)), first.x2, second.x2);
    put(_mm_load_pd(slot(to - 3)), first.x3, second.x3);
    put(_mm_load_pd(slot(to - 4)), first.x4, second.x4);
    put(y1, first.y1, second.y1);
    put(y2, first.y2, second.y2);
    put(y3, first.y3, second.y3);
    put(y4, first.y4, second.y4);
}
#endif

// The cascade over a block: the first section kSectionLag samples ahead,
// then both side by side, then the second alone.
template <class History>
__attribute__((always_inline)) inline void
RunCascadeBody(const BandPassSection (&s)[kBandPassSections], History (&h)[kBandPassSections],
               const float* x, float* y, int32_t count) {
    SectionState first(s[0], h[0].inputs, h[0].outputs);
    SectionState second(s[1], h[1].inputs, h[1].outputs);
    int32_t n = 0;
    int32_t caughtUp = 0;   // samples the second section has filtered
#if defined(CORVANDEL_SAMPLE_VECTORS)
    for (const int32_t lead = std::min(kSectionLag, count); n < lead; ++n)
        y[n] = static_cast<float>(first.Step(x[n]));
    if (count > kSectionLag) {
        RunPairedBody(first, second, x, y, kSectionLag, count);
        n = count;
        caughtUp = count - kSectionLag;
    }
#endif
    for (; n < count; ++n)
        y[n] = static_cast<float>(first.Step(x[n]));
    for (; caughtUp < count; ++caughtUp)
        y[caughtUp] = static_cast<float>(second.Step(y[caughtUp]));
    first.Store(h[0].inputs, h[0].outputs);
    second.Store(h[1].inputs, h[1].outputs);
}

// Its VEX twin in the i686 build (ProcessorFeatures.h), scalar steps included.
#if defined(CORVANDEL_VEX_TWINS)
template <class History>
CORVANDEL_VEX_TWIN void RunCascadeVex(const BandPassSection (&s)[kBandPassSections],
                                      History (&h)[kBandPassSections], const float* x, float* y,
                                      int32_t count) {
    RunCascadeBody(s, h, x, y, count);
}
#endif

}   // namespace

// Each section's output waits for its previous one (a multiply, then the last
// subtraction); run one after the other, a block took two such waits per
// sample. Here the first section runs kSectionLag samples ahead, alone, then
// both run side by side, then the second alone catches up: one wait per
// sample. The second section filters the first's float-rounded output, which
// y holds in between, so the samples are those of the sections in turn.
void IirButterworthSynthese::RunCascade(const BandPassSection (&s)[kBandPassSections],
                                        SectionHistory (&h)[kBandPassSections], const float* x,
                                        float* y, int32_t count) {
#if defined(CORVANDEL_VEX_TWINS)
    if (processorHasAvx)
        return RunCascadeVex(s, h, x, y, count);
#endif
    RunCascadeBody(s, h, x, y, count);
}
