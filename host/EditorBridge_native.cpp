#include "host/EditorBridge.h"

// No editor is built yet on either platform.
EditorInterface* NewEffectEditor(EffectId, OpcodesInterface*) { return nullptr; }

void* NewEasyEditor(OpcodesInterface*, const char*, int32_t, int32_t, HelpRequest, void*) {
    return nullptr;
}
