// Null-safe calls into a parameter set's OpcodesInterface, as the engines use
// them in ApplyParameters and ReportParameters. The set may belong to the host.
#pragma once

#include "CommonCorvandelworks.h"

#include <cstdint>

namespace parameter_access {

inline bool AdmitsRead(OpcodesInterface* set, int32_t index) {
    return set != nullptr && set->admitsRead != nullptr && set->admitsRead(set, index) != 0;
}

inline bool AdmitsWrite(OpcodesInterface* set, int32_t index) {
    return set != nullptr && set->admitsWrite != nullptr && set->admitsWrite(set, index) != 0;
}

// Which indices an apply reads, asked once per apply. A selection that names
// one index admits no other, so the loops skip asking the set about the rest
// (one call into the set per index saved); the named index is still asked.
// The group selections (VC_SELECT_*), and a set that cannot tell its
// selection, have every index asked in turn.
class Admission {
public:
    explicit Admission(OpcodesInterface* s) : set(s) {
        if (set == nullptr || set->getSelection == nullptr)
            return;
        const int32_t selection = set->getSelection(set);
        lone = selection > VC_SELECT_CHANGED || selection < VC_SELECT_CHANGED_FROZEN;
        only = selection;
    }
    bool Admits(int32_t index) const { return (!lone || index == only) && AdmitsRead(set, index); }
    // Whether the selection names one index, and which.
    bool Lone() const { return lone; }
    int32_t Only() const { return only; }

private:
    OpcodesInterface* set;
    int32_t only = 0;
    bool lone = false;
};

inline void Write(OpcodesInterface* set, int32_t index, float value) {
    if (set != nullptr && set->setValue != nullptr)
        set->setValue(set, index, value);
}

}   // namespace parameter_access
