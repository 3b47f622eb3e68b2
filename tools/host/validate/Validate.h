// fxhost validate: attacks every effect of the module the way the strictest
// plug-in validators do and prints one line per failed check, with the
// effect, the category and the inputs that replay it, then "N passed, M
// failed". Categories, each a table of cases: processing matrix, random block
// sizes, block-split invariance, lifecycle churn, parameters, tails and
// denormals, and editors under a busy host; every entry call also checks the
// caller's MXCSR.
#pragma once

#include "tools/host/engine/HostKit.h"

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

class CommandLine;
#include "tools/host/engine/HostKit.h"

struct ValidateOptions {
    int32_t level = 5;   // 1 quick .. 5 the CI default .. 10 long runs
    uint64_t seed = 1;
    std::string category;                   // empty: every category
    bool fullMatrix = true;                 // false: the rates and block sizes of the short matrix
    VcCanUnloadDllFn canUnload = nullptr;   // the editor category checks it after each effect
};

struct ValidateTotals {
    int64_t passed = 0;
    int64_t failed = 0;
};

// Names accepted by --category.
const std::vector<std::string>& ValidateCategories();

// Runs the categories over the rows; failures go to `out` as they are found.
ValidateTotals ValidateEffects(const std::vector<PlugInRow>& rows, const ValidateOptions& options,
                               std::ostream& out);

const char* ValidateCommandHelp();
const std::set<std::string>& ValidateCommandValues();
const std::set<std::string>& ValidateCommandFlags();

// fxhost validate [EFFECT|all] [--level 1..10] [--seed N] [--category NAME] [--full-matrix]
// Answers 0 when every check passed, 1 otherwise.
int RunValidateCommand(ModuleLoader& module, const CommandLine& line, std::ostream& out,
                       std::ostream& err);
