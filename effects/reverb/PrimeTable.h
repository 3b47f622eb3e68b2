// PrimeTable: every prime from 13 up to (not including) 8191, ascending; the
// Reverb's delay lengths are entries of it. One table serves the whole module.
#pragma once

#include <cstdint>

class PrimeTable {
public:
    static constexpr int32_t kCapacity = 1022;   // primes p with 13 <= p < 8191

    // Built on first use (the first Reverb engine), thread-safe; read-only after.
    static const PrimeTable& Shared();

    int32_t Count() const { return count; }
    const int32_t* Data() const { return primes; }
    int32_t operator[](int32_t index) const { return primes[index]; }

private:
    PrimeTable();

    int32_t primes[kCapacity] = {};
    int32_t count = 0;
};
