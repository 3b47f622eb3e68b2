#include "host/module/EditorBridge.h"

// There is no window system natively: no effect has an editor.
EditorInterface* NewEffectEditor(EffectId, OpcodesInterface*) { return nullptr; }

void* NewEasyEditor(OpcodesInterface*, const char*, int32_t, int32_t, HelpRequest, void*) {
    return nullptr;
}
