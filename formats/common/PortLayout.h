// PortLayout: the ports of one plug-in, read from the module's parameter set
// through the public interface. Audio inputs come first, then the audio
// outputs, then one control port per offered parameter, in the set's order.
// Control values are in display units: "%" parameters are stored as 0..1 and
// shown as 0..100, every other unit as stored.
#pragma once

#include "CommonCorvandelworks.h"
#include "common/PlugInCatalog.h"
#include "tools/hostkit/Text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace formats {

enum class PortUnit { None, Milliseconds, Percent, Decibels, Hertz };

struct Choice {
    std::string label;   // the module's value text, trimmed
    float stored = 0.0f;
};

struct ControlPort {
    int32_t parameter = 0;   // index in the module's set
    std::string shortId;     // the module's short id, as it spells it
    std::string symbol;      // lower-case short id
    std::string name;        // the parameter's name, trimmed
    PortUnit unit = PortUnit::None;
    double scale = 1.0;     // display = stored * scale
    float minimum = 0.0f;   // display units
    float maximum = 0.0f;
    float defaultValue = 0.0f;
    float storedDefault = 0.0f;
    bool toggled = false;
    std::vector<Choice> choices;   // non-empty: an enumeration, the port takes 0..n-1

    // The value the engine is given for a port value, held to minimum..maximum
    // (an enumeration to its entries, a toggle to 0 or 1); false for a value
    // that is not a finite number (nothing is applied).
    bool ToStored(float portValue, float* stored) const;
};

struct AudioPort {
    std::string symbol;
    std::string name;
};

struct PortLayout {
    std::vector<AudioPort> inputs;
    std::vector<AudioPort> outputs;
    std::vector<ControlPort> controls;
    std::vector<std::string> omitted;   // symbols of the user parameters the form leaves out
    int32_t fixedParameter = -1;        // the row's fixed setting, or -1
    float fixedStored = 0.0f;
    EngineFactory engineFactory = nullptr;
    ParameterFactory parameterFactory = nullptr;

    int32_t PortCount() const {
        return static_cast<int32_t>(inputs.size() + outputs.size() + controls.size());
    }
    int32_t FirstControl() const { return static_cast<int32_t>(inputs.size() + outputs.size()); }
};

// Reads the layout of a row from the module; false with *error set when the
// module lacks the effect or a parameter the row names. Not for the audio thread.
bool DescribePlugIn(const PlugInRow& row, VcGetCreatorOfPlugInFn getCreator, PortLayout* layout,
                    std::string* error);

using hostkit::TrimSpaces;

// The unit as a port name shows it ("ms", "%", "dB", "Hz"), or null.
const char* UnitText(PortUnit unit);
// The name with its unit, "Delay 1 (ms)", for formats without a unit field.
std::string NameWithUnit(const ControlPort& port);

}   // namespace formats
