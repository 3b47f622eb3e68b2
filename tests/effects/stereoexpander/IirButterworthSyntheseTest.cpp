/*
 * Checks a band-pass design and the block filter that runs it, each against a separately computed
 * answer. For the design, the analog sections are turned into digital coefficients by polynomial
 * multiplication, and the cascade's response is evaluated on the unit circle. For the filter,
 * noise goes through in various block splits, in place and into a second buffer, and must equal
 * the plain recursion bit for bit. Each run builds a fresh filter, so histories carry over only
 * between the blocks of one run.
 */
#include "effects/stereoexpander/IirButterworthSynthese.h"

#include "tests/effects/HostedEngine.h"
#include "tests/effects/stereoexpander/BandPassReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace {

using hosted::Noise;
constexpr double kPi = 3.14159265358979323846;

// Polynomials in z^-1, ascending powers.
std::vector<double> Multiply(const std::vector<double>& a, const std::vector<double>& b) {
    // The product of lengths m and n has m + n - 1 coefficients: {1, -1} times {1, 1} gives {1, 0,
    // -1}.
    std::vector<double> out(a.size() + b.size() - 1, 0.0);
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = 0; j < b.size(); ++j)
            out[i + j] += a[i] * b[j];
    return out;
}

// (1 - z^-1)^k (1 + z^-1)^(4 - k), multiplied out directly.
std::vector<double> BilinearTerm(int k) {
    // There are four factors in total whatever k is, so for k from 0 to 4 the result has five
    // coefficients. For k = 2 it is {1, 0, -2, 0, 1}, the shape of the band-pass numerator.
    std::vector<double> p = {1.0};
    for (int i = 0; i < k; ++i)
        p = Multiply(p, {1.0, -1.0});
    for (int i = k; i < 4; ++i)
        p = Multiply(p, {1.0, 1.0});
    return p;
}

// Section k of the band-pass, built from the closed-form analog sections:
// numerator Bw^2 s^2, denominator s^4 - 2 cos(t) Bw s^3 + (Bw^2 + 2W) s^2 - 2 cos(t) Bw W s + W^2.
BandPassSection ReferenceSection(double rate, double upperHz, int k) {
    // The tangent warps the edge in advance, so that the bilinear transform puts it back at
    // exactly this frequency.
    const double w1 = std::tan(kPi * 1000.0 / rate);
    const double w2 = std::tan(kPi * upperHz / rate);
    const double bw = w2 - w1;
    const double w = w1 * w2;
    // Section 1 uses 5 pi / 8 (cosine about -0.383) and section 2 uses 7 pi / 8 (about -0.924).
    // Both are negative, which makes the s and s^3 terms of the denominator positive.
    const double c = std::cos((4 + 2 * k - 1) * kPi / 8.0);
    // The index is the power of s, so the constant term comes first, the reverse of the formula
    // above.
    const double analogDen[5] = {w * w, -2 * c * bw * w, bw * bw + 2 * w, -2 * c * bw, 1.0};
    const double analogNum[5] = {0.0, 0.0, bw * bw, 0.0, 0.0};
    std::vector<double> num(5, 0.0), den(5, 0.0);
    for (int power = 0; power <= 4; ++power) {
        // With s = (1 - z^-1) / (1 + z^-1) and both polynomials multiplied by (1 + z^-1)^4, each
        // s^power turns into BilinearTerm(power).
        const std::vector<double> term = BilinearTerm(power);
        for (int i = 0; i <= 4; ++i) {
            num[static_cast<size_t>(i)] += analogNum[power] * term[static_cast<size_t>(i)];
            den[static_cast<size_t>(i)] += analogDen[power] * term[static_cast<size_t>(i)];
        }
    }
    BandPassSection s;
    // Dividing by den[0] makes the leading denominator coefficient 1. It is not stored, so
    // denominators[0] belongs to z^-1.
    for (int i = 0; i < 5; ++i)
        s.numerators[i] = num[static_cast<size_t>(i)] / den[0];
    for (int i = 1; i < 5; ++i)
        s.denominators[i - 1] = den[static_cast<size_t>(i)] / den[0];
    return s;
}

double Magnitude(const BandPassDesign& d, double hz, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * kPi * hz / rate);   // z^-1
    std::complex<double> h = 1.0;
    for (const BandPassSection& s : d.sections) {
        // den starts at 1 for the leading coefficient that the section leaves out; zi steps
        // through the powers of z^-1.
        std::complex<double> num = 0.0, den = 1.0, zi = 1.0;
        for (int i = 0; i < 5; ++i) {
            num += s.numerators[i] * zi;
            if (i > 0)
                den += s.denominators[i - 1] * zi;
            zi *= z1;
        }
        // The sections run in series, so their responses multiply.
        h *= num / den;
    }
    return std::abs(h);
}

double Db(double magnitude) { return 20.0 * std::log10(magnitude); }

// The centre frequency: tan(pi f0 / rate) = sqrt(w1 w2).
double CentreHz(double rate, double upperHz) {
    // The mean is taken between warped edges, so it differs from the plain geometric mean: at
    // 44100 Hz with edges 1000 and 3000 it gives about 1738 Hz, not 1732.
    const double w1 = std::tan(kPi * 1000.0 / rate);
    const double w2 = std::tan(kPi * upperHz / rate);
    return rate / kPi * std::atan(std::sqrt(w1 * w2));
}

class BandPassRate : public ::testing::TestWithParam<double> {};

TEST_P(BandPassRate, CoefficientsMatchTheAnalogSectionsMultipliedOut) {
    const double rate = GetParam();
    const BandPassDesign d = DesignButterworthBandPass(rate);
    for (int k = 1; k <= 2; ++k) {
        const BandPassSection& got = d.sections[k - 1];
        const BandPassSection want = ReferenceSection(rate, d.upperEdgeHz, k);
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(got.numerators[i], want.numerators[i], 1e-12)
                << "b" << i << " section " << k;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got.denominators[i], want.denominators[i], 1e-9)
                << "a" << i + 1 << " section " << k;
        // A multiple of (1 - z^-2)^2.
        EXPECT_EQ(got.numerators[1], 0.0);
        EXPECT_EQ(got.numerators[3], 0.0);
        EXPECT_NEAR(got.numerators[2], -2.0 * got.numerators[0], 1e-15);
        EXPECT_NEAR(got.numerators[4], got.numerators[0], 1e-15);
    }
}

TEST_P(BandPassRate, MagnitudeResponseOfTheCascade) {
    const double rate = GetParam();
    const BandPassDesign d = DesignButterworthBandPass(rate);
    EXPECT_EQ(d.lowerEdgeHz, 1000.0);
    EXPECT_EQ(d.upperEdgeHz, 3000.0);
    // Each edge is a half-power point, about -3.01 dB, of the whole cascade and not of one
    // section.
    EXPECT_NEAR(Magnitude(d, 1000.0, rate), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(Magnitude(d, 3000.0, rate), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(Magnitude(d, CentreHz(rate, 3000.0), rate), 1.0, 1e-9);
    // At 44100 Hz, 500 Hz maps to about 2.74 times the prototype's cutoff; fourth order gives
    // 2.74^4, about 56, which is 35 dB down.
    EXPECT_NEAR(Db(Magnitude(d, 500.0, rate)), -35.0, 1.0);
    EXPECT_LT(Db(Magnitude(d, 100.0, rate)), -90.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, BandPassRate, ::testing::Values(44100.0, 48000.0));

TEST(BandPassDesign, UpperEdgeFollowsTheRateBelow6000Hz) {
    const BandPassDesign at8000 = DesignButterworthBandPass(8000.0);
    EXPECT_EQ(at8000.upperEdgeHz, 3000.0);
    EXPECT_NEAR(Magnitude(at8000, 1000.0, 8000.0), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(Magnitude(at8000, 3000.0, 8000.0), std::sqrt(0.5), 1e-9);

    // Half of this rate is 2500 Hz, so an edge at 3000 could not be represented; the expected 2475
    // is 0.495 times the rate.
    const BandPassDesign at5000 = DesignButterworthBandPass(5000.0);
    EXPECT_DOUBLE_EQ(at5000.upperEdgeHz, 2475.0);
    EXPECT_NEAR(Magnitude(at5000, 2475.0, 5000.0), std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(Magnitude(at5000, 1000.0, 5000.0), std::sqrt(0.5), 1e-9);
    const BandPassSection want = ReferenceSection(5000.0, 2475.0, 1);
    EXPECT_NEAR(at5000.sections[0].denominators[0], want.denominators[0], 1e-9);
}

std::vector<float> RunFilter(float rate, const std::vector<float>& x,
                             const std::vector<int32_t>& blocks, bool inPlace) {
    IirButterworthSynthese filter(rate);
    std::vector<float> work = x;
    // The fill value makes any sample the filter fails to write show up as a mismatch.
    std::vector<float> out(x.size(), -3.0f);
    size_t pos = 0;
    for (int32_t size : blocks) {
        // Process takes an array of channel pointers; here there is one channel, moved on by pos
        // for each block.
        float* in[1] = {work.data() + pos};
        float* target[1] = {inPlace ? work.data() + pos : out.data() + pos};
        EXPECT_EQ(filter.Process(in, target, size), size);
        pos += static_cast<size_t>(size);
    }
    return inPlace ? work : out;
}

TEST(IirButterworthSynthese, FiltersExactlyAsTheRecursionInEitherBufferLayout) {
    const std::vector<float> x = Noise(6000);
    const std::vector<float> want =
        band_pass_reference::Filter(DesignButterworthBandPass(44100.0), x);
    EXPECT_EQ(RunFilter(44100.0f, x, {6000}, false), want);
    EXPECT_EQ(RunFilter(44100.0f, x, {6000}, true), want);
}

// The parameter is the list of block sizes. Each list must add up to the 1200 samples of the
// signal: more would run past the buffers, less would leave the tail unfiltered.
class BandPassSplit : public ::testing::TestWithParam<std::vector<int32_t>> {};

// Both sections run in one loop; every split must give the sections' recursion
// run one after the other over the whole signal.
TEST_P(BandPassSplit, MatchesTheRecursionOverOneBlock) {
    const std::vector<float> x = Noise(1200, 99);
    const std::vector<float> whole =
        band_pass_reference::Filter(DesignButterworthBandPass(48000.0), x);
    EXPECT_EQ(RunFilter(48000.0f, x, GetParam(), false), whole);
    EXPECT_EQ(RunFilter(48000.0f, x, GetParam(), true), whole);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, BandPassSplit,
    ::testing::Values(std::vector<int32_t>{1200}, std::vector<int32_t>(1200, 1),
                      std::vector<int32_t>{1, 2, 3, 4, 5, 1185},
                      std::vector<int32_t>{7, 8, 9, 64, 1, 511, 600},
                      // 2 to 5 samples side by side: fewer than the input ring holds
                      std::vector<int32_t>{10, 11, 12, 13, 1154}, std::vector<int32_t>{600, 600},
                      std::vector<int32_t>{1199, 1}));

// One run of 400 is compared with 200 + 200 samples and two calls without samples in between. Any
// change those calls made to the histories would alter the second half.
TEST(IirButterworthSynthese, EmptyAndNegativeCountsLeaveTheHistories) {
    const std::vector<float> x = Noise(400, 5);
    const std::vector<float> whole = RunFilter(44100.0f, x, {400}, false);
    IirButterworthSynthese filter(44100.0f);
    std::vector<float> y(400);
    float* in[1] = {const_cast<float*>(x.data())};
    float* out[1] = {y.data()};
    filter.Process(in, out, 200);
    float untouched = 9.0f;
    float* u[1] = {&untouched};
    EXPECT_EQ(filter.Process(u, u, 0), 0);
    // A negative count is handed back unchanged, and the sample is neither read into the histories
    // nor overwritten.
    EXPECT_EQ(filter.Process(u, u, -3), -3);
    EXPECT_EQ(untouched, 9.0f);
    float* in2[1] = {const_cast<float*>(x.data()) + 200};
    float* out2[1] = {y.data() + 200};
    filter.Process(in2, out2, 200);
    EXPECT_EQ(y, whole);
}

TEST(IirButterworthSynthese, BlocksDcAndPassesTheCentreAtUnitAmplitude) {
    const float rate = 44100.0f;
    const std::vector<float> dc(44100, 1.0f);
    // At zero frequency each numerator sums to b0 (1 - 2 + 1) = 0, so after one second only the
    // remains of the onset are left.
    const std::vector<float> dcOut = RunFilter(rate, dc, {44100}, false);
    EXPECT_LT(std::fabs(dcOut.back()), 1e-6f);

    const double f0 = CentreHz(rate, 3000.0);
    std::vector<float> sine(44100);
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(std::sin(2.0 * kPi * f0 * static_cast<double>(n) / rate));
    const std::vector<float> out = RunFilter(rate, sine, {44100}, false);
    float peak = 0.0f;
    for (size_t n = 22050; n < out.size(); ++n)   // long after the transient
        peak = std::max(peak, std::fabs(out[n]));
    // The tolerance leaves room for samples that fall beside the crest of the sine.
    EXPECT_NEAR(peak, 1.0f, 2e-3f);
}

}   // namespace
