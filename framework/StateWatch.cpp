/*
 * Sizes each look that Due grants, and counts settling down.
 */
#include "framework/StateWatch.h"

int32_t StateWatch::Look(int32_t samples, int32_t lineLength) {
    sinceLook = 0;
    if (!watchful && !settling)
        return lineLength;   // the quiet look: the whole state
    if (!watchful) {
        settled += samples;
        settling = settled < kSettleLines * int64_t{lineLength};
    }
    // A block longer than the line has overwritten all of it.
    return std::min(samples, lineLength);
}
