// OwnedSet: a parameter set made by a row's factory (or a clone), released
// when the handle goes, on every path out. The one owner the host's commands,
// sessions and the validator share.
#pragma once

#include "CommonCorvandelworks.h"

namespace hostkit {

class OwnedSet {
public:
    explicit OwnedSet(OpcodesInterface* set) : set(set) {}
    ~OwnedSet() {
        if (set != nullptr && set->release != nullptr)
            set->release(set);
    }
    OwnedSet(const OwnedSet&) = delete;
    OwnedSet& operator=(const OwnedSet&) = delete;

    OpcodesInterface* Get() const { return set; }
    OpcodesInterface* operator->() const { return set; }

private:
    OpcodesInterface* set;
};

}   // namespace hostkit
