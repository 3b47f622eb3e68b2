// Null-safe calls into a parameter set's OpcodesInterface, as the engines use
// them in ApplyParameters and ReportParameters. The set may belong to the host.
#pragma once

#include "CommonCorvandelworks.h"
#include "framework/KOpcodes.h"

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
// selection, have every index asked in turn. A set of this module's whose
// entries are its own is asked and read without its table (KOpcodes::Direct).
class Admission {
public:
    explicit Admission(OpcodesInterface* s) : set(s), direct(KOpcodes::Direct(s)) {
        if (direct == nullptr && (set == nullptr || set->getSelection == nullptr))
            return;
        const int32_t selection = direct != nullptr ? direct->Selection() : set->getSelection(set);
        lone = selection > VC_SELECT_CHANGED || selection < VC_SELECT_CHANGED_FROZEN;
        only = selection;
    }
    bool Admits(int32_t index) const {
        if (lone && index != only)
            return false;
        return direct != nullptr ? direct->AdmitsRead(index) : AdmitsRead(set, index);
    }
    // The host's value of an index, through the set's get value (which unmarks it).
    float Read(int32_t index) const {
        return direct != nullptr ? direct->GetValue(index) : set->getValue(set, index);
    }
    // The set of ours behind the interface, or null (KOpcodes::Direct).
    KOpcodes* DirectSet() const { return direct; }
    // Whether the selection names one index, and which.
    bool Lone() const { return lone; }
    int32_t Only() const { return only; }

private:
    OpcodesInterface* set;
    KOpcodes* direct;
    int32_t only = 0;
    bool lone = false;
};

inline void Write(OpcodesInterface* set, int32_t index, float value) {
    if (set != nullptr && set->setValue != nullptr)
        set->setValue(set, index, value);
}

}   // namespace parameter_access
