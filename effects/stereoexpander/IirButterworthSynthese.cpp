#include "effects/stereoexpander/IirButterworthSynthese.h"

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
            out[n + i - 2 * j] += Binomial(i, j) * std::pow(w, j) * std::pow(bw, n - i) * prototype[i];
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

}  // namespace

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

int32_t IirButterworthSynthese::Process(float* const* inputs, float* const* outputs,
                                        int32_t count) {
    if (count <= 0 || inputs == nullptr || outputs == nullptr)
        return count;
    for (int32_t c = 0; c < channelCount; ++c) {
        if (inputs[c] == nullptr || outputs[c] == nullptr)
            continue;
        // The second section filters the float-rounded output of the first.
        RunSection(design.sections[0], history[c][0], inputs[c], outputs[c], count);
        for (int32_t s = 1; s < kBandPassSections; ++s)
            RunSection(design.sections[s], history[c][s], outputs[c], outputs[c], count);
    }
    return count;
}

void IirButterworthSynthese::RunSection(const BandPassSection& s, SectionHistory& h,
                                        const float* x, float* y, int32_t count) {
    // b1 and b3 are zero in every band-pass section: (1 - z^-2)^2 scaled.
    const double b0 = s.numerators[0], b2 = s.numerators[2], b4 = s.numerators[4];
    const double a1 = s.denominators[0], a2 = s.denominators[1];
    const double a3 = s.denominators[2], a4 = s.denominators[3];
    double x1 = h.inputs[0], x2 = h.inputs[1], x3 = h.inputs[2], x4 = h.inputs[3];
    double y1 = h.outputs[0], y2 = h.outputs[1], y3 = h.outputs[2], y4 = h.outputs[3];
    for (int32_t n = 0; n < count; ++n) {
        const double in = x[n];
        const double out = (((((b0 * in + b4 * x4) + b2 * x2) - a4 * y4) - a3 * y3) - a2 * y2) - a1 * y1;
        y[n] = static_cast<float>(out);
        x4 = x3; x3 = x2; x2 = x1; x1 = in;
        y4 = y3; y3 = y2; y2 = y1; y1 = out;
    }
    h.inputs[0] = x1; h.inputs[1] = x2; h.inputs[2] = x3; h.inputs[3] = x4;
    h.outputs[0] = y1; h.outputs[1] = y2; h.outputs[2] = y3; h.outputs[3] = y4;
}
