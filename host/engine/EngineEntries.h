// The five function entries of EngineInterface (dispatch, process,
// process-adding, apply, report); the same functions for every engine.
#pragma once

#include "CommonCorvandelworks.h"

namespace engine_entries {
void Fill(EngineInterface& iface);
}
