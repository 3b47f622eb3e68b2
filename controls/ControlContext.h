// What a control needs from the module it is part of. The editor that makes a
// control hands it in, so the controls look up nothing module-wide themselves.
#pragma once

#include <windows.h>

struct ControlContext {
    // The module whose code this is (the plug-in DLL, or the program the code
    // is linked into): the "WObject" class is registered there, and a control
    // without a resource module of its own takes its pictures from it.
    HINSTANCE module = nullptr;
};
