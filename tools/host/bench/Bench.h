// fxhost bench: times effects in-process through the engine's process entry,
// the way a host drives them, on white noise: the median of five
// repetitions, in ns per sample frame and as a real-time factor, beside a
// memcpy of the same buffers and a scalar gain loop timed in the same
// process. --denormal times a burst of noise followed by silence against
// noise throughout and prints the ratio. --take-turns times one repetition
// per line of `in`, so that two builds' benches can take turns at one
// processor and be timed in the same moments of the machine.
#pragma once

#include <istream>
#include <ostream>
#include <set>
#include <string>

class CommandLine;
#include "tools/host/engine/HostKit.h"

const char* BenchCommandHelp();
const std::set<std::string>& BenchCommandValues();
const std::set<std::string>& BenchCommandFlags();

// fxhost bench EFFECT|all [--rate R] [--channels C] [--block B] [--seconds S]
//              [--set ID=VALUE]... [--meters] [--denormal] [--host-ftz] [--separate] [--csv]
//              [--take-turns]
int RunBenchCommand(ModuleLoader& module, const CommandLine& line, std::istream& in,
                    std::ostream& out, std::ostream& err);
