// Preset: an effect's parameter values in a small JSON file, and the values a
// command line asks for (a --preset file, then every --set in order).
//
//   {"effect": "Echo", "parameters": [
//     {"id": "dly1", "name": "Delay 1", "value": 500},
//     ...
//   ]}
//
// Values are the stored values (for a "%" parameter the fraction 0 to 1, as
// `fxhost params --json` shows them under "stored"); "name" may be left out,
// and so may any parameter, which then keeps its factory default.
#pragma once

#include "tools/host/engine/EngineSession.h"
#include "tools/host/engine/HostKit.h"

#include <string>
#include <vector>

// The file's values in index order. Throws UsageError naming the file, the
// line and the reason for broken JSON (strictly: no key twice in an object,
// only JSON's own numbers), a preset of another effect, an unknown or
// repeated id, a name that is not the id's, or a value outside the
// parameter's range (a choice's listed words' values are in it, see
// AddChoiceWords); HostError with the system's reason when the file cannot
// be opened or read (a folder).
std::vector<ParameterSetting> ReadPreset(const std::string& path, const std::string& effect,
                                         const std::vector<ParameterDescription>& parameters);

// The file's text for the values (one per parameter, in index order), with a
// final newline; the same values always give the same bytes.
std::string PresetText(const std::string& effect,
                       const std::vector<ParameterDescription>& parameters,
                       const std::vector<float>& values);

// A JSON string literal for the text.
std::string JsonString(const std::string& text);

// The settings of a command line for one effect: the preset's values (when
// `presetPath` is not empty) followed by each "ID=VALUE" of `sets`.
std::vector<ParameterSetting> CommandLineSettings(const PlugInRow& row,
                                                  const std::string& presetPath,
                                                  const std::vector<std::string>& sets,
                                                  int32_t sampleRate);
