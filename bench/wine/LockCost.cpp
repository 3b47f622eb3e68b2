// What one uncontended lock and unlock costs, in time-stamp-counter ticks
// (median-ish: the 4th fastest of 31 runs of 100000 pairs), natively and
// under Wine, with an idle second thread (THREAD=1) or without. A native
// process with one thread takes glibc's single-thread path, which skips the
// locked instructions; a host always has more threads, and so has every Wine
// process. Built and run by hand:
//
//   g++ -O2 -pthread bench/wine/LockCost.cpp -o /tmp/lockcost
//   i686-w64-mingw32-g++-posix -O2 -msse2 -static bench/wine/LockCost.cpp -o /tmp/lockcost.exe
//   taskset -c N /tmp/lockcost; THREAD=1 taskset -c N /tmp/lockcost
//   taskset -c N scripts/wine-run.sh /tmp/lockcost.exe
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

unsigned long long Ticks() {
    unsigned low, high;
    __asm__ volatile("lfence; rdtsc; lfence" : "=a"(low), "=d"(high));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

template <class Pair>
double TicksPerPair(Pair pair) {
    constexpr int kPairs = 100000;
    std::vector<double> runs;
    for (int r = 0; r < 31; ++r) {
        const unsigned long long start = Ticks();
        for (int i = 0; i < kPairs; ++i)
            pair();
        runs.push_back(static_cast<double>(Ticks() - start) / kPairs);
    }
    std::sort(runs.begin(), runs.end());
    return runs[3];
}

std::recursive_mutex recursive;
std::mutex plain;
volatile long word;

}   // namespace

int main() {
    std::atomic<bool> stop{false};
    std::thread idle;
    if (std::getenv("THREAD") != nullptr)
        idle = std::thread([&] {
            while (!stop)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    std::printf("std::recursive_mutex  %.1f ticks\n", TicksPerPair([] {
                    recursive.lock();
                    recursive.unlock();
                }));
    std::printf("std::mutex            %.1f ticks\n", TicksPerPair([] {
                    plain.lock();
                    plain.unlock();
                }));
#ifdef _WIN32
    static CRITICAL_SECTION section;
    InitializeCriticalSection(&section);
    std::printf("CRITICAL_SECTION      %.1f ticks\n", TicksPerPair([] {
                    EnterCriticalSection(&section);
                    LeaveCriticalSection(&section);
                }));
#endif
    std::printf("two locked additions  %.1f ticks\n", TicksPerPair([] {
                    __sync_fetch_and_add(&word, 1);
                    __sync_fetch_and_sub(&word, 1);
                }));
    stop = true;
    if (idle.joinable())
        idle.join();
}
