// How the plug-in table reaches the editor: answers null where no editor exists.
#pragma once

#include "CommonCorvandelworks.h"
#include "effects/EffectRegistry.h"

// The row's HelpRequest function (Leveler and Leveler Multi share one).
HelpRequest HelpRequestOf(EffectId effect);
// Builds the effect's generic editor over `parameters` (counted by the caller).
EditorInterface* NewEffectEditor(EffectId effect, OpcodesInterface* parameters);
// The generic editor object for any set; not counted.
void* NewEasyEditor(OpcodesInterface* parameters, const char* name, int32_t iconId, int32_t logoId,
                    HelpRequest help, void* logoModule);
