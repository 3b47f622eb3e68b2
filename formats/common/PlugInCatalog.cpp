/*
 * Holds the constant plug-in tables and the lookups that read them. DescribePlugIn matches a row's
 * port list against the module's parameters and asks EnumerationOf about the ones it offers;
 * WrappedEngine asks ReplacesOutput once, while it is built, to settle how buffers reach the
 * engine. Effects are found by exact, case-sensitive name, so rows, presets and lookups have to
 * spell them alike. The returned pointers lead into static tables and are not the caller's to
 * free.
 */
#include "common/PlugInCatalog.h"

#include <cstring>
#include <initializer_list>

namespace formats {

namespace {

// The null entry ends a port list; the loops in DescribePlugIn stop there. An id the module lacks,
// or one listed twice, makes DescribePlugIn fail for the row.
constexpr const char* kLevelerMono[] = {"left", nullptr};
constexpr const char* kLevelerStereo[] = {"left", "right", "lnk", nullptr};
// Mono engines read only these: the Echo its first line (Link, the second
// line, the balance and Vol Right are stereo only), the Chorus its first LFO
// (both Glimmers and the spread are stereo only).
constexpr const char* kEchoMono[] = {"dly1", "fdb1", "voll", nullptr};
// Capitals matter here: these are short ids, matched exactly, while the presets below use the
// lower-case port symbols ("Dly" here, "dly" there).
constexpr const char* kChorusMono[] = {"Dly", "frq", "wdth", "Fdb", "Fbal", "mix", "out", nullptr};
// The null shortId alone says that nothing is fixed: the 0.0f is then not read and the layout's
// fixedParameter stays at -1.
constexpr FixedSetting kNone{nullptr, 0.0f};

// The LADSPA ids are part of saved sessions: never renumber a row.
// clang-format off
constexpr PlugInRow kRows[] = {
    {"leveler_mono", "Leveler (mono)", "Leveler", "AmplifierPlugin", 1, 1, 4163401, kLevelerMono, kNone},
    {"leveler_stereo", "Leveler (stereo)", "Leveler", "AmplifierPlugin", 2, 2, 4163402, kLevelerStereo,
     kNone},
    // Mix to mono changes the engine's channel count, which a fixed port list
    // cannot follow at run time: it is its own plug-in, two in and one out.
    {"leveler_downmix", "Leveler (stereo to mono)", "Leveler", "AmplifierPlugin", 2, 1, 4163403,
     kLevelerStereo, {"mix", 1.0f}},
    {"leveler_multi_mono", "Leveler Multi (mono)", "Leveler Multi", "AmplifierPlugin", 1, 1, 4163404,
     nullptr, kNone},
    {"leveler_multi_stereo", "Leveler Multi (stereo)", "Leveler Multi", "AmplifierPlugin", 2, 2,
     4163405, nullptr, kNone},
    {"leveler_multi_6ch", "Leveler Multi (6 channels)", "Leveler Multi", "AmplifierPlugin", 6, 6,
     4163406, nullptr, kNone},
    {"reverb_mono", "Reverb (mono)", "Reverb", "ReverbPlugin", 1, 1, 4163407, nullptr, kNone},
    {"reverb_stereo", "Reverb (stereo)", "Reverb", "ReverbPlugin", 2, 2, 4163408, nullptr, kNone},
    {"autopanner_mono", "AutoPanner (mono to stereo)", "AutoPanner", "SpatialPlugin", 1, 2, 4163409,
     nullptr, kNone},
    {"autopanner_stereo", "AutoPanner (stereo)", "AutoPanner", "SpatialPlugin", 2, 2, 4163410, nullptr,
     kNone},
    {"chorus_mono", "Chorus (mono)", "Chorus", "ChorusPlugin", 1, 1, 4163411, kChorusMono, kNone},
    {"chorus_stereo", "Chorus (stereo)", "Chorus", "ChorusPlugin", 2, 2, 4163412, nullptr, kNone},
    {"echo_mono", "Echo (mono)", "Echo", "DelayPlugin", 1, 1, 4163413, kEchoMono, kNone},
    {"echo_stereo", "Echo (stereo)", "Echo", "DelayPlugin", 2, 2, 4163414, nullptr, kNone},
    {"stereoexpander_stereo", "StereoExpander (stereo width)", "StereoExpander", "SpatialPlugin", 2, 2,
     4163415, nullptr, kNone},
    {"stereoexpander_mono", "StereoExpander (mono to pseudo-stereo)", "StereoExpander",
     "SpatialPlugin", 1, 2, 4163416, nullptr, kNone},
};
// clang-format on

// WaveformOf: below 0.33 sine, below 0.66 pulse, else triangle.
constexpr EnumerationRow kWaveform{"type", 3, {0.0f, 0.5f, 1.0f, 0.0f}};

// Presets belong to an effect, not to a row, so its mono and stereo forms share them. Values are
// what the port takes: "type" 1 in an AutoPanner preset picks entry 1 of kWaveform, stored as 0.5.
struct EffectPresets {
    const char* effect;
    // Has to change together with the rows: with a count of 3 the fourth row is only zero-filled
    // and its slug is null.
    int32_t count;
    // The Chorus presets fill all ten value slots of a row and leave no null symbol, so a loop
    // over values has to stop at the array's end as well.
    PresetRow rows[4];
};

// clang-format off
const EffectPresets kPresets[] = {
    {"Leveler", 3,
     {{"unity", "Unity gain", 0, {{"left", 0.0f}}},
      {"quieter", "Quieter (-12 dB)", 0, {{"left", -12.0f}}},
      {"boost", "Boost (+6 dB)", 0, {{"left", 6.0f}}}}},
    {"Leveler Multi", 3,
     {{"unity", "Unity gain", 0, {{"gain", 0.0f}}},
      {"quieter", "Quieter (-12 dB)", 0, {{"gain", -12.0f}}},
      {"boost", "Boost (+6 dB)", 0, {{"gain", 6.0f}}}}},
    {"Reverb", 4,
     {{"small_room", "Small room", 0,
       {{"width", 20}, {"spread", 0.5f}, {"feed", 0.6f}, {"fwidth", 8}, {"fspread", 0.5f},
        {"gain", -12}, {"gaind", 0.8f}, {"ear", -14}, {"out", -16}}},
      {"large_hall", "Large hall", 0,
       {{"width", 120}, {"spread", 0.4f}, {"feed", 0.9f}, {"fwidth", 30}, {"fspread", 0.7f},
        {"gain", -18}, {"gaind", 0.9f}, {"ear", -20}, {"out", -18}}},
      {"bright_plate", "Bright plate", 0,
       {{"width", 40}, {"spread", 0.8f}, {"feed", 0.8f}, {"fwidth", 2}, {"fspread", 0.3f},
        {"gain", -24}, {"gaind", 0.6f}, {"ear", -30}, {"out", -16}}},
      {"ambience", "Ambience", 0,
       {{"width", 60}, {"spread", 0.3f}, {"feed", 0.5f}, {"fwidth", 15}, {"fspread", 0.6f},
        {"gain", -10}, {"gaind", 0.7f}, {"ear", -12}, {"out", -24}}}}},
    {"AutoPanner", 3,
     {{"slow_sweep", "Slow sweep", 0, {{"freq", 0.2f}, {"width", 60}, {"type", 0}}},
      {"tremolo_pulse", "Pulsing tremolo", 0, {{"freq", 6}, {"width", 100}, {"type", 1}}},
      {"triangle_drift", "Triangle drift", 0, {{"freq", 1}, {"width", 80}, {"type", 2}}}}},
    {"Chorus", 4,
     {{"subtle_doubler", "Subtle doubler", 0,
       {{"dly", 12}, {"frq", 0.3f}, {"wdth", 20}, {"fdb", 10}, {"fbal", 50}, {"gl1", 20},
        {"gl2", 20}, {"spr", 100}, {"mix", 40}, {"out", -3}}},
      {"lush_ensemble", "Lush ensemble", 0,
       {{"dly", 20}, {"frq", 0.8f}, {"wdth", 70}, {"fdb", 40}, {"fbal", 75}, {"gl1", 33},
        {"gl2", 50}, {"spr", 100}, {"mix", 60}, {"out", -6}}},
      {"jet_flanger", "Jet flanger", 0,
       {{"dly", 2}, {"frq", 0.15f}, {"wdth", 90}, {"fdb", 85}, {"fbal", 50}, {"gl1", 10},
        {"gl2", 10}, {"spr", 100}, {"mix", 50}, {"out", -6}}},
      {"vibrato", "Vibrato", 0,
       {{"dly", 5}, {"frq", 5}, {"wdth", 40}, {"fdb", 0}, {"fbal", 50}, {"gl1", 0}, {"gl2", 0},
        {"spr", 0}, {"mix", 100}, {"out", -3}}}}},
    {"Echo", 4,
     {{"slapback", "Slapback", 0,
       {{"dly1", 90}, {"fdb1", 10}, {"link", 0}, {"dly2", 120}, {"fdb2", 0}, {"bal", 50},
        {"voll", -6}, {"volr", -6}}},
      {"dotted_eighth", "Dotted eighth at 120 BPM", 0,
       {{"dly1", 375}, {"fdb1", 40}, {"link", 0}, {"dly2", 250}, {"fdb2", 30}, {"bal", 50},
        {"voll", -6}, {"volr", -6}}},
      {"wide_repeats", "Wide repeats", 2,
       {{"dly1", 500}, {"fdb1", 55}, {"link", 0}, {"dly2", 250}, {"fdb2", 55}, {"bal", 50},
        {"voll", -8}, {"volr", -8}}},
      {"dub_tail", "Long dub tail", 0,
       {{"dly1", 750}, {"fdb1", 75}, {"link", 0}, {"dly2", 500}, {"fdb2", 60}, {"bal", 50},
        {"voll", -10}, {"volr", -10}}}}},
    {"StereoExpander", 3,
     {{"narrow", "Narrow", 0, {{"width", 0}}},
      {"natural", "Natural", 0, {{"width", 50}}},
      {"extra_wide", "Extra wide", 0, {{"width", 100}}}}},
};
// clang-format on

}   // namespace

const PlugInRow* PlugInRows() { return kRows; }
// Follows the table when a row is added. This needs kRows to be an array here; the size of a
// pointer would give a wrong count.
int32_t PlugInCount() { return static_cast<int32_t>(sizeof kRows / sizeof kRows[0]); }

const EnumerationRow* EnumerationOf(const char* effect, const char* shortId) {
    // DescribePlugIn hands on the module's short id as it got it, possibly null, and strcmp must
    // not see a null pointer.
    if (effect == nullptr || shortId == nullptr)
        return nullptr;
    if (std::strcmp(effect, "AutoPanner") == 0 && std::strcmp(shortId, kWaveform.shortId) == 0)
        return &kWaveform;
    return nullptr;
}

// Whole names are compared, so "Leveler" does not cover "Leveler Multi". A name missing from the
// list gives false, and WrappedEngine then puts the input into the buffers the engine works on in
// place.
bool ReplacesOutput(const char* effect) {
    if (effect == nullptr)
        return false;
    for (const char* name : {"Leveler", "Leveler Multi", "AutoPanner", "StereoExpander"})
        if (std::strcmp(effect, name) == 0)
            return true;
    return false;
}

// Leaves the choice by minInputs to the caller: "Echo" gives all 4 rows, including the one that
// asks for 2 inputs.
const PresetRow* PresetsOf(const char* effect, int32_t* count) {
    for (const EffectPresets& p : kPresets)
        if (effect != nullptr && std::strcmp(p.effect, effect) == 0) {
            if (count != nullptr)
                *count = p.count;
            return p.rows;
        }
    // A null effect ends here too, since it matches no entry. The zero keeps a loop up to the
    // count away from the null result.
    if (count != nullptr)
        *count = 0;
    return nullptr;
}

}   // namespace formats
