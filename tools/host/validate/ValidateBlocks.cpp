// fxhost validate, category "blocks": random block sizes, with some of them
// through the adding process.
#include "tools/host/validate/ValidateEffectCheck.h"

namespace validate {

namespace {

// kHelp quotes this number for level 5; keep the two in step.
constexpr int32_t kBaseRandomCalls = 200;

}   // namespace

// Stops at the first fault, so the reported call is the earliest one that went wrong.
void EffectCheck::RandomBlocks() {
    const int32_t calls = Scaled(kBaseRandomCalls);
    for (int32_t channels : {1, 2}) {
        const std::string cell = "rate=44100 channels=" + std::to_string(channels);
        // Sizes and noise draw from this one generator, so an added or moved draw changes every
        // later block of a replayed seed.
        Random rng(SeedOf("blocks " + cell));
        std::string fault;
        const std::vector<float> values = Defaults();
        Pair pair = PreparedPair(44100, channels, &values, &fault);
        if (pair.status != 0) {
            Check("random block sizes", cell, "prepare refused the format");
            continue;
        }
        bool addingWorks = true;
        std::vector<int32_t> sizes;
        for (int32_t call = 0; call < calls && fault.empty(); ++call) {
            // Picks 0..74 give 2..4096 samples, 75..94 give 1 and 95..99 give 0: the help's 75, 20
            // and 5 %.
            const int32_t pick = rng.Below(100);
            const int32_t n = pick < 75 ? 2 + rng.Below(4095) : pick < 95 ? 1 : 0;
            sizes.push_back(n);
            // Calls 4, 9, 14 and so on; a refused probe turns adding off for this channel count.
            const bool adding = addingWorks && call % 5 == 4;
            if (adding && !ProbeAdding(*pair.a)) {
                addingWorks = false;
                continue;
            }
            fault = TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, n), n, adding);
            if (!fault.empty())
                fault = "call " + std::to_string(call) + " (" + (adding ? "adding, " : "") +
                        std::to_string(n) + " samples): " + fault;
        }
        Check("random block sizes", cell + " sizes=" + Join(sizes, 12), fault);
        Absorb(*pair.a, cell);
        Absorb(*pair.b, cell);
    }
}

// False for an engine without an adding process: it answers -1 and touches nothing.
bool EffectCheck::ProbeAdding(CheckedEngine& engine) {
    // Kept in members, so the second channel count doesn't probe again.
    if (addingKnown)
        return addingSupported;
    float sample = 0.5f;
    float* channels[kChurnChannels];
    // All channels can share one sample because the block's count is 0.
    for (float*& c : channels)
        c = &sample;
    AudioBlock block{};
    block.inputs = channels;
    block.sampleCount = 0;
    block.inPlace = 1;
    addingSupported = engine.Process(block, true) >= 0;
    addingKnown = true;
    return addingSupported;
}

}   // namespace validate
