/*
 * Takes pictures from the given resource module, if any, and deletes the palette only when
 * paletteShared is 0.
 */
#include "controls/WControl.h"

WControl::WControl(const ControlContext& context, HWND parent, int32_t id, HMODULE resourceModule)
    : WObject(context, id, parent) {
    if (resourceModule != nullptr)
        pictureModule = resourceModule;
}

WControl::~WControl() {
    if (paletteShared == 0 && palette != nullptr)
        DeleteObject(palette);
}
