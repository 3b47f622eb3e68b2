#include "effects/leveler/LevelerEx.h"

#include "framework/Decibels.h"
#include "framework/GainLoops.h"
#include "framework/SampleVectors.h"
#include "effects/leveler/LevelerExOpcodes.h"
#include "effects/EffectRegistry.h"

namespace {

constexpr int32_t kVolumeOnly[] = {LevelerExOpcodes::kVolume};
// The own set mirrors the volume in effect, read back from the gain.
constexpr ApplyStep kApplySteps[] = {
    {LevelerExOpcodes::kVolume, -1, kReadInLock | kMirrorInEffect}};
// A gain per sample: no state to decay into subnormals, so no flushing.
constexpr EffectFrame kFrame = {"Leveler Multi",
                                3,
                                DefaultSetFor<EffectId::LevelerMulti>,
                                OrderOf(kVolumeOnly),
                                OrderOf(kVolumeOnly),
                                OrderOf(kVolumeOnly),
                                kLocksBlocks,
                                PlanOf(kApplySteps)};

}   // namespace

LevelerEx::LevelerEx(HostRequest callback, void* data, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, callback, data, initialSet) {}

// The index can be ignored since the frame lists kVolume alone. A volume of -6 dB becomes a gain
// of about 0.501.
void LevelerEx::TakeValue(int32_t, float volumeDb) { gain = decibels::ToGain(volumeDb); }
float LevelerEx::ValueInEffect(int32_t) const { return decibels::FromGain(gain); }

int32_t LevelerEx::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    // Refused before the lock is taken, so a bad format leaves the previous one in place.
    if (sampleRate == nullptr || channels == nullptr || *channels < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    Guard guard(*this);
    outSampleRate = *sampleRate;
    inChannels = *channels;
    TakeOwnValues(true);
    outChannels = inChannels;
    *channels = outChannels;
    return 0;
}

int32_t LevelerEx::CheckFormat(int32_t in, int32_t* out, int32_t*, int32_t*, int32_t*) {
    if (in < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    if (out != nullptr)
        *out = in;
    return 0;
}

void LevelerEx::RenderBlock(const AudioBlock& block, int32_t count, bool adding) {
    if (adding)
        Run<true>(block, count);
    else
        Run<false>(block, count);
}

template <bool Adding>
void LevelerEx::Run(const AudioBlock& block, int32_t count) {
    float* const* x = block.inputs;
    float* const* y = OutputChannels(block);
    if (x == nullptr || y == nullptr)
        return;
    const float g = gain;
    // Every channel, however many: the meters watch only the first eight.
    for (int32_t k = 0; k < inChannels; ++k) {
        const float* in = x[k];
        float* out = y[k];
        // A missing channel is skipped by itself; the others are still processed.
        if (in == nullptr || out == nullptr)
            continue;
        // At exactly 0 dB (10^0 is exactly 1) an in-place block already holds its
        // output. Separate outputs still need the input, and an adding call adds it.
        if (!Adding && g == 1.0f && in == out)
            continue;
        // Scale gets the block when the buffers are identical or do not overlap. A partial overlap
        // takes the loop below, one sample at a time in rising order.
        if (SameOrApart(out, in, count)) {
            gain_loops::Scale(out, in, count, g, Adding);
            continue;
        }
        for (int32_t i = 0; i < count; ++i) {
            if (Adding)
                out[i] += g * in[i];
            else
                out[i] = g * in[i];
        }
    }
}
