// HelpCommand: what fxhost tells a user about the effects from the texts
// table (tools/texts/): fxhost help EFFECT, the lines below fxhost params'
// table, and fxhost --version.
#pragma once

#include "tools/host/engine/HostKit.h"

#include <ostream>
#include <string>
#include <vector>

// `lead` and then the words of `text`, in lines of at most 79 characters;
// the lines after the first start with `indent` spaces.
std::string Wrapped(const std::string& lead, const std::string& text, size_t indent);

// The table's line for the parameter, or "(no description)".
std::string ParameterText(const std::string& effect, const std::string& id);

// One wrapped line per parameter: its id and what it does.
void PrintParameterTexts(const std::string& effect,
                         const std::vector<ParameterDescription>& parameters, std::ostream& out);

// The effect's summary, signal flow and every parameter with its range,
// default and text. Throws HostError when the build has no parameter set.
int RunEffectHelp(const PlugInRow& row, std::ostream& out);

// This fxhost's build, and the module's path, version and creator.
int RunVersion(const std::string& modulePath, std::ostream& out);
