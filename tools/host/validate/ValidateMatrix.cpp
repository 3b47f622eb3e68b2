// fxhost validate, category "matrix": every rate, block size and channel
// count, default and random parameters, in place against separate buffers.
#include "tools/host/validate/ValidateEffectCheck.h"

namespace validate {

namespace {

const int32_t kRates[] = {8000,  11025,  22050,  44100,  48000, 88200,
                          96000, 176400, 192000, 384000, 768000};
const int32_t kBlocks[] = {1, 2, 17, 64, 128, 256, 512, 1000, 1024, 2027, 4096, 8192, 16384};
// The short matrix (the win32 build under Wine, and levels below 5).
const int32_t kShortRates[] = {44100, 96000, 768000};
const int32_t kShortBlocks[] = {1, 512, 8192};
// Channel counts tried everywhere; an engine may refuse a count, and must then stay unprepared.
const int32_t kChannelCounts[] = {1, 2, 6, 8, 9, 16};

constexpr int32_t kBaseBlocksPerCell = 10;

}   // namespace

void EffectCheck::Matrix() {
    std::vector<int32_t> rates;
    std::vector<int32_t> blocks;
    if (options.fullMatrix && options.level >= 5) {
        rates.assign(std::begin(kRates), std::end(kRates));
        blocks.assign(std::begin(kBlocks), std::end(kBlocks));
    } else {
        rates.assign(std::begin(kShortRates), std::end(kShortRates));
        blocks.assign(std::begin(kShortBlocks), std::end(kShortBlocks));
    }
    const int32_t perCell = Scaled(kBaseBlocksPerCell);
    for (int32_t rate : rates)
        for (int32_t channels : kChannelCounts)
            for (bool random : {false, true}) {
                const std::string cell = "rate=" + std::to_string(rate) +
                                         " channels=" + std::to_string(channels) +
                                         (random ? " params=random" : " params=default");
                Random rng(SeedOf("matrix " + cell));
                const std::vector<float> values = random ? RandomValues(rng) : Defaults();
                std::string fault;
                Pair pair = PreparedPair(rate, channels, &values, &fault);
                if (pair.status != 0) {
                    // Refusals are checked once per channel count; mono and stereo must be taken.
                    if (channels <= 2)
                        Check("processing matrix", cell,
                              "prepare refused the format: status " + std::to_string(pair.status));
                    else if (rate == 44100 && !random)
                        Check("processing matrix", cell + " refused",
                              RefusedLeavesBlock(*pair.a, channels));
                    Absorb(*pair.a, cell);
                    continue;
                }
                for (int32_t n : blocks) {
                    std::string blockFault = fault;
                    for (int32_t j = 0; j < perCell && blockFault.empty(); ++j) {
                        blockFault =
                            TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, n), n, false);
                        if (!blockFault.empty())
                            blockFault = "block " + std::to_string(j) + ": " + blockFault;
                    }
                    Check("processing matrix", cell + " block=" + std::to_string(n), blockFault);
                }
                Absorb(*pair.a, cell);
                Absorb(*pair.b, cell);
            }
}

}   // namespace validate
