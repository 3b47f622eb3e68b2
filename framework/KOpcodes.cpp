/*
 * Connects the function table a host calls to the C++ set behind it. A call through
 * OpcodesInterface lands in a free entry function, which finds the set through the interface's
 * object pointer and forwards to it, or does nothing or answers a neutral value when there is
 * none. Within a set, Mark and Unmark maintain the per-index marks and the count published in the
 * interface, and the selection decides, partly from those marks, which indices a read or write
 * admits. KParameterSet builds on this by calling Mark before it stores a value and Unmark before
 * it reads one.
 */
#include "framework/KOpcodes.h"

#include "host/engine/ModuleContext.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kInterfaceVersion = 4096;
constexpr char kTag[4] = {'k', 'W', 'v', 'C'};

// Entries of OpcodesInterface: recover the set, guard, forward to one virtual.
// [any host thread; sets have no lock, callers keep apart]

void VC_CDECL ReleaseEntry(OpcodesInterface* i) noexcept {
    // The interface lives inside the set, so once Destroy returns neither i nor self may be used.
    if (KOpcodes* self = KOpcodes::FromInterface(i)) {
        self->Destroy();
        module_context::ParameterSetReleased();
    }
}

OpcodesInterface* VC_CDECL CloneEntry(OpcodesInterface* i) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    if (self == nullptr)
        return nullptr;
    // Creation is announced before Clone runs, so both ways of failing, a null answer and an
    // exception, must reach ParameterSetCreationFailed below to pair with it. An exception that
    // got past the catch would end the process, because the entry is noexcept.
    module_context::ParameterSetCreated();
    try {
        if (OpcodesInterface* copy = self->Clone())
            return copy;
    } catch (...) {
    }
    module_context::ParameterSetCreationFailed();
    return nullptr;
}

int32_t VC_CDECL IsValidEntry(OpcodesInterface* i) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self ? self->IsValid() : 0;
}

void VC_CDECL CopyFromEntry(OpcodesInterface* i, OpcodesInterface* source) noexcept {
    if (KOpcodes* self = KOpcodes::FromInterface(i))
        self->CopyFrom(source);
}

int32_t VC_CDECL IsUserEntry(OpcodesInterface* i, int32_t index) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self && self->IsUserParameter(index) ? 1 : 0;
}

const char* VC_CDECL ShortIdEntry(OpcodesInterface* i, int32_t index) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self ? self->GetShortId(index) : nullptr;
}

const char* VC_CDECL NameEntry(OpcodesInterface* i, int32_t index) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self ? self->GetName(index) : nullptr;
}

void VC_CDECL InfoEntry(OpcodesInterface* i, int32_t index, ParamInfo* record) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    if (self && record)
        self->GetInfo(index, record);
}

float VC_CDECL GetValueEntry(OpcodesInterface* i, int32_t index) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self ? self->GetValue(index) : 0.0f;
}

void VC_CDECL SetValueEntry(OpcodesInterface* i, int32_t index, float value) noexcept {
    if (KOpcodes* self = KOpcodes::FromInterface(i))
        self->SetValue(index, value);
}

void VC_CDECL Reserved11Entry(OpcodesInterface* i, intptr_t a, intptr_t b, intptr_t c) noexcept {
    if (KOpcodes* self = KOpcodes::FromInterface(i))
        self->Reserved11(a, b, c);
}

void VC_CDECL ValueTextEntry(OpcodesInterface* i, int32_t index, char* buffer,
                             int32_t size) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    // An override may count on room for at least one character, the terminating zero.
    if (self && buffer && size > 0)
        self->GetValueText(index, buffer, size);
}

int32_t VC_CDECL Reserved13Entry(OpcodesInterface* i, intptr_t a, intptr_t b, intptr_t c) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self ? self->Reserved13(a, b, c) : -1;
}

int32_t VC_CDECL AdmitsReadEntry(OpcodesInterface* i, int32_t index) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self && self->AdmitsRead(index) ? 1 : 0;
}

int32_t VC_CDECL AdmitsWriteEntry(OpcodesInterface* i, int32_t index) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self && self->AdmitsWrite(index) ? 1 : 0;
}

void VC_CDECL SetSelectionEntry(OpcodesInterface* i, int32_t value) noexcept {
    if (KOpcodes* self = KOpcodes::FromInterface(i))
        self->SetSelection(value);
}

int32_t VC_CDECL GetSelectionEntry(OpcodesInterface* i) noexcept {
    KOpcodes* self = KOpcodes::FromInterface(i);
    return self ? self->Selection() : 0;
}

}   // namespace

// Checks just the entries used for selecting and reading. A replaced setValue goes unnoticed here,
// so a non-null answer says nothing about writing through the table.
KOpcodes* KOpcodes::Direct(OpcodesInterface* i) {
    if (i == nullptr || i->getValue != GetValueEntry || i->admitsRead != AdmitsReadEntry ||
        i->getSelection != GetSelectionEntry || i->setSelection != SetSelectionEntry)
        return nullptr;
    return FromInterface(i);
}

KOpcodes::KOpcodes(int32_t count) : iface{} {
    parameterCount = count > 0 ? count : 0;
    // A count of 0 still allocates one element. The trailing parentheses zero the array, so a new
    // set starts with nothing marked.
    changedMarks = new int32_t[parameterCount > 0 ? parameterCount : 1]();
    FillEntries();
    iface.parameterCount = parameterCount;
    iface.changedCount = 0;
    iface.reserved = 0;
    // Version and tag stay zero until SetName fills them in, which KParameterSet does in its
    // constructors.
    iface.version = 0;
    std::memset(iface.tag, 0, sizeof iface.tag);
    std::memset(iface.name, 0, sizeof iface.name);
    std::memset(iface.reserved2, 0, sizeof iface.reserved2);
}

KOpcodes::KOpcodes(const KOpcodes& source) : iface(source.iface) {
    parameterCount = source.parameterCount;
    changedCount = source.changedCount;
    // The source's selection is not carried over: a frozen one would keep Mark from recording the
    // values that KParameterSet's copy constructor stores next.
    selection = VC_SELECT_ALL;
    changedMarks = new int32_t[parameterCount > 0 ? parameterCount : 1]();
    for (int32_t i = 0; i < parameterCount; ++i)
        changedMarks[i] = source.changedMarks[i];
    // The copied interface still points at the source object. Without this call, calls on the copy
    // would act on the source, and entries a host replaced there would come along.
    FillEntries();
}

KOpcodes::~KOpcodes() { delete[] changedMarks; }

void KOpcodes::FillEntries() {
    iface.release = ReleaseEntry;
    iface.clone = CloneEntry;
    iface.isValid = IsValidEntry;
    iface.copyFrom = CopyFromEntry;
    iface.isUserParameter = IsUserEntry;
    iface.shortId = ShortIdEntry;
    iface.paramName = NameEntry;
    iface.info = InfoEntry;
    iface.getValue = GetValueEntry;
    iface.setValue = SetValueEntry;
    iface.reserved11 = Reserved11Entry;
    iface.valueText = ValueTextEntry;
    iface.reserved13 = Reserved13Entry;
    iface.admitsRead = AdmitsReadEntry;
    iface.admitsWrite = AdmitsWriteEntry;
    iface.setSelection = SetSelectionEntry;
    iface.getSelection = GetSelectionEntry;
    iface.object = this;
}

KOpcodes* KOpcodes::FromInterface(OpcodesInterface* i) {
    return i ? static_cast<KOpcodes*>(i->object) : nullptr;
}

// Requires a set created by a new expression, as in KParameterSet::Clone; nothing may touch the
// set afterwards.
void KOpcodes::Destroy() { delete this; }

int32_t KOpcodes::IsValid() { return 1; }

void KOpcodes::CopyFrom(OpcodesInterface* source) {
    if (source == nullptr || source->getValue == nullptr)
        return;
    // The source's count rules the loop. With KParameterSet, copying 5 values into a set of 3
    // drops indices 3 and 4, since Mark refuses them, while copying 3 into 5 leaves the last two
    // alone. Reading through getValue also unmarks a KParameterSet source unless its selection is
    // frozen.
    const int32_t count = source->parameterCount;
    for (int32_t index = 0; index < count; ++index)
        SetValue(index, source->getValue(source, index));
}

float KOpcodes::GetValue(int32_t) { return 0.0f; }
void KOpcodes::SetValue(int32_t, float) {}
void KOpcodes::Reserved11(intptr_t, intptr_t, intptr_t) {}
void KOpcodes::GetValueText(int32_t, char*, int32_t) {}
int32_t KOpcodes::Reserved13(intptr_t, intptr_t, intptr_t) { return -1; }

void KOpcodes::SetName(const char* name) {
    iface.version = kInterfaceVersion;
    std::memcpy(iface.tag, kTag, sizeof kTag);
    // Clearing first removes the tail of a longer earlier name; a null name leaves the field all
    // zero.
    std::memset(iface.name, 0, sizeof iface.name);
    // A name of 32 characters fills the field and leaves no zero.
    for (size_t k = 0; name != nullptr && k < sizeof iface.name && name[k] != '\0'; ++k)
        iface.name[k] = name[k];
}

bool KOpcodes::Mark(int32_t index) {
    if (!IsValidIndex(index))
        return false;
    // Counting only the step from 0 to 1 keeps changedCount equal to the number of marks: setting
    // one index twice adds 1, not 2. A frozen selection leaves the mark alone but still answers
    // true, so the caller stores its value.
    if (changedMarks[index] == 0 && selection != VC_SELECT_CHANGED_FROZEN) {
        changedMarks[index] = 1;
        ++changedCount;
    }
    PublishChangedCount();
    return true;
}

bool KOpcodes::Unmark(int32_t index) {
    if (!IsValidIndex(index))
        return false;
    // Mirror of Mark: reading an index a second time finds 0 and subtracts nothing.
    if (changedMarks[index] == 1 && selection != VC_SELECT_CHANGED_FROZEN) {
        changedMarks[index] = 0;
        if (changedCount > 0)
            --changedCount;
    }
    PublishChangedCount();
    return true;
}

bool KOpcodes::AdmitsRead(int32_t index) {
    if (!IsValidIndex(index))
        return false;
    switch (selection) {
    case VC_SELECT_CHANGED:
    // In the unfrozen case a KParameterSet read clears the mark, so a second pass skips that
    // index; frozen marks let passes repeat.
    case VC_SELECT_CHANGED_FROZEN: return changedMarks[index] != 0;
    case VC_SELECT_ALL: return true;
    case VC_SELECT_USER: return IsUserParameter(index);
    case VC_SELECT_OTHER: return !IsUserParameter(index);
    // Any value outside the group constants is taken as a single index.
    default: return index == selection;
    }
}

bool KOpcodes::AdmitsWrite(int32_t index) {
    if (!IsValidIndex(index))
        return false;
    switch (selection) {
    case VC_SELECT_CHANGED:
    // The reverse of AdmitsRead: a marked index holds a value not yet read, and refusing the write
    // keeps a report from replacing it.
    case VC_SELECT_CHANGED_FROZEN: return changedMarks[index] == 0;
    case VC_SELECT_ALL: return true;
    case VC_SELECT_USER: return IsUserParameter(index);
    case VC_SELECT_OTHER: return !IsUserParameter(index);
    default: return index == selection;
    }
}
