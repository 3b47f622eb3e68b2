// FormatValueText: the eight-character number text of the parameter sets
// ("0.500000", "-6.00000", "1234567."). Digits are truncated, never rounded.
#pragma once

#include <cstdint>

// Writes the text and its terminating zero into buffer, at most `size` bytes in
// all (a longer text is cut, still terminated); nothing for size <= 0, a null
// buffer, a value that is not finite, or a magnitude above 99999999 (positive)
// or 9999999 (negative): the buffer then keeps its contents.
//
// Integers too wide for a point inside the eight characters (10000000 and up,
// or -1000000 and below) are written as all their digits without the point,
// e.g. "12345678" and "-1234567", instead of losing their leading digits.
void FormatValueText(float value, char* buffer, int32_t size);
