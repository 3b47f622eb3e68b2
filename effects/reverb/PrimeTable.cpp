#include "effects/reverb/PrimeTable.h"

namespace {

constexpr int32_t kFirstCandidate = 13;
constexpr int32_t kLimit = 8191;   // the lines hold 8192 samples

bool IsOddPrime(int32_t n) {
    for (int32_t d = 3; d * d <= n; d += 2)
        if (n % d == 0)
            return false;
    return true;
}

}   // namespace

PrimeTable::PrimeTable() {
    for (int32_t n = kFirstCandidate; n < kLimit && count < kCapacity; n += 2)
        if (IsOddPrime(n))
            primes[count++] = n;
}

const PrimeTable& PrimeTable::Shared() {
    static const PrimeTable table;   // initialised once, even with engines built on several threads
    return table;
}
