// Null-safe calls into a parameter set's OpcodesInterface, as the engines use
// them in ApplyParameters and ReportParameters. The set may belong to the host.
#pragma once

#include "CommonCorvandelworks.h"

#include <cmath>
#include <cstdint>

namespace parameter_access {

inline bool AdmitsRead(OpcodesInterface* set, int32_t index) {
    return set != nullptr && set->admitsRead != nullptr && set->admitsRead(set, index) != 0;
}

inline bool AdmitsWrite(OpcodesInterface* set, int32_t index) {
    return set != nullptr && set->admitsWrite != nullptr && set->admitsWrite(set, index) != 0;
}

// Reads (and so unmarks) the value; 0.0 for a set without the entry.
inline float Read(OpcodesInterface* set, int32_t index) {
    return set != nullptr && set->getValue != nullptr ? set->getValue(set, index) : 0.0f;
}

inline void Write(OpcodesInterface* set, int32_t index, float value) {
    if (set != nullptr && set->setValue != nullptr)
        set->setValue(set, index, value);
}

// Reads an admitted value. False when the index is not admitted or the value is
// not a finite number: such a value is ignored and the one in effect stays.
inline bool ReadAdmitted(OpcodesInterface* set, int32_t index, float& value) {
    if (!AdmitsRead(set, index))
        return false;
    value = Read(set, index);
    return std::isfinite(value);
}

}  // namespace parameter_access
