// FuzzInput: reads typed values from the fuzzer's byte string. Past the end
// every read answers 0, so any input, however short, is a complete program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : bytes(data), left(data ? size : 0) {}

    bool Empty() const { return left == 0; }

    uint8_t Byte() {
        if (left == 0)
            return 0;
        --left;
        return *bytes++;
    }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }
    // Raw bits: NaNs, infinities, subnormals and -0 all come through.
    float RawFloat() {
        const uint32_t bits = Word();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    bool Bit() { return (Byte() & 1) != 0; }
    template <class T, size_t N>
    const T& Pick(const T (&table)[N]) {
        return table[Byte() % N];
    }

private:
    const uint8_t* bytes;
    size_t left;
};
