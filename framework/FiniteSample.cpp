#include "framework/FiniteSample.h"

#include <cstring>

// x - x is 0 for every finite x and NaN for an infinity or a NaN, and a sum
// that takes a NaN stays NaN: two vectors of sums, no branch per sample.
bool AllFinite(const float* p, size_t n) {
    typedef float Four __attribute__((vector_size(4 * sizeof(float))));
    Four sum0 = {}, sum1 = {};
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        Four a, b;
        std::memcpy(&a, p + i, sizeof a);
        std::memcpy(&b, p + i + 4, sizeof b);
        sum0 += a - a;
        sum1 += b - b;
    }
    float rest = 0.0f;
    for (; i < n; ++i)
        rest += p[i] - p[i];
    const Four sum = sum0 + sum1;
    const float total = sum[0] + sum[1] + sum[2] + sum[3] + rest;
    return total == total;
}

bool FiniteBehind(const float* line, int32_t lineLength, int32_t writePos, int32_t count) {
    if (line == nullptr || lineLength <= 0 || count <= 0)
        return true;
    if (count >= lineLength)
        return AllFinite(line, static_cast<size_t>(lineLength));
    const int32_t start = writePos - count;
    if (start >= 0)
        return AllFinite(line + start, static_cast<size_t>(count));
    return AllFinite(line, static_cast<size_t>(writePos)) &&
           AllFinite(line + lineLength + start, static_cast<size_t>(-start));
}
