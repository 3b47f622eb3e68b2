// ParameterList: what a parameter set says about its parameters, read
// through its OpcodesInterface, and the host's reading of "ID=VALUE" in the
// parameter's display units (the editor's: "%" shows the value times 100,
// "Hz"/"kHz" show it as a share of the sample rate).
#pragma once

#include "CommonCorvandelworks.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace hostkit {

struct ParameterDescription {
    int32_t index = 0;
    std::string shortId;
    std::string name;
    int32_t kind = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::string unit;
    int32_t flags = 0;
    bool user = false;
    float value = 0.0f;      // the set's value when it was described
    std::string valueText;   // as the editor would show it, with its unit
    // A choice's words and the stored value each selects (AddChoiceWords).
    std::vector<std::pair<std::string, float>> words;
};

// Reads every parameter of the set (its values are read, so its changed
// marks are cleared). `sampleRate` serves the "Hz"/"kHz" units.
std::vector<ParameterDescription> DescribeParameters(OpcodesInterface* set, int32_t sampleRate);

// Finds by short id, then by name (exact, then ignoring surrounding spaces,
// then ignoring case). A key that is one parameter's id and, ignoring case,
// another's name is refused with both meanings; "id:KEY" and "name:KEY" say
// which is meant. Throws UsageError for an unknown or ambiguous key.
const ParameterDescription& FindParameter(const std::vector<ParameterDescription>& parameters,
                                          const std::string& key, const std::string& effect);

// The stored value for a text in display units ("50%", "50", "-6dB", "on").
// Throws UsageError when the text is not a number in the parameter's unit,
// lies outside the described range, is not one of on/off, yes/no, 1/0 for a
// switch, or is a bare number above 0 and at most 1 for a "%" parameter
// (written "0.5%" it is taken as 0.5 %). A choice also takes its words.
float ParseParameterValue(const ParameterDescription& parameter, const std::string& text,
                          int32_t sampleRate);

// Display value of a stored value ("50.00" for 0.5 with unit "%").
double ToDisplay(const ParameterDescription& parameter, double value, int32_t sampleRate);

// A parameter that is 0 or 1 and nothing between (range 0 to 1, step 1).
bool IsSwitch(const ParameterDescription& parameter);
// The kind in words: "number" (kinds 1 and 2, text formatted by the host),
// and for kind 5, whose text the module writes, "switch", "choice" (a few
// steps) or "number".
std::string KindName(const ParameterDescription& parameter);

}   // namespace hostkit
