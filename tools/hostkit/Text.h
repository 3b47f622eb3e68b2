// Text: the small string rules every host of the module reads names, units
// and value texts with.
#pragma once

#include <string>

namespace hostkit {

// Without leading and trailing blanks and tabs.
std::string TrimSpaces(const std::string& text);
// ASCII letters in lower case, every other byte as it is.
std::string LowerCase(const std::string& text);

}   // namespace hostkit
