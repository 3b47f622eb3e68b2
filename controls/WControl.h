// WControl: what every drawn control shares: the module its pictures come from
// and an optional palette selected while it paints.
#pragma once

#include "controls/WObject.h"

class WControl : public WObject {
public:
    // A null resource module keeps the context's module for pictures.
    WControl(const ControlContext& context, HWND parentWindow, int32_t controlId,
             HMODULE resourceModule);
    ~WControl() override;

    int32_t paletteShared = 1;   // 0: the control deletes `palette`
    HPALETTE palette = nullptr;
};
