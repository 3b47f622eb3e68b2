#include "framework/SampleMemory.h"

#include <atomic>
#include <cstdint>
#include <new>

namespace {

std::atomic<long long> allocationBudget{-1};

}  // namespace

SampleBuffer AllocateSamples(std::size_t count) {
    if (count == 0 || count > PTRDIFF_MAX / sizeof(float))
        return nullptr;
    const long long budget = allocationBudget.load();
    if (budget >= 0) {
        const long long bytes = static_cast<long long>(count * sizeof(float));
        if (bytes > budget)
            return nullptr;
        allocationBudget.store(budget - bytes);
    }
    return SampleBuffer(new (std::nothrow) float[count]());
}

void SetSampleAllocationBudgetForTesting(long long bytes) { allocationBudget.store(bytes); }
