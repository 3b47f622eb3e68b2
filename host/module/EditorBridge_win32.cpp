#include "host/module/EditorBridge.h"

#include "editor/KEasyUI.h"

namespace {

constexpr int32_t kEditorIconId = 100;

// The effects' logo bitmaps in the module's resources, in table order.
constexpr int32_t kLogoIds[kEffectCount] = {107, 114, 110, 104, 105, 106, 112};

KEasyUI* BuildEditor(OpcodesInterface* parameters, const char* name, int32_t iconId, int32_t logoId,
                     HelpRequest help, HMODULE logoModule) noexcept {
    try {
        return new KEasyUI(name, parameters, iconId, logoId, help, logoModule);
    } catch (...) {
        return nullptr;
    }
}

}   // namespace

EditorInterface* NewEffectEditor(EffectId effect, OpcodesInterface* parameters) {
    const auto index = static_cast<int32_t>(effect);
    if (index < 0 || index >= kEffectCount)
        return nullptr;
    char name[40] = {};
    int32_t kind = 0;
    VcGetPlugInNameFromDll(static_cast<uint32_t>(index), name, sizeof name - 1, &kind);
    // The factories pass no logo module: the logo is looked up in the main executable.
    KEasyUI* editor = BuildEditor(parameters, name, kEditorIconId, kLogoIds[index],
                                  HelpRequestOf(effect), nullptr);
    return editor != nullptr ? editor->Interface() : nullptr;
}

void* NewEasyEditor(OpcodesInterface* parameters, const char* name, int32_t iconId, int32_t logoId,
                    HelpRequest help, void* logoModule) {
    KEasyUI* editor =
        BuildEditor(parameters, name, iconId, logoId, help, static_cast<HMODULE>(logoModule));
    // The export hands out the object itself and counts nothing.
    if (editor != nullptr)
        editor->SetCounted(false);
    return editor;
}
