// EffectTexts: what each effect and each of its parameters does, in a user's
// words. One table for every place that explains the effects to a person:
// fxhost's params and help, the LV2 description's comments, the docs. Hosts
// never see it: the module's parameter tables stay as they are.
//
// Figures in the texts were measured with fxhost at 44.1 kHz; ids are the
// parameters' short ids as the module reports them (case matters: "Dly").
#pragma once

#include <string_view>

struct ParameterHelp {
    const char* id;     // the parameter's short id
    const char* text;   // one line: what it does and how it sounds
};

struct EffectHelp {
    const char* effect;       // the effect's name as the module registers it
    const char* summary;      // one line
    const char* signalFlow;   // a short paragraph
    const ParameterHelp* parameters;
    int parameterCount;
};

// nullptr if unknown.
const EffectHelp* FindEffectHelp(std::string_view effectName);
// nullptr if the effect or the id is unknown.
const char* FindParameterHelp(std::string_view effectName, std::string_view id);
