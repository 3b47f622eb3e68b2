// fxhost: the reference host of the CommonCorvandelworks module.
#include "tools/host/commands/Commands.h"

#include <iostream>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return RunFxhost(args, std::cout, std::cerr);
}
