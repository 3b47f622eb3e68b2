// KParameterSet: a parameter set described by a constant table. Each effect's
// set names its table (names, ranges, storage order, defaults) and overrides
// GetValueText where it has display texts.
#pragma once

#include "framework/KOpcodes.h"

#include <cstddef>
#include <cstdint>
#include <new>

struct ParamSpec {
    const char* shortId;
    const char* name;
    int32_t kind;
    float minimum;
    float maximum;
    float step;
    const char* unit;
    int32_t storageSlot;   // index into the stored values, i.e. the storage order
    float defaultValue;
    int32_t flags;
    bool user;
};

struct ParamTable {
    const char* effectName;
    int32_t count;
    const ParamSpec* params;
    const int32_t* defaultOrder;   // the order in which defaults are stored
};

template <class Derived, int32_t N>
class KParameterSet : public KOpcodes {
public:
    explicit KParameterSet(const ParamTable& paramTable) : KOpcodes(N), table(paramTable) {
        SetName(table.effectName);
        NoteAllRanges();
        for (int32_t i = 0; i < N; ++i) {
            const int32_t index = table.defaultOrder[i];
            SetValue(index, table.params[index].defaultValue);
        }
    }

    KParameterSet(const KParameterSet& source) : KOpcodes(source), table(source.table) {
        SetName(table.effectName);
        NoteAllRanges();
        CopyFrom(const_cast<OpcodesInterface*>(&source.iface));
    }

    OpcodesInterface* Clone() override {
        Derived* copy = new (std::nothrow) Derived(static_cast<const Derived&>(*this));
        return copy ? copy->Interface() : nullptr;
    }

    bool IsUserParameter(int32_t index) override {
        return IsValidIndex(index) && table.params[index].user;
    }
    const char* GetName(int32_t index) override {
        return IsValidIndex(index) ? table.params[index].name : nullptr;
    }
    const char* GetShortId(int32_t index) override {
        return IsValidIndex(index) ? table.params[index].shortId : nullptr;
    }
    void GetInfo(int32_t index, ParamInfo* info) override {
        if (!IsValidIndex(index) || info == nullptr)
            return;
        const ParamSpec& p = table.params[index];
        info->kind = p.kind;
        info->minimum = p.minimum;
        info->maximum = p.maximum;
        info->step = p.step;
        info->unit = p.unit;
        info->valuePosition =
            static_cast<int32_t>(reinterpret_cast<const char*>(&values[p.storageSlot]) -
                                 reinterpret_cast<const char*>(this));
        info->flags = p.flags;
    }
    float GetValue(int32_t index) override {
        if (!Unmark(index))
            return 0.0f;
        return values[table.params[index].storageSlot];
    }
    void SetValue(int32_t index, float value) override {
        if (!Mark(index))
            return;
        values[table.params[index].storageSlot] = value;
        NoteRange(index);
    }

    // Whether every value lies within its parameter's range (NaN does not).
    // Kept up by SetValue, so an apply of one value asks no other.
    bool ValuesInRange() const { return outOfRangeCount == 0; }

    // Reads without touching the changed marks (for value texts that depend on other values).
    float Peek(int32_t index) const {
        return IsValidIndex(index) ? values[table.params[index].storageSlot] : 0.0f;
    }

protected:
    float values[N] = {};
    const ParamTable& table;

private:
    void NoteRange(int32_t index) {
        const ParamSpec& p = table.params[index];
        const float value = values[p.storageSlot];
        const bool out = !(value >= p.minimum && value <= p.maximum);
        outOfRangeCount += static_cast<int32_t>(out) - static_cast<int32_t>(outOfRange[index]);
        outOfRange[index] = out;
    }
    void NoteAllRanges() {
        for (int32_t i = 0; i < N; ++i)
            NoteRange(i);
    }

    bool outOfRange[N > 0 ? N : 1] = {};   // per parameter: its value lies outside its range
    int32_t outOfRangeCount = 0;
};
