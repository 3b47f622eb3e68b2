#include "HeapCount.h"

#include <atomic>

namespace heap_count {

// Platform half: the identity of the counting thread.
void MarkThisThread();
bool IsMarkedThread();

namespace {

// Everything but `active` is touched by the counting thread alone, after it
// has seen `active` and its own mark; no thread-local storage, which could
// itself allocate on a thread's first use.
std::atomic<bool> active{false};
bool paused = false;
Counts counts;
long long refuseAfter = -1;
bool refused = false;
constexpr int kLockSlots = 16;
const void* locksSeen[kLockSlots] = {};

}   // namespace

namespace detail {

bool OnCountingThread() {
    return active.load(std::memory_order_acquire) && IsMarkedThread() && !paused;
}

bool CountHeap() {
    if (!OnCountingThread())
        return false;
    ++counts.heapCalls;
    if (refuseAfter < 0 || refuseAfter-- > 0)
        return false;
    refused = true;
    refuseAfter = -1;
    return true;
}

void CountFree(const void* block) {
    if (block != nullptr && OnCountingThread())
        ++counts.heapCalls;
}

void CountLock(const void* lock) {
    if (!OnCountingThread())
        return;
    ++counts.lockCalls;
    for (int i = 0; i < counts.distinctLocks && i < kLockSlots; ++i)
        if (locksSeen[i] == lock)
            return;
    if (counts.distinctLocks < kLockSlots)
        locksSeen[counts.distinctLocks] = lock;
    ++counts.distinctLocks;
}

}   // namespace detail

void Begin(long long refuseAfterCount) {
    active.store(false, std::memory_order_release);
    counts = Counts{};
    refuseAfter = refuseAfterCount;
    refused = false;
    paused = false;
    MarkThisThread();
    active.store(true, std::memory_order_release);
}

Counts End() {
    active.store(false, std::memory_order_release);
    refuseAfter = -1;
    return counts;
}

bool Refused() { return refused; }

std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << c.heapCalls << " heap calls, " << c.lockCalls << " lock calls on "
              << c.distinctLocks << " locks";
}

Paused::Paused() : was(paused) { paused = true; }
Paused::~Paused() { paused = was; }

}   // namespace heap_count
