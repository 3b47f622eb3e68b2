// ChoiceWords: the words a choice parameter takes on fxhost's command line.
#pragma once

#include "tools/host/engine/HostKit.h"

#include <string>
#include <vector>

// The words a choice takes, as the LV2 plug-in offers them: the module's own
// value text, in lower case, at each stored value of the effect's enumeration
// (the AutoPanner's waveform: sine 0, pulse 0.5, triangle 1, beyond the range
// the module describes). Parameters without an enumeration get none.
void AddChoiceWords(const std::string& effect, OpcodesInterface* set,
                    std::vector<ParameterDescription>* parameters);
