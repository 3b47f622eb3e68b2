/*
 * Turns a catalog row into a PortLayout by questioning a short-lived parameter set of the module,
 * and converts port values back to stored ones. DescribePlugIn finds the effect's factories, names
 * the audio ports and then walks the parameters: each becomes the fixed setting, a control port or
 * is left out. UnitOf supplies the scale that takes stored values to display values, and ToStored
 * later divides by that same scale, so the two have to agree. WrappedEngine uses the finished
 * layout and creates a set of its own from the factory kept in it.
 */
#include "common/PortLayout.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace formats {

namespace {

constexpr int32_t kTextSize = 64;

// The editor shows "%" values times 100; an exact "Hz" or "kHz" would be a
// fraction of the sample rate there, which no fixed port range can show.
bool UnitOf(const char* raw, PortUnit* unit, double* scale, std::string* error) {
    const std::string text = raw == nullptr ? std::string() : raw;
    *scale = 1.0;
    // The untrimmed text goes in, because "Hz" and "Hz " mean different things and trimming would
    // make them equal. With a sample rate of 0, a scale proportional to the rate comes out as 0,
    // which gives such units away.
    if (VcDisplayScale(raw, 0.0) == 0.0) {
        *error = "unit '" + text + "' is relative to the sample rate";
        return false;
    }
    const std::string trimmed = TrimSpaces(text);
    if (trimmed == "%") {
        *unit = PortUnit::Percent;
        *scale = VcDisplayScale("%", 0.0);
    } else if (trimmed == "ms" || trimmed == "millisec") {
        *unit = PortUnit::Milliseconds;
    } else if (trimmed == "dB" || trimmed == "ER/Direc") {
        *unit = PortUnit::Decibels;   // ER/Direc: early reflections over direct sound, in dB
    } else if (trimmed == "Hz") {
        *unit = PortUnit::Hertz;   // "Hz " with its space: plain hertz
    } else {
        *unit = PortUnit::None;
    }
    return true;
}

// Leaves the stored value in the set, so the caller has to put the old one back.
std::string TextAt(OpcodesInterface* set, int32_t index, float stored) {
    char text[kTextSize] = {};
    set->setValue(set, index, stored);
    set->valueText(set, index, text, kTextSize);
    text[kTextSize - 1] = '\0';
    return TrimSpaces(text);
}

AudioPort Audio(const char* direction, int32_t channel, int32_t channels) {
    static const char* const kStereoSymbols[] = {"l", "r"};
    static const char* const kStereoNames[] = {"Left", "Right"};
    const std::string dir = direction;
    const std::string title = dir == "in" ? "In" : "Out";
    if (channels == 1)
        return {dir + "_m", title};
    if (channels == 2)
        return {dir + "_" + kStereoSymbols[channel], title + " " + kStereoNames[channel]};
    // Numbered from 1: the six-channel form gets in_1 to in_6.
    const std::string number = std::to_string(channel + 1);
    return {dir + "_" + number, title + " " + number};
}

}   // namespace

const char* UnitText(PortUnit unit) {
    switch (unit) {
    case PortUnit::Milliseconds: return "ms";
    case PortUnit::Percent: return "%";
    case PortUnit::Decibels: return "dB";
    case PortUnit::Hertz: return "Hz";
    case PortUnit::None: break;
    }
    return nullptr;
}

std::string NameWithUnit(const ControlPort& port) {
    const char* unit = UnitText(port.unit);
    return unit == nullptr ? port.name : port.name + " (" + unit + ")";
}

// An enumeration goes before a toggle, and a toggle before a plain number. For a 0..100 percent
// port with scale 100, 50 gives 0.5, and 150 is held to 100 and gives 1. On false, *stored is
// untouched.
bool ControlPort::ToStored(float portValue, float* stored) const {
    if (!std::isfinite(portValue))
        return false;
    if (!choices.empty()) {
        // Halves round up: 1.4 picks entry 1 and 1.5 entry 2. The result is held to 0..last while
        // still a double, since converting a negative or too large value to size_t is undefined.
        const double rounded = std::floor(static_cast<double>(portValue) + 0.5);
        const double last = static_cast<double>(choices.size() - 1);
        *stored = choices[static_cast<size_t>(rounded < 0.0    ? 0.0
                                              : rounded > last ? last
                                                               : rounded)]
                      .stored;
    } else if (toggled) {
        *stored = portValue > 0.0f ? 1.0f : 0.0f;
    } else {
        // Held to the advertised range: a finite value far outside it can
        // drive a feedback loop past recovery. Then as the reference host
        // parses a display value: in double, then to float.
        // A scale of 1 gives the held value back exactly: no division.
        const float held = portValue < minimum   ? minimum
                           : portValue > maximum ? maximum
                                                 : portValue;
        *stored = scale == 1.0 ? held : static_cast<float>(static_cast<double>(held) / scale);
    }
    return true;
}

// On false the layout may be partly filled and is not for use.
bool DescribePlugIn(const PlugInRow& row, VcGetCreatorOfPlugInFn getCreator, PortLayout* layout,
                    std::string* error) {
    *layout = PortLayout();
    EditorFactory editor = nullptr;
    if (getCreator == nullptr ||
        getCreator(row.effect, 1, &layout->engineFactory, &editor, &layout->parameterFactory) ==
            0 ||
        layout->engineFactory == nullptr || layout->parameterFactory == nullptr) {
        *error = std::string("the module has no effect '") + row.effect + "'";
        return false;
    }
    OpcodesInterface* set = layout->parameterFactory();
    if (set == nullptr || set->getValue == nullptr || set->setValue == nullptr ||
        set->info == nullptr || set->shortId == nullptr || set->paramName == nullptr ||
        set->valueText == nullptr) {
        *error = std::string("the module gave no parameter set for '") + row.effect + "'";
        // A set that lacks another function is still released if it can be.
        if (set != nullptr && set->release != nullptr)
            set->release(set);
        return false;
    }

    for (int32_t c = 0; c < row.inChannels; ++c)
        layout->inputs.push_back(Audio("in", c, row.inChannels));
    for (int32_t c = 0; c < row.outChannels; ++c)
        layout->outputs.push_back(Audio("out", c, row.outChannels));

    // A port list decides alone, by exact spelling. Without one, the module's user parameters are
    // offered, or all parameters if it cannot tell them apart.
    auto offered = [&](const std::string& id, int32_t index) {
        if (row.ports == nullptr)
            return set->isUserParameter == nullptr || set->isUserParameter(set, index) != 0;
        for (const char* const* p = row.ports; *p != nullptr; ++p)
            if (id == *p)
                return true;
        return false;
    };

    bool ok = true;
    int32_t found = 0;
    const int32_t count = set->parameterCount;
    for (int32_t index = 0; index < count && ok; ++index) {
        const char* rawId = set->shortId(set, index);
        const std::string id = rawId == nullptr ? std::string() : rawId;
        // Tested before the port list, so a fixed parameter never becomes a port and counts
        // neither as found nor as omitted.
        if (row.fixed.shortId != nullptr && id == row.fixed.shortId) {
            layout->fixedParameter = index;
            layout->fixedStored = row.fixed.stored;
            continue;
        }
        if (!offered(id, index)) {
            if (set->isUserParameter == nullptr || set->isUserParameter(set, index) != 0)
                layout->omitted.push_back(hostkit::LowerCase(id));
            continue;
        }
        ++found;
        ParamInfo info{};
        set->info(set, index, &info);
        ControlPort port;
        port.parameter = index;
        port.shortId = id;
        port.symbol = hostkit::LowerCase(id);
        const char* rawName = set->paramName(set, index);
        port.name = TrimSpaces(rawName == nullptr ? "" : rawName);
        // Read before TextAt changes the set: the value a new set holds is the default.
        port.storedDefault = set->getValue(set, index);
        if (!UnitOf(info.unit, &port.unit, &port.scale, error)) {
            *error = std::string(row.effect) + " " + id + ": " + *error;
            ok = false;
            break;
        }
        if (const EnumerationRow* e = EnumerationOf(row.effect, rawId)) {
            port.unit = PortUnit::None;
            port.scale = 1.0;
            port.minimum = 0.0f;
            port.maximum = static_cast<float>(e->count - 1);
            for (int32_t i = 0; i < e->count; ++i) {
                port.choices.push_back({TextAt(set, index, e->stored[i]), e->stored[i]});
                // With a stored default of 0.5 the waveform port starts at 1. A default that
                // equals no listed value leaves the port at 0.
                if (e->stored[i] == port.storedDefault)
                    port.defaultValue = static_cast<float>(i);
            }
            // Each listed value must select an entry of its own.
            for (size_t i = 0; i < port.choices.size(); ++i)
                for (size_t j = 0; j < i; ++j)
                    if (port.choices[i].label == port.choices[j].label) {
                        *error = std::string(row.effect) + " " + id + ": values " +
                                 std::to_string(port.choices[j].stored) + " and " +
                                 std::to_string(port.choices[i].stored) + " both select '" +
                                 port.choices[i].label + "'";
                        ok = false;
                    }
            // TextAt left the last listed value in the set.
            set->setValue(set, index, port.storedDefault);
        } else {
            port.toggled = info.minimum == 0.0f && info.maximum == 1.0f && info.step == 1.0f;
            if (port.toggled)
                port.unit = PortUnit::None;
            // Limits and default go from stored to display units: 0..1 with scale 100 becomes
            // 0..100.
            port.minimum = static_cast<float>(info.minimum * port.scale);
            port.maximum = static_cast<float>(info.maximum * port.scale);
            port.defaultValue = static_cast<float>(port.storedDefault * port.scale);
        }
        layout->controls.push_back(std::move(port));
    }
    // Catches a listed id the module does not have: if only two of echo_mono's three ids turn up,
    // the row fails.
    if (ok && row.ports != nullptr) {
        int32_t listed = 0;
        for (const char* const* p = row.ports; *p != nullptr; ++p)
            ++listed;
        if (listed != found) {
            *error = std::string(row.slug) + ": a listed parameter is missing from " + row.effect;
            ok = false;
        }
    }
    if (ok && row.fixed.shortId != nullptr && layout->fixedParameter < 0) {
        *error = std::string(row.slug) + ": no parameter '" + row.fixed.shortId + "'";
        ok = false;
    }
    // Errors in the loop come through here as well, so the set is released once on each path. The
    // layout keeps its own copies of the texts.
    if (set->release != nullptr)
        set->release(set);
    return ok;
}

}   // namespace formats
