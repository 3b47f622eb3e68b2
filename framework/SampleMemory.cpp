/*
 * Hands out zeroed, aligned float arrays with a deleter that matches their allocation, and clears
 * the newest stretch of a ring line.
 */
#include "framework/SampleMemory.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <new>

namespace {

std::atomic<long long> allocationBudget{-1};

}   // namespace

SampleBuffer AllocateSamples(std::size_t count) {
    // The upper bound keeps the byte count from overflowing.
    if (count == 0 || count > PTRDIFF_MAX / sizeof(float))
        return nullptr;
    const long long budget = allocationBudget.load();
    if (budget >= 0) {
        const long long bytes = static_cast<long long>(count * sizeof(float));
        if (bytes > budget)
            return nullptr;
        // Freed samples are not credited back: from 100 bytes, 10 floats leave 60 for good.
        allocationBudget.store(budget - bytes);
    }
    return SampleBuffer(new (std::align_val_t{kSampleAlignment}, std::nothrow) float[count]());
}

void SampleFree::operator()(float* samples) const noexcept {
    ::operator delete[](samples, std::align_val_t{kSampleAlignment});
}

void ZeroBehind(float* line, int32_t lineLength, int32_t writePos, int32_t count) {
    if (line == nullptr || lineLength <= 0)
        return;
    if (count >= lineLength) {
        std::fill(line, line + lineLength, 0.0f);
        return;
    }
    // Length 8, writePos 2 and count 5 give start -3, so samples 0 to 1 and 5 to 7 are cleared.
    const int32_t start = writePos - count;
    if (start >= 0) {
        std::fill(line + start, line + writePos, 0.0f);
    } else {
        std::fill(line, line + writePos, 0.0f);
        std::fill(line + lineLength + start, line + lineLength, 0.0f);
    }
}

void SetSampleAllocationBudgetForTesting(long long bytes) { allocationBudget.store(bytes); }
