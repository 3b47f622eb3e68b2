#include "effects/leveler/LevelerEx.h"

#include "framework/Decibels.h"
#include "framework/GainLoops.h"
#include "framework/SampleVectors.h"
#include "effects/leveler/LevelerExOpcodes.h"
#include "effects/EffectRegistry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int32_t kKindWord = 3;
}  // namespace

LevelerEx::LevelerEx(HostRequest callback, void* data, OpcodesInterface* initialSet)
    : KAudioElement(callback, data, kKindWord) {
    flushesDenormals = false;   // a gain per sample: no state to decay into subnormals
    SetName("Leveler Multi");
    auto* own = new LevelerExOpcodes();
    ownParameters = own;
    if (initialSet == nullptr)
        if (KOpcodes* defaults = DefaultSetOf(EffectId::LevelerMulti))
            initialSet = defaults->Interface();
    own->CopyFrom(initialSet);
    // Until Prepare the gain is the copied volume, so that an engine destroyed
    // before it stores back what it was given.
    const float volumeDb = own->Peek(LevelerExOpcodes::kVolume);
    if (std::isfinite(volumeDb))
        gain = decibels::ToGain(volumeDb);
}

LevelerEx::~LevelerEx() {
    if (!IsHostMode2())
        if (KOpcodes* defaults = DefaultSetOf(EffectId::LevelerMulti))
            defaults->SetValue(LevelerExOpcodes::kVolume, decibels::FromGain(gain));
    delete ownParameters;
    ownParameters = nullptr;
}

int32_t LevelerEx::Prepare(int32_t* sampleRate, int32_t* channels, int32_t*, int32_t*) {
    if (sampleRate == nullptr || channels == nullptr || *channels < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    Guard guard(*this);
    outSampleRate = *sampleRate;
    inChannels = *channels;
    const float volumeDb = ownParameters->GetValue(LevelerExOpcodes::kVolume);
    if (std::isfinite(volumeDb))
        gain = decibels::ToGain(volumeDb);
    outChannels = inChannels;
    *channels = outChannels;
    return 0;
}

int32_t LevelerEx::Release() { return 0; }
int32_t LevelerEx::Start(void*, intptr_t) { return 0; }
int32_t LevelerEx::Stop(intptr_t, intptr_t) { return 0; }

int32_t LevelerEx::CheckFormat(int32_t in, int32_t* out, int32_t*, int32_t*, int32_t*) {
    if (in < 1)
        return VC_STATUS_CHANNELS_REFUSED;
    if (out != nullptr)
        *out = in;
    return 0;
}

void* LevelerEx::GetExtension() { return nullptr; }
float LevelerEx::GetFloatInfo() { return -1.0f; }

void LevelerEx::ApplyParameters(OpcodesInterface* set) {
    if (set == nullptr || set->admitsRead == nullptr || set->getValue == nullptr ||
        !set->admitsRead(set, LevelerExOpcodes::kVolume))
        return;
    Guard guard(*this);
    const float volumeDb = set->getValue(set, LevelerExOpcodes::kVolume);
    if (!std::isfinite(volumeDb))
        return;   // the value in effect stays
    gain = decibels::ToGain(volumeDb);
    ownParameters->SetValue(LevelerExOpcodes::kVolume, decibels::FromGain(gain));
}

void LevelerEx::ReportParameters(OpcodesInterface* set) {
    if (set == nullptr || set->admitsWrite == nullptr || set->setValue == nullptr ||
        !set->admitsWrite(set, LevelerExOpcodes::kVolume))
        return;
    Guard guard(*this);
    set->setValue(set, LevelerExOpcodes::kVolume, decibels::FromGain(gain));
}

int32_t LevelerEx::Process(AudioBlock* block, int32_t) { return Run<false>(block); }
int32_t LevelerEx::ProcessAdding(AudioBlock* block) { return Run<true>(block); }

template <bool Adding>
int32_t LevelerEx::Run(AudioBlock* block) {
    if (block == nullptr)
        return 0;
    const int32_t count = std::max(block->sampleCount, 0);
    if (EffectOff())
        return count;
    Guard guard(*this);
    float* const* x = block->inputs;
    float* const* y = OutputChannels(*block);
    if (x == nullptr || y == nullptr)
        return count;
    const float g = gain;
    // Every channel, however many: the meters watch only the first eight.
    for (int32_t k = 0; k < inChannels; ++k) {
        const float* in = x[k];
        float* out = y[k];
        if (in == nullptr || out == nullptr)
            continue;
        // At exactly 0 dB (10^0 is exactly 1) an in-place block already holds its
        // output. Separate outputs still need the input, and an adding call adds it.
        if (!Adding && g == 1.0f && in == out)
            continue;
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
    return count;
}
