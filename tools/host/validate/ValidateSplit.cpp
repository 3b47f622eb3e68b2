// fxhost validate, category "split": one long block against random
// splittings of it, sample for sample.
#include "tools/host/validate/ValidateEffectCheck.h"

#include <algorithm>

namespace validate {

namespace {

constexpr int32_t kBaseSplittings = 20;

}   // namespace

// Processes the input in consecutive blocks of the given sizes and returns the whole output. The
// input needs at least one channel, all of equal length, and the sizes may not add up to more than
// that length, since each block is written at the running offset.
Samples EffectCheck::RunInPlace(CheckedEngine& engine, const Samples& input,
                                const std::vector<int32_t>& sizes) {
    const int32_t in = static_cast<int32_t>(input.size());
    // Output channels beyond the input need a buffer as well; they start as zeros.
    const int32_t channels = std::max(in, engine.OutChannels());
    const auto total = static_cast<int32_t>(input[0].size());
    Samples buffers(static_cast<size_t>(channels),
                    std::vector<float>(static_cast<size_t>(total), 0.0f));
    for (int32_t k = 0; k < in; ++k)
        buffers[k] = input[k];
    int32_t offset = 0;
    for (int32_t n : sizes) {
        std::vector<float*> pointers;
        for (auto& b : buffers)
            pointers.push_back(b.data() + offset);
        AudioBlock block{};
        block.inputs = pointers.data();
        block.sampleCount = n;
        block.inPlace = 1;
        engine.Process(block, false);
        offset += n;
    }
    // Drops input channels that have no output: stereo in and mono out leaves one buffer.
    buffers.resize(static_cast<size_t>(engine.OutChannels()));
    return buffers;
}

// Renders two seconds, 88200 frames, as one block for reference, then again in random splittings,
// for mono and stereo with default and random values.
void EffectCheck::Splits() {
    const int32_t rate = 44100;
    const int32_t total = 2 * rate;
    const int32_t splittings = Scaled(kBaseSplittings);
    for (int32_t channels : {1, 2})
        for (bool random : {false, true}) {
            const std::string cell = "rate=44100 channels=" + std::to_string(channels) +
                                     (random ? " params=random" : " params=default");
            Random rng(SeedOf("split " + cell));
            const std::vector<float> values = random ? RandomValues(rng) : Defaults();
            const Samples input = NoiseBlock(rng, channels, total);
            auto whole = NewEngine();
            if (whole->Prepare(rate, channels) != 0) {
                // A refused format is recorded as a fault of the cell, and its splittings are
                // skipped.
                Check("block-split invariance", cell, "prepare refused the format");
                continue;
            }
            std::string fault = ApplyValues(*whole, values);
            const Samples reference = RunInPlace(*whole, input, {total});
            Absorb(*whole, cell);
            for (int32_t s = 0; s < splittings; ++s) {
                std::vector<int32_t> sizes;
                for (int32_t left = total; left > 0;) {
                    // Mostly short blocks, some long ones, a few of 0 and 1.
                    const int32_t pick = rng.Below(10);
                    // One block in ten has 0 or 1 frames, six have 1 to 700 and three have 1 to
                    // 9000.
                    int32_t n = pick == 0  ? rng.Below(2)
                                : pick < 7 ? 1 + rng.Below(700)
                                           : 1 + rng.Below(9000);
                    // Keeps the sum at exactly `total`: with 300 frames left, a draw of 650
                    // becomes 300. A block of 0 leaves `left` unchanged and the loop draws again.
                    n = std::min(n, left);
                    sizes.push_back(n);
                    left -= n;
                }
                // A fresh engine starts from the same state as the reference run; a used one would
                // carry over the sound of the previous splitting.
                auto split = NewEngine();
                // If the reference engine did not take its values, every splitting inherits that
                // fault and nothing is compared with the unusable reference.
                std::string splitFault = fault;
                if (split->Prepare(rate, channels) != 0)
                    splitFault = "prepare refused the format";
                if (splitFault.empty())
                    splitFault = ApplyValues(*split, values);
                if (splitFault.empty()) {
                    // The noise was drawn before the sizes, so all splittings get the same input.
                    // The outputs must agree bit for bit, with no tolerance.
                    const Samples got = RunInPlace(*split, input, sizes);
                    for (size_t k = 0; k < got.size() && splitFault.empty(); ++k)
                        for (int32_t i = 0; i < total; ++i)
                            if (!SameBits(got[k][i], reference[k][i])) {
                                splitFault = "channel " + std::to_string(k) + " frame " +
                                             std::to_string(i) + " is " + FloatText(got[k][i]) +
                                             ", one block gave " + FloatText(reference[k][i]);
                                break;
                            }
                }
                Check("block-split invariance",
                      cell + " splitting=" + std::to_string(s) + " sizes=" + Join(sizes, 8),
                      splitFault);
                Absorb(*split, cell);
            }
        }
}

}   // namespace validate
