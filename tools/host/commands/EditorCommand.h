// fxhost editor: an effect's editor on screen with an engine attached, and the
// editor screenshots of fxhost demo. Only the win32 build has editors; the
// native build answers that it has none.
#pragma once

#include <ostream>
#include <set>
#include <string>

class CommandLine;
#include "tools/host/engine/HostKit.h"

// Help text and the options the command takes.
const char* EditorCommandHelp();
const std::set<std::string>& EditorCommandValues();

// fxhost editor EFFECT [--screenshot FILE.png] [--set ID=VALUE]...: without
// --screenshot the editor stays open until its frame is closed.
int RunEditorCommand(ModuleLoader& module, const CommandLine& line, std::ostream& out,
                     std::ostream& err);

// win32: hands the module the host's resource module (the editor's pictures
// and its value-entry dialog) and a host window that owns the editor frames.
void HandResourcesToModule(ModuleLoader& module);

// The row's editor with the factory defaults, written to `pngPath`. False and
// a reason in *why when no screenshot could be made.
bool WriteEditorScreenshot(ModuleLoader& module, const PlugInRow& row, const std::string& pngPath,
                           std::string* why);
