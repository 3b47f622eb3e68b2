// IirButterworthSynthese: the fixed 1000 to 3000 Hz Butterworth band-pass of
// the StereoExpander's mono path.
//
// Design: the 4th-order analog Butterworth low-pass prototype, its two
// second-order factors turned into band-pass sections by the low-pass to
// band-pass substitution with prewarped edges, each mapped to z by the
// bilinear transform. Result: two cascaded 4th-order sections (8th order),
// run in double precision over float buffers.
//
//   x --> [section 1] --float--> [section 2] --float--> y
#pragma once

#include <cstdint>

constexpr int32_t kBandPassOrder = 4;                       // analog prototype order N
constexpr int32_t kBandPassSections = kBandPassOrder / 2;   // one per second-order factor
constexpr int32_t kBandPassCoefficients = 5;                // per section polynomial
constexpr double kBandPassLowerEdgeHz = 1000.0;
constexpr double kBandPassUpperEdgeHz = 3000.0;

struct BandPassSection {
    double numerators[kBandPassCoefficients] = {};         // b0..b4
    double denominators[kBandPassCoefficients - 1] = {};   // a1..a4 (a0 = 1)
};

struct BandPassDesign {
    double lowerEdgeHz = kBandPassLowerEdgeHz;
    double upperEdgeHz = kBandPassUpperEdgeHz;
    BandPassSection sections[kBandPassSections];
};

// Pure design for a sample rate: no state, testable against known responses.
// Above 3000 Hz Nyquist the upper edge is 3000 Hz, otherwise 0.495 x the rate.
BandPassDesign DesignButterworthBandPass(double sampleRate);

class IirButterworthSynthese {
public:
    explicit IirButterworthSynthese(float sampleRate);
    IirButterworthSynthese(const IirButterworthSynthese&) = delete;
    IirButterworthSynthese& operator=(const IirButterworthSynthese&) = delete;
    virtual ~IirButterworthSynthese();

    // [audio thread] filters count samples of each channel, continuing from the
    // histories; an output may be its input. Answers count; count <= 0 filters nothing.
    int32_t Process(float* const* inputs, float* const* outputs, int32_t count);

    // Whether the histories are numbers: a first section's output beyond the
    // float range reaches the second as an infinity, which it would keep for
    // ever. Each section's newest output alone is looked at: a value that is
    // no number anywhere in its histories reaches it within three samples.
    bool HistoriesFinite() const {
        double sum = 0.0;   // x - x: 0 for a finite x, NaN otherwise
        for (const auto& channel : history)
            for (const SectionHistory& section : channel)
                sum += section.outputs[0] - section.outputs[0];
        return sum == sum;
    }
    // Silent histories, as a new filter has.
    void ResetHistories();

    const BandPassDesign& Design() const { return design; }
    double SampleRate() const { return sampleRate; }

private:
    struct SectionHistory {
        double inputs[4] = {};    // x[n-1] .. x[n-4]
        double outputs[4] = {};   // y[n-1] .. y[n-4], unrounded
    };
    static constexpr int32_t kChannels = 1;

    static void RunCascade(const BandPassSection (&s)[kBandPassSections],
                           SectionHistory (&h)[kBandPassSections], const float* x, float* y,
                           int32_t count);

    int32_t channelCount = kChannels;
    double sampleRate = 0.0;
    BandPassDesign design;
    SectionHistory history[kChannels][kBandPassSections];
};
