/*
 * Turns a float into decimal text of at most eight characters, built in local arrays and copied
 * out once finished. Whole digits come out last first, as the value is scaled down by ten. The
 * sign and the point count against the same eight characters, and fraction digits fill what is
 * left.
 */
#include "framework/FormatValueText.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kTextCharacters = 8;
constexpr double kPositiveLimit = 99999999.0;
constexpr double kNegativeLimit = 9999999.0;

char Digit(double x) {
    return static_cast<char>('0' + static_cast<int>(std::trunc(std::fmod(x, 10.0))));
}

}   // namespace

void FormatValueText(float value, char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0 || !std::isfinite(value))
        return;
    const bool negative = value < 0.0f;
    const double a = std::fabs(static_cast<double>(value));
    if (a > (negative ? kNegativeLimit : kPositiveLimit))
        return;

    // Integer digits, built from the last one towards the front.
    char integer[kTextCharacters + 1];
    int32_t front = kTextCharacters;
    const double k = std::floor(a);
    integer[--front] = Digit(k);
    int32_t count = negative ? 3 : 2;   // that digit and the point, and the sign
    double q = k * 0.1;
    // 1234567 leaves this loop with count 8 and q below 1, so it keeps its point. 12345678 leaves
    // it with q about 1.2, and that eighth digit takes the point's place.
    while (q >= 1.0 && count < kTextCharacters) {
        integer[--front] = Digit(q);
        q *= 0.1;
        ++count;
    }
    // Digits the budget has no room for: keep them and drop the point instead.
    const bool wide = q >= 1.0;
    if (wide)
        integer[--front] = Digit(q);

    char text[kTextCharacters + 2];
    int32_t length = 0;
    if (negative)
        text[length++] = '-';
    for (int32_t i = front; i < kTextCharacters; ++i)
        text[length++] = integer[i];
    if (!wide)
        text[length++] = '.';

    if (!wide && count < kTextCharacters) {
        // For -6 the count is 3, so m is 5 and five zeros follow the point.
        const int32_t m = kTextCharacters - count;
        double f = std::fmod(a, 1.0) * std::pow(10.0, m);
        for (int32_t i = m - 1; i >= 0; --i) {
            text[length + i] = f > 0.0 ? Digit(f) : '0';
            f *= 0.1;
        }
        length += m;
    }
    text[length] = '\0';

    const int32_t copied = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, static_cast<size_t>(copied));
    buffer[copied] = '\0';
}
