/*
 * Holds the usage text of the editor command and the names of its options that take a value.
 */
#include "tools/host/EditorCommand.h"

const char* EditorCommandHelp() {
    return "usage: fxhost editor EFFECT [--screenshot FILE.png] [--set ID=VALUE]...\n"
           "Opens the effect's editor (win32 build only) with a prepared engine attached,\n"
           "at 44100 Hz in stereo, and prints its rows. --set values (as for process)\n"
           "go into the engine and the editor first. Without --screenshot the editor\n"
           "stays open until its frame is closed; with it the frame is drawn, written\n"
           "to FILE.png and closed.\n";
}

const std::set<std::string>& EditorCommandValues() {
    // Built on the first call and kept until the program ends, so the reference handed out stays
    // valid.
    static const std::set<std::string> values = {"--set", "--screenshot", "--module"};
    return values;
}
