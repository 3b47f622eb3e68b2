/*
 * Sorts arguments in one pass into positional words, options with values and flags, and throws
 * UsageError for what fits none of them. The getters then read the stored text; numbers are
 * converted and range-checked only when Int or Real asks for them, so a bad number goes unnoticed
 * until then.
 */
#include "tools/host/commands/CommandLine.h"

#include "tools/host/engine/HostKit.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

CommandLine::CommandLine(const std::vector<std::string>& args,
                         const std::set<std::string>& valueOptions,
                         const std::set<std::string>& flagOptions) {
    bool onlyPositional = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The length test also lets an empty argument through as positional and keeps the index
        // below within bounds.
        if (onlyPositional || arg.size() < 2 || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyPositional = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool inlineValue = false;
        // The first '=' splits, so "--set=mix=0.5" gives the name --set and the value "mix=0.5".
        const size_t equals = arg.find('=');
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            inlineValue = true;
        }
        if (valueOptions.count(name)) {
            if (!inlineValue) {
                if (i + 1 >= args.size())
                    throw UsageError("option " + name + " needs a value");
                // Taken whatever it looks like, so a value may start with a dash, as in "--set
                // -6".
                value = args[++i];
            }
            values.emplace(name, value);
        } else if (flagOptions.count(name) && !inlineValue) {
            flags.insert(name);
        } else if (std::strtod(arg.c_str(), nullptr) != 0.0 || arg == "-0") {
            positional.push_back(arg);   // a negative number
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
}

// Walks all entries of the name and keeps the last, so a repeated option overrides the earlier
// ones.
std::string CommandLine::Value(const std::string& name, const std::string& fallback) const {
    auto range = values.equal_range(name);
    std::string value = fallback;
    for (auto it = range.first; it != range.second; ++it)
        value = it->second;
    return value;
}

std::vector<std::string> CommandLine::All(const std::string& name) const {
    std::vector<std::string> all;
    auto range = values.equal_range(name);
    for (auto it = range.first; it != range.second; ++it)
        all.push_back(it->second);
    return all;
}

// The fallback is returned as it is, without a check against the range.
int32_t CommandLine::Int(const std::string& name, int32_t fallback, int32_t minimum,
                         int32_t maximum) const {
    if (!Has(name))
        return fallback;
    const std::string text = Value(name);
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    // Text such as "12x" stops the conversion early and is refused. A number too large for long
    // long is clamped by strtoll and still lies outside any int32_t range.
    if (text.empty() || *end != '\0' || v < minimum || v > maximum)
        throw UsageError(name + " takes a whole number from " + std::to_string(minimum) + " to " +
                         std::to_string(maximum) + ", not '" + text + "'");
    return static_cast<int32_t>(v);
}

double CommandLine::Real(const std::string& name, double fallback, double minimum,
                         double maximum) const {
    if (!Has(name))
        return fallback;
    const std::string text = Value(name);
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    // The finite test is needed because NaN compares false with both bounds and would pass them.
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < minimum || v > maximum) {
        char range[96];
        // %g keeps the bounds short: 0.5 prints as 0.5, where std::to_string would give 0.500000.
        std::snprintf(range, sizeof range, "%g to %g", minimum, maximum);
        throw UsageError(name + " takes a number from " + range + ", not '" + text + "'");
    }
    return v;
}
