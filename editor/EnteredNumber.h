// EnteredNumber: how the value-entry dialog reads a typed number, without a
// window, so the Win32 dialog and the LV2 editor's entry read text alike.
#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <system_error>

constexpr int32_t kEnteredTextLimit = 259;   // characters the entry accepts

// Parses the number at the start of `text` (at most `length` characters): leading
// blanks and a sign allowed, the first comma read as the decimal point, anything
// after the number ignored. False, leaving `value` alone, when no number starts
// there or the number is not a finite float.
inline bool ParseEnteredNumber(const char* text, size_t length, float* value) {
    if (text == nullptr || value == nullptr)
        return false;
    char buffer[kEnteredTextLimit + 1];
    size_t n = 0;
    while (n < length && n < sizeof buffer - 1 && text[n] != '\0') {
        buffer[n] = text[n];
        ++n;
    }
    buffer[n] = '\0';
    if (char* comma = std::strchr(buffer, ','))
        *comma = '.';
    // Blanks and one sign as a C number conversion takes them; the digits are read
    // without the current locale, so a host's locale cannot change the decimal point.
    const char* p = buffer;
    const char* end = buffer + n;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p < end && (*p == '+' || *p == '-'))
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(p, end, parsed, std::chars_format::general);
    if (result.ec != std::errc() || result.ptr == p)
        return false;
    const float number = static_cast<float>(negative ? -parsed : parsed);
    if (!std::isfinite(number))
        return false;
    *value = number;
    return true;
}
