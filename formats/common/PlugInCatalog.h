// PlugInCatalog: the plug-ins the LV2 bundle and the LADSPA library offer,
// one row per effect and channel layout. A row names the module's effect, the
// channel counts it is prepared with and which parameters become control
// ports; ranges, defaults, units and texts come from the module's own
// parameter tables at run time (PortLayout), never from here.
#pragma once

#include <cstdint>

namespace formats {

// Stored values that select each entry of an enumerated parameter. The
// module's range may stop short of one (the AutoPanner's Waveform is
// described as 0..0.5, the triangle needs 0.66 or more), so the values are
// listed here and their texts read back from the module.
struct EnumerationRow {
    const char* shortId;
    int32_t count;
    float stored[4];
};

// A value applied once at instantiation and not offered as a port.
struct FixedSetting {
    const char* shortId;
    float stored;
};

struct PresetValue {
    const char* symbol;   // control port symbol
    float value;          // display units, as the port takes it
};

// A preset sets the ports a form has and leaves out the values of parameters
// the form does not offer (the mono Echo's second line).
struct PresetRow {
    const char* slug;   // URI fragment
    const char* label;
    int32_t minInputs;        // forms with fewer input channels do not get it (0: every form)
    PresetValue values[10];   // ends at the first null symbol
};

struct PlugInRow {
    const char* slug;       // URI tail, .ttl name and LADSPA label
    const char* name;       // shown by hosts
    const char* effect;     // the module's effect name
    const char* lv2Class;   // lv2:*Plugin class
    int32_t inChannels;
    int32_t outChannels;
    uint32_t ladspaId;          // chosen once, never changed
    const char* const* ports;   // short ids offered as ports; null: every user parameter
    FixedSetting fixed;         // shortId null: none
};

constexpr const char* kUriBase = "http://corvandelworks.invalid/lv2/";
constexpr const char* kMaker = "Corvandelworks";

const PlugInRow* PlugInRows();
int32_t PlugInCount();

// Enumeration of an effect's parameter, or null when it is a plain number.
const EnumerationRow* EnumerationOf(const char* effect, const char* shortId);

// True when the effect's process writes its outputs without reading them, so
// separate outputs can be handed over as they are; Echo, Reverb and Chorus
// mix into what the output holds and need the input there first.
bool ReplacesOutput(const char* effect);

// Factory presets of an effect; *count receives their number.
const PresetRow* PresetsOf(const char* effect, int32_t* count);

}   // namespace formats
