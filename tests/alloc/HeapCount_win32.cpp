// The module's imports of the C runtime's heap functions and of the kernel's
// lock and wait functions, pointed at counting stand-ins: the DLL carries its
// own static runtime (operator new, emulated thread-local storage), whose
// every heap request goes through these import slots to msvcrt.dll.
#include "HeapCount.h"

#include <windows.h>

#include <atomic>
#include <cstring>

namespace heap_count {

namespace {

// Holds the id of the counting thread. The initial 0 matches no running thread, as
// GetCurrentThreadId does not answer 0.
std::atomic<DWORD> marked{0};

using Malloc = void*(__cdecl*)(size_t);
using Calloc = void*(__cdecl*)(size_t, size_t);
using Realloc = void*(__cdecl*)(void*, size_t);
using Free = void(__cdecl*)(void*);
using Strdup = char*(__cdecl*)(const char*);
using EnterSection = void(WINAPI*)(LPCRITICAL_SECTION);
using TryEnterSection = BOOL(WINAPI*)(LPCRITICAL_SECTION);
using WaitOne = DWORD(WINAPI*)(HANDLE, DWORD);
using WaitMany = DWORD(WINAPI*)(DWORD, const HANDLE*, BOOL, DWORD);
using SleepFor = void(WINAPI*)(DWORD);

Malloc realMalloc = nullptr;
Calloc realCalloc = nullptr;
Realloc realRealloc = nullptr;
Free realFree = nullptr;
Strdup realStrdup = nullptr;
EnterSection realEnter = nullptr;
TryEnterSection realTryEnter = nullptr;
WaitOne realWaitOne = nullptr;
WaitMany realWaitMany = nullptr;
SleepFor realSleep = nullptr;

void* __cdecl CountedMalloc(size_t size) {
    return detail::CountHeap() ? nullptr : realMalloc(size);
}
void* __cdecl CountedCalloc(size_t count, size_t size) {
    return detail::CountHeap() ? nullptr : realCalloc(count, size);
}
// A refused call leaves the old block alone, which is what realloc promises on failure: the caller
// still owns it and must free it.
void* __cdecl CountedRealloc(void* block, size_t size) {
    return detail::CountHeap() ? nullptr : realRealloc(block, size);
}
// Freeing is counted but cannot be refused. CountFree leaves null out of the count, and the real
// free gets the pointer either way.
void __cdecl CountedFree(void* block) {
    detail::CountFree(block);
    realFree(block);
}
char* __cdecl CountedStrdup(const char* text) {
    return detail::CountHeap() ? nullptr : realStrdup(text);
}
void WINAPI CountedEnter(LPCRITICAL_SECTION section) {
    detail::CountLock(section);
    realEnter(section);
}
// Counts the attempt, whether or not the section is then entered.
BOOL WINAPI CountedTryEnter(LPCRITICAL_SECTION section) {
    detail::CountLock(section);
    return realTryEnter(section);
}
// The handle value serves as the lock's identity, so repeated waits on one handle raise lockCalls
// each time but distinctLocks once.
DWORD WINAPI CountedWaitOne(HANDLE handle, DWORD ms) {
    detail::CountLock(handle);
    return realWaitOne(handle, ms);
}
// One call counts as one lock, identified by the address of the handle array and not by the
// handles in it.
DWORD WINAPI CountedWaitMany(DWORD count, const HANDLE* handles, BOOL all, DWORD ms) {
    detail::CountLock(handles);
    return realWaitMany(count, handles, all, ms);
}
// Sleeping counts as a lock call too. All sleeps share the null identity, so together they add one
// to distinctLocks.
void WINAPI CountedSleep(DWORD ms) {
    detail::CountLock(nullptr);
    realSleep(ms);
}

// One import to divert: which function of which DLL, what to put in its slot, and where to keep
// the address that was there. The last two are untyped so that functions of different signatures
// fit one table.
struct Redirect {
    const char* library;
    const char* name;
    void* standIn;
    void** original;
};

const Redirect kRedirects[] = {
    {"msvcrt.dll", "malloc", reinterpret_cast<void*>(CountedMalloc),
     reinterpret_cast<void**>(&realMalloc)},
    {"msvcrt.dll", "calloc", reinterpret_cast<void*>(CountedCalloc),
     reinterpret_cast<void**>(&realCalloc)},
    {"msvcrt.dll", "realloc", reinterpret_cast<void*>(CountedRealloc),
     reinterpret_cast<void**>(&realRealloc)},
    {"msvcrt.dll", "free", reinterpret_cast<void*>(CountedFree),
     reinterpret_cast<void**>(&realFree)},
    {"msvcrt.dll", "_strdup", reinterpret_cast<void*>(CountedStrdup),
     reinterpret_cast<void**>(&realStrdup)},
    {"kernel32.dll", "EnterCriticalSection", reinterpret_cast<void*>(CountedEnter),
     reinterpret_cast<void**>(&realEnter)},
    {"kernel32.dll", "TryEnterCriticalSection", reinterpret_cast<void*>(CountedTryEnter),
     reinterpret_cast<void**>(&realTryEnter)},
    {"kernel32.dll", "WaitForSingleObject", reinterpret_cast<void*>(CountedWaitOne),
     reinterpret_cast<void**>(&realWaitOne)},
    {"kernel32.dll", "WaitForMultipleObjects", reinterpret_cast<void*>(CountedWaitMany),
     reinterpret_cast<void**>(&realWaitMany)},
    {"kernel32.dll", "Sleep", reinterpret_cast<void*>(CountedSleep),
     reinterpret_cast<void**>(&realSleep)},
};

// DLL names are compared without regard to case, since import tables spell them as the linker
// pleased (KERNEL32.dll, kernel32.dll); exported function names are case-sensitive. Null tells the
// caller to leave the slot alone.
const Redirect* Find(const char* library, const char* name) {
    for (const Redirect& r : kRedirects)
        if (_stricmp(r.library, library) == 0 && std::strcmp(r.name, name) == 0)
            return &r;
    return nullptr;
}

// Walks the module's import descriptors and rewrites the slots of the
// functions above; answers how many heap functions were redirected.
int RedirectImports(HMODULE module) {
    // The handle of a loaded module is the address its image is mapped at, and the offsets in its
    // headers count from there.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A module without an import table has nothing to redirect.
    if (imports.VirtualAddress == 0)
        return 0;
    int heapFunctions = 0;
    // The descriptor array carries no count; an entry with a zero Name ends it.
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         d->Name != 0; ++d) {
        const char* library = reinterpret_cast<const char*>(base + d->Name);
        // Loading overwrites the FirstThunk array with the resolved addresses, so the names are
        // read from the OriginalFirstThunk array, which keeps them.
        const DWORD lookup = d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + lookup);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        // The two arrays run in parallel: the nth name belongs to the nth slot, so both must
        // advance together, also on every continue.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const Redirect* r = Find(library, reinterpret_cast<const char*>(byName->Name));
            if (r == nullptr)
                continue;
            DWORD protection = 0;
            // Import slots may lie in read-only memory, where a plain write would fault. If the
            // page cannot be opened, the slot keeps the real function and is not counted.
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                                &protection))
                continue;
            *r->original = reinterpret_cast<void*>(slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(r->standIn);
            // Puts the old protection back. The call demands a place for the previous value, and
            // the same variable serves.
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            // Kernel functions are left out of the answer, because a module may well import none
            // of them; Watch judges by the heap functions.
            if (_stricmp(r->library, "msvcrt.dll") == 0)
                ++heapFunctions;
        }
    }
    return heapFunctions;
}

}   // namespace

// Relaxed order is enough: Begin stores the mark before it releases `active`, and OnCountingThread
// reads the mark after acquiring `active`.
void MarkThisThread() { marked.store(GetCurrentThreadId(), std::memory_order_relaxed); }
bool IsMarkedThread() { return marked.load(std::memory_order_relaxed) == GetCurrentThreadId(); }

bool Watch(void* module, std::string& failure) {
    if (module == nullptr) {
        failure = "no module";
        return false;
    }
    // Must run once the module is loaded, since the slots are filled by then.
    if (RedirectImports(static_cast<HMODULE>(module)) < 4) {
        failure = "the module's imports of malloc, calloc, realloc and free were not all found";
        return false;
    }
    return true;
}

namespace {
// The first takenCount entries are the slots held; FreeThreadBlockSlots gives exactly these back.
DWORD takenSlots[TLS_MINIMUM_AVAILABLE];
int takenCount = 0;
}   // namespace

// TLS_MINIMUM_AVAILABLE slots sit in the thread block; once they are gone,
// TlsAlloc answers expansion slots.
void TakeThreadBlockSlots() {
    // The bound also keeps the index inside takenSlots.
    while (takenCount < TLS_MINIMUM_AVAILABLE) {
        const DWORD slot = TlsAlloc();
        if (slot == TLS_OUT_OF_INDEXES)
            break;
        takenSlots[takenCount++] = slot;
        // An index past the block shows that the block is used up. That slot is recorded first, so
        // it is freed as well. If 10 of the 64 were in use before, 54 block slots and one
        // expansion slot are taken, and takenCount ends at 55.
        if (slot >= TLS_MINIMUM_AVAILABLE)
            break;
    }
}

// Counts back down to zero, so the slots can be taken again later; with none held it does nothing.
void FreeThreadBlockSlots() {
    while (takenCount > 0)
        TlsFree(takenSlots[--takenCount]);
}

}   // namespace heap_count
