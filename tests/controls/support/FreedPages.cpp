#include "tests/controls/support/FreedPages.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace freed_pages {
namespace {

constexpr size_t kPage = 4096;
// Address space set aside once; allocations past it go to the heap as usual.
constexpr size_t kRegionBytes = 256u << 20;

// Each block starts this far into its first page, behind the size of its pages.
constexpr size_t kHeader = 16;

std::atomic<int> armed{0};
std::atomic<size_t> used{0};
std::atomic<char*> region{nullptr};

bool InRegion(const void* p) {
    const char* c = static_cast<const char*>(p);
    const char* r = region.load();
    return r != nullptr && c >= r && c < r + kRegionBytes;
}

LONG CALLBACK ReportFreedAccess(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
        const auto* at = reinterpret_cast<const void*>(record->ExceptionInformation[1]);
        if (Freed(at))
            std::fprintf(stderr, "use after free: freed memory at %p was %s\n", at,
                         record->ExceptionInformation[0] == 8   ? "executed"
                         : record->ExceptionInformation[0] == 1 ? "written"
                                                                : "read");
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

void* Allocate(size_t size) {
    if (region.load() == nullptr)
        return nullptr;
    const size_t span = (kHeader + size + kPage - 1) / kPage * kPage;
    const size_t offset = used.fetch_add(span);
    if (offset + span > kRegionBytes)
        return nullptr;
    auto* pages =
        static_cast<char*>(VirtualAlloc(region.load() + offset, span, MEM_COMMIT, PAGE_READWRITE));
    if (pages == nullptr)
        return nullptr;
    *reinterpret_cast<size_t*>(pages) = span;
    return pages + kHeader;
}

// The pages stay set aside, so nothing else is ever placed there. A second
// free of the same block faults on its header.
void Release(void* p) {
    char* pages = static_cast<char*>(p) - kHeader;
    const size_t span = *reinterpret_cast<size_t*>(pages);
    DWORD old = 0;
    VirtualProtect(pages, span, PAGE_NOACCESS, &old);
}

}   // namespace

Armed::Armed() {
    if (region.load() == nullptr) {
        region =
            static_cast<char*>(VirtualAlloc(nullptr, kRegionBytes, MEM_RESERVE, PAGE_NOACCESS));
        AddVectoredExceptionHandler(1, ReportFreedAccess);
    }
    ++armed;
}

Armed::~Armed() { --armed; }

bool Freed(const void* pointer) {
    if (!InRegion(pointer))
        return false;
    MEMORY_BASIC_INFORMATION info{};
    return VirtualQuery(pointer, &info, sizeof info) != 0 && info.State == MEM_COMMIT &&
           info.Protect == PAGE_NOACCESS;
}

}   // namespace freed_pages

// The test program's allocator: the heap, or freed_pages while armed.
void* operator new(size_t size) {
    void* p = nullptr;
    if (freed_pages::armed.load() > 0)
        p = freed_pages::Allocate(size);
    if (p == nullptr)
        p = std::malloc(size != 0 ? size : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}

void* operator new[](size_t size) { return operator new(size); }

void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return operator new(size, std::nothrow);
}

void operator delete(void* p) noexcept {
    if (p == nullptr)
        return;
    if (freed_pages::InRegion(p))
        freed_pages::Release(p);
    else
        std::free(p);
}

void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }
