// fxhost run in-process against the built module, as the tests call it.
#pragma once

#include "tools/host/Commands.h"

#include <sstream>
#include <string>
#include <vector>

struct Outcome {
    int code = 0;
    std::string out;
    std::string err;
};

inline Outcome Fxhost(std::vector<std::string> args) {
    args.insert(args.begin(), {"--module", FXHOST_MODULE_FILE});
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.code = RunFxhost(args, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}
