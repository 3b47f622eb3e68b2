#include "tools/host/commands/EditorCommand.h"

const char* EditorCommandHelp() {
    return "usage: fxhost editor EFFECT [--screenshot FILE.png] [--preset FILE] [--set ID=VALUE]...\n"
           "Opens the effect's editor (win32 build only) with a prepared engine attached,\n"
           "at 44100 Hz in stereo, and prints its rows. The --preset values, then the\n"
           "--set values (as for process) go into the engine and the editor first.\n"
           "Without --screenshot the editor stays open until its frame is closed; with\n"
           "it the frame is drawn, written to FILE.png and closed.\n";
}

const std::set<std::string>& EditorCommandValues() {
    static const std::set<std::string> values = {"--set", "--preset", "--screenshot", "--module"};
    return values;
}
