/*
 * Trims and lower-cases text for tolerant comparisons, returning new strings and leaving the
 * argument unchanged.
 */
#include "tools/hostkit/Text.h"

#include <cctype>

namespace hostkit {

std::string TrimSpaces(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    // Empty or all-blank text has no character to keep; the substr arithmetic below needs a real
    // position.
    if (first == std::string::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string LowerCase(const std::string& text) {
    std::string lower;
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF.
    for (char c : text)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

}   // namespace hostkit
