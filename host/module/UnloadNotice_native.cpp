#include "host/module/ModuleState.h"

// No window system natively: the notice has no receiver.
void module_state::PostUnloadNotice(void*) {}
