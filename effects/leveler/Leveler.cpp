#include "effects/leveler/Leveler.h"

#include "framework/Decibels.h"
#include "framework/GainLoops.h"
#include "framework/SampleVectors.h"
#include "effects/leveler/LevelerOpcodes.h"
#include "effects/EffectRegistry.h"

namespace {

constexpr float kSwitchOn = 0.5f;   // a switch above this counts as on
constexpr int32_t kParameterCount = 4;
// Mix to mono is not stored back: the default keeps its own value.
constexpr int32_t kStoreOrder[] = {LevelerOpcodes::kVolumeLeft, LevelerOpcodes::kVolumeRight,
                                   LevelerOpcodes::kStereoLink};
// The own set mirrors the values in effect (the volumes read back from the
// gains). While linked the host's right volume is left unread (and stays
// marked); a link change takes it, admitted or not. After every apply the
// right gain follows the left while linked.
constexpr uint32_t kInEffect = kReadInLock | kMirrorInEffect;
constexpr ApplyStep kApplySteps[] = {
    {LevelerOpcodes::kVolumeLeft, -1, kInEffect},
    {LevelerOpcodes::kVolumeRight, -1, kInEffect | kMayBeHeld},
    {LevelerOpcodes::kStereoLink, LevelerOpcodes::kVolumeRight, kInEffect | kPartnerFollows},
    {LevelerOpcodes::kMixToMono, -1, kInEffect | kChangesFormat},
};
// A gain per sample: no state to decay into subnormals, so no flushing.
constexpr EffectFrame kFrame = {"Leveler",
                                3,
                                DefaultSetFor<EffectId::Leveler>,
                                InIndexOrder(kParameterCount),
                                OrderOf(kStoreOrder),
                                InIndexOrder(kParameterCount),
                                kLocksBlocks | kSettlesAfterApply,
                                PlanOf(kApplySteps)};

bool On(float value) { return value > kSwitchOn; }

}   // namespace

Leveler::Leveler(HostRequest callback, void* data, OpcodesInterface* initialSet)
    : KEffectEngine(kFrame, callback, data, initialSet) {}

void Leveler::TakeValue(int32_t index, float value) {
    switch (index) {
    case LevelerOpcodes::kVolumeLeft: gainLeft = decibels::ToGain(value); break;
    case LevelerOpcodes::kVolumeRight: gainRight = decibels::ToGain(value); break;
    case LevelerOpcodes::kStereoLink: stereoLink = value; break;
    case LevelerOpcodes::kMixToMono: mixToMono = value; break;
    default: break;
    }
}

void Leveler::ValuesTaken() {
    if (On(stereoLink))
        gainRight = gainLeft;
}

float Leveler::ValueInEffect(int32_t index) const {
    switch (index) {
    case LevelerOpcodes::kVolumeLeft: return decibels::FromGain(gainLeft);
    case LevelerOpcodes::kVolumeRight: return decibels::FromGain(gainRight);
    case LevelerOpcodes::kStereoLink: return stereoLink;
    default: return mixToMono;
    }
}

int32_t Leveler::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    if (sampleRate == nullptr || channels == nullptr)
        return VC_STATUS_CHANNELS_REFUSED;
    const int32_t in = *channels;
    if (in > kMaxChannels || in < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    Guard guard(*this);
    outSampleRate = *sampleRate;
    inChannels = in;
    TakeOwnValues(true);
    outChannels = On(mixToMono) ? 1 : inChannels;
    *channels = outChannels;
    return 0;
}

int32_t Leveler::CheckFormat(int32_t in, int32_t* out, int32_t*, int32_t*, int32_t*) {
    if (in > kMaxChannels || in < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    if (out != nullptr)
        *out = On(mixToMono) ? 1 : in;
    return 0;
}

// Volume Right is taken only while the link is below the threshold; exactly
// 0.5 neither takes it nor ties it to the left (that needs above 0.5).
bool Leveler::Held(int32_t) const { return !(stereoLink < kSwitchOn); }

void Leveler::RenderBlock(const AudioBlock& block, int32_t count, bool adding) {
    if (adding)
        Run<true>(block, count);
    else
        Run<false>(block, count);
}

template <bool Adding>
void Leveler::Run(const AudioBlock& block, int32_t count) {
    float* const* x = block.inputs;
    float* const* y = OutputChannels(block);
    if (x == nullptr || y == nullptr || x[0] == nullptr || y[0] == nullptr)
        return;
    const float gl = gainLeft;
    const float gr = gainRight;
    auto put = [](float& out, float value) {
        if (Adding)
            out += value;
        else
            out = value;
    };
    const float* x0 = x[0];
    const float* x1 = x[1 < inChannels ? 1 : 0];
    float* y0 = y[0];
    // Whole blocks where the buffers allow it (GainLoops); otherwise one sample at a time.
    if (inChannels == 1) {
        if (SameOrApart(y0, x0, count)) {
            gain_loops::Scale(y0, x0, count, gl, Adding);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            put(y0[i], gl * x0[i]);
    } else if (inChannels == 2 && x1 != nullptr && outChannels == 1) {
        // No normalisation: two full-scale channels at 0 dB sum to twice full scale.
        if (SameOrApart(y0, x0, count) && SameOrApart(y0, x1, count)) {
            gain_loops::Mix(y0, x0, x1, count, gl, gr, Adding);
            return;
        }
        for (int32_t i = 0; i < count; ++i)
            put(y0[i], gl * x0[i] + gr * x1[i]);
    } else if (inChannels == 2 && x1 != nullptr && y[1] != nullptr) {
        float* y1 = y[1];
        // A channel at a time, so neither output may be the other channel's input.
        if (SameOrApart(y0, x0, count) && SameOrApart(y1, x1, count) && Disjoint(y0, x1, count) &&
            Disjoint(y1, x0, count) && Disjoint(y0, y1, count)) {
            gain_loops::Scale(y0, x0, count, gl, Adding);
            gain_loops::Scale(y1, x1, count, gr, Adding);
            return;
        }
        for (int32_t i = 0; i < count; ++i) {
            const float left = x0[i];
            const float right = x1[i];
            put(y0[i], gl * left);
            put(y1[i], gr * right);
        }
    }
}
