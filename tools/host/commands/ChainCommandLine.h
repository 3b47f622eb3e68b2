// ChainCommandLine: the arguments of process and render, split into the
// files, the effects of the chain with their own --set and --preset, and the
// options that hold for every stage. Two forms:
//
//   fxhost process EFFECT IN.wav OUT.wav [OPTIONS]                  (one effect)
//   fxhost process IN.wav OUT.wav EFFECT [OPTIONS] [: EFFECT [OPTIONS]]...
//
// A ':' on its own separates the stages. --set and --preset belong to the
// stage they follow; every other option may stand in any stage and holds for
// the whole chain.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

struct StageArguments {
    std::string effect;
    std::vector<std::string> sets;   // "ID=VALUE" in order
    std::string preset;              // empty: none
};

struct ChainArguments {
    std::vector<std::string> files;   // the positional arguments that are not effects
    std::vector<StageArguments> stages;
    std::vector<std::string> options;   // the chain-wide options, for CommandLine
};

// `valueOptions` and `flagOptions` are the command's options, --set and
// --preset among them; `isEffect` tells an effect name from a file name.
// Throws UsageError for an unknown option, a stage without an effect or with
// more than one, and an empty stage.
ChainArguments SplitChain(const std::vector<std::string>& args,
                          const std::set<std::string>& valueOptions,
                          const std::set<std::string>& flagOptions,
                          const std::function<bool(const std::string&)>& isEffect);
