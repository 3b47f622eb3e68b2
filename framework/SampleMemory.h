// Sample memory of the effect engines (delay lines, tables, tail buffers):
// zeroed float arrays obtained without throwing, so that a prepare answers a
// status instead of letting an exception reach the host.
#pragma once

#include "CommonCorvandelworks.h"

#include <cstddef>
#include <memory>

// Sample memory starts on a cache line: a vector loop's lane groups at the
// start of a line or at a write position a block apart then never straddle
// two cache lines, wherever the heap put the memory.
constexpr std::size_t kSampleAlignment = 64;

struct SampleFree {
    void operator()(float* samples) const noexcept;
};
using SampleBuffer = std::unique_ptr<float[], SampleFree>;

// What a prepare answers when its sample memory cannot be had: the status the
// framework gives a prepare that fails by an exception, such as a failed allocation.
constexpr int32_t kStatusNoSampleMemory = VC_STATUS_PREPARE_EXCEPTION;

// count zeroed samples, kSampleAlignment-aligned; null when the memory cannot be had or count is 0.
SampleBuffer AllocateSamples(std::size_t count);

// Zeroes the `count` samples written last before `writePos` in a ring line of
// `lineLength` samples (all of it when count reaches lineLength).
void ZeroBehind(float* line, int32_t lineLength, int32_t writePos, int32_t count);

// Tests lower this to reach the allocation failure paths; -1 (the default) means no limit.
void SetSampleAllocationBudgetForTesting(long long bytes);
