// CommandLine: the options of one fxhost command, split into positional
// arguments, options with values ("--block 256" or "--block=256") and flags.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

class CommandLine {
public:
    // Throws UsageError for an unknown option or a missing value.
    CommandLine(const std::vector<std::string>& args, const std::set<std::string>& valueOptions,
                const std::set<std::string>& flagOptions);

    const std::vector<std::string>& Positional() const { return positional; }
    bool Flag(const std::string& name) const { return flags.count(name) != 0; }
    bool Has(const std::string& name) const { return values.count(name) != 0; }
    // The last value given for the option, or `fallback`.
    std::string Value(const std::string& name, const std::string& fallback = "") const;
    std::vector<std::string> All(const std::string& name) const;

    // Parsed values; UsageError naming the option when not a number in range.
    int32_t Int(const std::string& name, int32_t fallback, int32_t minimum, int32_t maximum) const;
    double Real(const std::string& name, double fallback, double minimum, double maximum) const;

private:
    std::vector<std::string> positional;
    std::multimap<std::string, std::string> values;
    std::set<std::string> flags;
};
