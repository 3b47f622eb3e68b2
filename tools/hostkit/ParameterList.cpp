/*
 * Turns a parameter set's raw callbacks into plain descriptions and turns a user's key and text
 * back into a stored value. DescribeParameters takes a snapshot of the set; FindParameter picks
 * one entry of that list, and ParseParameterValue checks a text against that entry's unit and
 * range. Nothing here writes to the set: the caller gets a float back. Stored values are
 * multiplied by the unit's scale for display and divided by it on input, so describing and parsing
 * need the same sample rate. Bad user input ends in a UsageError.
 */
#include "tools/hostkit/ParameterList.h"

#include "tools/hostkit/HostError.h"
#include "tools/hostkit/Text.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hostkit {

namespace {

constexpr int32_t kTextSize = 40;   // the interface's row text size

double DisplayScale(const std::string& unit, int32_t sampleRate) {
    return VcDisplayScale(unit.c_str(), sampleRate);
}

// Six significant digits with trailing zeros dropped, so a float such as 0.1f, widened to
// 0.10000000149, still reads "0.1" in a message.
std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

}   // namespace

double ToDisplay(const ParameterDescription& parameter, double value, int32_t sampleRate) {
    return value * DisplayScale(parameter.unit, sampleRate);
}

// A null set gives an empty list. The count is read once and at most 1024 rows are taken, which
// bounds the loop whatever the set reports. Each callback is tested before use, so a set that
// lacks some still yields rows with default fields. The words stay empty here.
std::vector<ParameterDescription> DescribeParameters(OpcodesInterface* set, int32_t sampleRate) {
    std::vector<ParameterDescription> list;
    if (set == nullptr)
        return list;
    const int32_t count = set->parameterCount;
    for (int32_t i = 0; i < count && i < 1024; ++i) {
        ParameterDescription p;
        p.index = i;
        const char* id = set->shortId ? set->shortId(set, i) : nullptr;
        const char* name = set->paramName ? set->paramName(set, i) : nullptr;
        p.shortId = id ? id : "";
        p.name = name ? name : "";
        // Zeroed first, so without an info callback the kind, range, step and flags are 0 and the
        // unit pointer is null, which becomes an empty string below.
        ParamInfo info{};
        if (set->info)
            set->info(set, i, &info);
        p.kind = info.kind;
        p.minimum = info.minimum;
        p.maximum = info.maximum;
        p.step = info.step;
        p.unit = info.unit ? info.unit : "";
        p.flags = info.flags;
        p.user = set->isUserParameter && set->isUserParameter(set, i) != 0;
        p.value = set->getValue ? set->getValue(set, i) : 0.0f;

        // One byte more than the size passed to valueText: if the callback fills all 40 bytes
        // without a terminator, the zero written at index 40 still ends the string.
        char text[kTextSize + 1] = {};
        if (p.kind == VC_PARAM_TEXT && set->valueText) {
            set->valueText(set, i, text, kTextSize);
            text[kTextSize] = '\0';
        } else if (p.kind == VC_PARAM_NUMBER_1) {
            // The cast drops any fraction (2.9 shows as "2") and no unit scale is applied, unlike
            // the two-decimal form below.
            std::snprintf(text, sizeof text, "%d", static_cast<int>(p.value));
        } else {
            std::snprintf(text, sizeof text, "%.2f", ToDisplay(p, p.value, sampleRate));
        }
        p.valueText = text;
        list.push_back(p);
    }
    return list;
}

namespace {

std::string Meaning(const ParameterDescription& p) {
    return "\"" + TrimSpaces(p.name) + "\" (id " + p.shortId + ")";
}

// A key that one parameter has as its id and another as its name.
void RefuseCrossing(const std::vector<ParameterDescription>& parameters, const std::string& key,
                    const std::string& effect) {
    // Both comparisons ignore case and run before the exact tiers. With one parameter whose id is
    // "width" and another named "Width", the key "width" is refused even though it matches the id
    // exactly; otherwise the id would win silently.
    const std::string lower = LowerCase(TrimSpaces(key));
    const ParameterDescription* byId = nullptr;
    const ParameterDescription* byName = nullptr;
    for (const ParameterDescription& p : parameters) {
        if (LowerCase(p.shortId) == lower && byId == nullptr)
            byId = &p;
        if (LowerCase(TrimSpaces(p.name)) == lower && byName == nullptr)
            byName = &p;
    }
    // One parameter whose id and name are the same word is no conflict, since both readings lead
    // to the same entry.
    if (byId == nullptr || byName == nullptr || byId == byName)
        return;
    throw UsageError("parameter '" + key + "' of " + effect + " is ambiguous: it is the id of " +
                     Meaning(*byId) + " and the name of " + Meaning(*byName) +
                     "; write id:" + byId->shortId + " for " + TrimSpaces(byId->name) +
                     " or name:" + TrimSpaces(byName->name) + " for " + TrimSpaces(byName->name));
}

}   // namespace

// The result refers into the caller's vector, so that vector must outlive it and not be changed
// meanwhile; never pass a temporary list and keep the reference. The prefixes are matched in lower
// case only, and a prefixed key skips the crossing check because it already says which kind is
// meant.
const ParameterDescription& FindParameter(const std::vector<ParameterDescription>& parameters,
                                          const std::string& rawKey, const std::string& effect) {
    // "id:" and "name:" keep only the tiers of that kind.
    bool ids = true;
    bool names = true;
    std::string key = rawKey;
    if (key.compare(0, 3, "id:") == 0) {
        key = key.substr(3);
        names = false;
    } else if (key.compare(0, 5, "name:") == 0) {
        key = key.substr(5);
        ids = false;
    } else {
        RefuseCrossing(parameters, key, effect);
    }
    using Match = bool (*)(const ParameterDescription&, const std::string&);
    const Match tiers[] = {
        [](const ParameterDescription& p, const std::string& k) { return p.shortId == k; },
        [](const ParameterDescription& p, const std::string& k) { return p.name == k; },
        [](const ParameterDescription& p, const std::string& k) {
            return TrimSpaces(p.name) == TrimSpaces(k);
        },
        [](const ParameterDescription& p, const std::string& k) {
            return LowerCase(p.shortId) == LowerCase(TrimSpaces(k));
        },
        [](const ParameterDescription& p, const std::string& k) {
            return LowerCase(TrimSpaces(p.name)) == LowerCase(TrimSpaces(k));
        },
    };
    // Runs parallel to tiers: entry n tells whether tier n compares ids. A tier added or moved
    // there must be added or moved here too.
    const bool isIdTier[] = {true, false, false, true, false};
    // Strictest tier first, and a looser one is tried only when the stricter found nothing. Two
    // matches within one tier are an error: for names "Mix" and "mix", the key "Mix" hits the
    // exact tier once and returns, while "MIX" reaches the last tier and matches both.
    for (size_t tier = 0; tier < sizeof isIdTier / sizeof isIdTier[0]; ++tier) {
        if (isIdTier[tier] ? !ids : !names)
            continue;
        const Match match = tiers[tier];
        const ParameterDescription* found = nullptr;
        std::string candidates;
        for (const ParameterDescription& p : parameters) {
            if (!match(p, key))
                continue;
            candidates += (candidates.empty() ? "" : ", ") + p.shortId;
            if (found != nullptr) {
                throw UsageError("parameter '" + key + "' of " + effect + " is ambiguous (" +
                                 candidates + "...): use its short id");
            }
            found = &p;
        }
        if (found != nullptr)
            return *found;
    }
    std::string list;
    for (const ParameterDescription& p : parameters)
        list += (list.empty() ? "" : ", ") + p.shortId;
    throw UsageError("unknown parameter '" + rawKey + "' for " + effect + " (its ids: " + list +
                     ")");
}

// Exact float comparison is sound because 0 and 1 have exact float forms. The kind is not looked
// at, so ParseParameterValue treats a number kind with this range and step as a switch, while
// KindName still calls it a number.
bool IsSwitch(const ParameterDescription& p) {
    return p.minimum == 0.0f && p.maximum == 1.0f && p.step == 1.0f;
}

std::string KindName(const ParameterDescription& p) {
    if (p.kind == VC_PARAM_NUMBER || p.kind == VC_PARAM_NUMBER_1)
        return "number";
    if (p.kind != VC_PARAM_TEXT)
        return "unknown";
    if (IsSwitch(p))
        return "switch";
    // A few steps across the range, each with its own text (the AutoPanner's waveform).
    const double steps = p.step > 0.0f ? (p.maximum - p.minimum) / p.step : 0.0;
    return steps >= 1.0 && steps <= 8.0 ? "choice" : "number";
}

float ParseParameterValue(const ParameterDescription& p, const std::string& text,
                          int32_t sampleRate) {
    const std::string label = "parameter " + p.shortId + " (" + TrimSpaces(p.name) + ")";
    const std::string unit = TrimSpaces(p.unit);
    const std::string trimmed = TrimSpaces(text);
    const std::string lower = LowerCase(trimmed);

    // Words are tried before anything else and compared with the lowered text, so a word can only
    // match if it is stored in lower case.
    for (const auto& word : p.words)
        if (lower == word.first)
            return word.second;   // a listed choice, even beyond the described range
    double stored = 0.0;
    if (IsSwitch(p)) {
        if (lower == "on" || lower == "yes" || lower == "1")
            stored = 1.0;
        else if (lower == "off" || lower == "no" || lower == "0")
            stored = 0.0;
        else
            throw UsageError(label + " is a switch: it takes on/off, yes/no or 1/0, not '" + text +
                             "'");
    } else {
        const char* begin = trimmed.c_str();
        char* end = nullptr;
        // strtod stops at the first character that is not part of the number and leaves end there:
        // "-6 dB" gives -6 with " dB" left over. If end has not moved, there was no number, which
        // also covers empty text.
        const double number = std::strtod(begin, &end);
        if (end == begin && !p.words.empty()) {
            std::string words;
            for (const auto& word : p.words)
                words += (words.empty() ? "" : ", ") + word.first;
            throw UsageError(label + " takes " + words + " or a number, not '" + text + "'");
        }
        if (end == begin)
            throw UsageError(label + ": '" + text + "' is not a number");
        // strtod also reads "inf" and "nan" and returns infinity on overflow, so a parsed number
        // is not yet a usable one.
        if (!std::isfinite(number))
            throw UsageError(label + ": '" + text + "' is not a finite number");
        const std::string suffix = TrimSpaces(end);
        // Units are compared, not converted: "kHz" typed for a parameter in "Hz" is refused. A
        // parameter without a unit accepts no suffix.
        if (!suffix.empty() && LowerCase(suffix) != LowerCase(unit))
            throw UsageError(label + ": unit '" + suffix +
                             "' does not match the parameter's unit '" + unit + "'");
        const double scale = DisplayScale(p.unit, sampleRate);
        // "0.5" for a "%" parameter is 0.5 %, which is seldom what a user who
        // read a stored value of 0.5 meant; an explicit "0.5%" is taken as it is.
        const double defaultDisplay = ToDisplay(p, p.value, sampleRate);
        // With the usual scale of 100, a bare 0.5 is refused and the message offers 50 or 0.5%. A
        // bare 0 passes, and 1.5 passes as 1.5 %, stored as 0.015.
        if (unit == "%" && suffix.empty() && number > 0.0 && number <= 1.0)
            throw UsageError(label + ": a bare " + trimmed + " is " + trimmed + " % (default " +
                             Number(defaultDisplay) + " %): did you mean " +
                             Number(number * scale) + " %? Write " + Number(number * scale) +
                             " for " + Number(number * scale) + " %, or " + trimmed + "% for " +
                             trimmed + " %");
        stored = number / scale;
    }
    // Compared in float: the described ends are floats, and so is the value.
    const float value = static_cast<float>(stored);
    // Written as a negated "inside" test so that a NaN, which fails every comparison, is refused
    // too. The float matters at the ends: a minimum of 0.1f is slightly above the double 0.1, so
    // 10 % would fail if compared in double.
    if (!(value >= p.minimum && value <= p.maximum)) {
        const double scale = DisplayScale(p.unit, sampleRate);
        throw UsageError(label + " takes " + Number(p.minimum * scale) + " to " +
                         Number(p.maximum * scale) + (unit.empty() ? "" : " " + unit) + ", not " +
                         trimmed);
    }
    return value;
}

}   // namespace hostkit
