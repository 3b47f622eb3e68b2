#include "controls/WControl.h"

WControl::WControl(HWND parent, int32_t id, HMODULE resourceModule) : WObject(id, parent) {
    if (resourceModule != nullptr)
        pictureModule = resourceModule;
}

WControl::~WControl() {
    if (paletteShared == 0 && palette != nullptr)
        DeleteObject(palette);
}
