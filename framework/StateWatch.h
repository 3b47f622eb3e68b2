// StateWatch: when an effect looks at its feedback state for samples that are
// no number. Values a host sets far outside their ranges (a comb feedback of
// 1e6, an output level of 1e6 dB inside a loop) and input samples near the
// float limit can drive a loop past the float range, and a line that holds an
// infinity or a NaN keeps one for ever: every pass writes it again within a
// loop delay, times any finite gain. Finding one, the effect clears its state
// as Start does.
//
// While a value in effect lies outside its parameter's range, and for
// kSettleLines line lengths after the last one has come back, the effect
// looks at every sample each block writes: a bad sample shows in the block
// that writes it, and huge values such a setting left in a line may still
// overflow in their first passes. Otherwise it looks at the whole state only
// once every kQuietFactor times the samples that look reads: in-range values
// keep the loops numbers for any sane input, and the look then costs the
// block loop nothing a benchmark shows.
#pragma once

#include <algorithm>
#include <cstdint>

class StateWatch {
public:
    static constexpr int64_t kQuietFactor = 32;
    static constexpr int64_t kSettleLines = 2;

    // [under the engine lock] true while a value in effect lies outside its range.
    void SetWatchful(bool outOfRange) {
        if (outOfRange || watchful)
            settled = 0;
        settling = settling || watchful || outOfRange;
        watchful = outOfRange;
    }

    // After a block that wrote `samples` into each of `lines` lines of
    // `lineLength` at one write position: how many samples behind the write
    // position to look at in each line, 0 for none.
    int32_t Due(int32_t samples, int32_t lineLength, int32_t lines) {
        sinceLook += samples;
        if (!watchful && !settling && sinceLook < kQuietFactor * int64_t{lineLength} * lines)
            return 0;
        return Look(samples, lineLength);
    }

private:
    // Out of line: the blocks that take no look carry only the count and compare above.
    int32_t Look(int32_t samples, int32_t lineLength);

    int64_t sinceLook = 0;
    int64_t settled = 0;   // samples since the values came back into range
    bool watchful = false;
    bool settling = false;
};
