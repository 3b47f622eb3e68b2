// KOpcodes: base of every parameter set. Holds one float per parameter (in the
// derived class), the changed marks and the selection that decide which values
// an apply or report moves, and the host-visible OpcodesInterface.
#pragma once

#include "CommonCorvandelworks.h"

#include <cstdint>

class KOpcodes {
public:
    explicit KOpcodes(int32_t count);
    KOpcodes(const KOpcodes& source);   // behind Clone: copies marks, counts, interface block
    KOpcodes& operator=(const KOpcodes&) = delete;

    // Virtual slots, in slot order.
    virtual ~KOpcodes();                                                    // 0
    virtual void Destroy();                                                 // 1
    virtual OpcodesInterface* Clone() = 0;                                  // 2
    virtual int32_t IsValid();                                              // 3
    virtual void CopyFrom(OpcodesInterface* source);                        // 4 shared body
    virtual bool IsUserParameter(int32_t index) = 0;                        // 5
    virtual const char* GetName(int32_t index) = 0;                         // 6
    virtual const char* GetShortId(int32_t index) = 0;                      // 7
    virtual void GetInfo(int32_t index, ParamInfo* info) = 0;               // 8
    virtual float GetValue(int32_t index);                                  // 9
    virtual void SetValue(int32_t index, float value);                      // 10
    virtual void Reserved11(intptr_t a, intptr_t b, intptr_t c);            // 11
    virtual void GetValueText(int32_t index, char* buffer, int32_t size);   // 12
    virtual int32_t Reserved13(intptr_t a, intptr_t b, intptr_t c);         // 13

    OpcodesInterface* Interface() { return &iface; }
    // Null-safe: answers null for a null interface or one whose object word is null.
    static KOpcodes* FromInterface(OpcodesInterface* iface);
    // The set behind an interface whose selection and reading entries are still
    // this module's own, else null (a host may have put functions of its own into
    // the table): callers then skip the table and call the set, which the entries
    // would do in the same order with the same answers.
    static KOpcodes* Direct(OpcodesInterface* iface);

    void SetName(const char* name);
    bool Mark(int32_t index);
    bool Unmark(int32_t index);
    bool AdmitsRead(int32_t index);
    bool AdmitsWrite(int32_t index);
    void SetSelection(int32_t value) { selection = value; }
    int32_t Selection() const { return selection; }
    int32_t ParameterCount() const { return parameterCount; }
    int32_t ChangedCount() const { return changedCount; }
    bool IsValidIndex(int32_t index) const { return index >= 0 && index < parameterCount; }

protected:
    OpcodesInterface iface;
    int32_t parameterCount = 0;
    int32_t selection = VC_SELECT_ALL;
    int32_t changedCount = 0;
    int32_t* changedMarks = nullptr;

private:
    void FillEntries();
    void PublishChangedCount() { iface.changedCount = changedCount; }
};

// Derived values begin right after the base fields; hosts read them at the
// byte position ParamInfo reports.
#if INTPTR_MAX == INT32_MAX
static_assert(sizeof(KOpcodes) == 152, "first derived value must sit at byte 152");
#endif
