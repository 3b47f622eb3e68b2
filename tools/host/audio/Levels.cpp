/*
 * Measures audio in dBFS and finds the largest difference between two signals. PeakDbfs and
 * RmsDbfs reduce all channels to one linear figure and pass it through ToDbfs, whose -inf for
 * silence DbText prints as "-inf". Compare works on linear values and refuses signals of unlike
 * shape before it looks at samples.
 */
#include "tools/host/audio/Levels.h"

#include "tools/host/engine/HostKit.h"

#include <cmath>
#include <cstdio>
#include <limits>

double ToDbfs(double linear) {
    // The negated test also catches NaN, so log10 only sees positive values; 0.5 gives about
    // -6.02.
    if (!(linear > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10(linear);
}

double PeakDbfs(const AudioData& audio) {
    double peak = 0.0;
    // fmax returns its other operand when one is NaN, so a NaN sample leaves the peak as it was.
    for (const auto& channel : audio.channels)
        for (float v : channel)
            peak = std::fmax(peak, std::fabs(static_cast<double>(v)));
    return ToDbfs(peak);
}

double RmsDbfs(const AudioData& audio) {
    double sum = 0.0;
    int64_t count = 0;
    for (const auto& channel : audio.channels) {
        for (float v : channel)
            sum += static_cast<double>(v) * v;
        count += static_cast<int64_t>(channel.size());
    }
    return count == 0 ? ToDbfs(0.0) : ToDbfs(std::sqrt(sum / static_cast<double>(count)));
}

std::string DbText(double db, int decimals) {
    if (std::isinf(db) && db < 0)
        return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, db);
    return text;
}

Difference Compare(const AudioData& a, const AudioData& b) {
    if (a.sampleRate != b.sampleRate)
        throw HostError("sample rates differ: " + std::to_string(a.sampleRate) + " and " +
                        std::to_string(b.sampleRate) + " Hz");
    if (a.ChannelCount() != b.ChannelCount())
        throw HostError("channel counts differ: " + std::to_string(a.ChannelCount()) + " and " +
                        std::to_string(b.ChannelCount()));
    if (a.Frames() != b.Frames())
        throw HostError("lengths differ: " + std::to_string(a.Frames()) + " and " +
                        std::to_string(b.Frames()) + " frames");
    Difference d;
    for (int32_t c = 0; c < a.ChannelCount(); ++c) {
        const auto& x = a.channels[static_cast<size_t>(c)];
        const auto& y = b.channels[static_cast<size_t>(c)];
        for (size_t i = 0; i < x.size(); ++i) {
            const double diff = std::fabs(static_cast<double>(x[i]) - static_cast<double>(y[i]));
            // A NaN difference, which two equal infinities also give, is stored as infinity,
            // because a stored NaN would make each later comparison false. Among equal finite
            // differences the first one met keeps its place, channel 0 before channel 1.
            if (diff > d.largest || std::isnan(diff)) {
                d.largest = std::isnan(diff) ? std::numeric_limits<double>::infinity() : diff;
                d.frame = static_cast<int64_t>(i);
                d.channel = c;
            }
        }
    }
    return d;
}
