// Commands: the fxhost program without its main(): list, params, process,
// render, demo, compare and help. Tests run it in-process.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// `args` excludes the program name. Answers the exit code: 0 success, 1 a
// failure (one line on `err` naming the cause), 2 a command line that makes
// no sense. `in` is read only by `bench --take-turns`; the form without it
// reads std::cin.
int RunFxhost(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
              std::ostream& err);
int RunFxhost(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Implemented in Demo.cpp.
#include "tools/host/engine/HostKit.h"
int RunDemo(ModuleLoader& module, const std::string& directory, std::ostream& out,
            std::ostream& err);
