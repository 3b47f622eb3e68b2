#include "framework/DenormalScope.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define CORVANDEL_HAS_MXCSR 1
#endif

#if defined(_WIN32)
#include <windows.h>
#include <winternl.h>
#endif

namespace {

#ifdef CORVANDEL_HAS_MXCSR
constexpr uint32_t kFlushToZero = 0x8000;        // MXCSR bit 15
constexpr uint32_t kDenormalsAreZero = 0x0040;   // MXCSR bit 6

uint32_t Read() { return _mm_getcsr(); }
void Write(uint32_t value) { _mm_setcsr(value); }
#else
uint32_t Read() { return 0; }
void Write(uint32_t) {}
#endif

// A write of MXCSR costs more than a read, so it is skipped when nothing would change.
void Switch(uint32_t from, uint32_t to) {
    if (from != to)
        Write(to);
}

// The innermost open scope of the calling thread; its saved MXCSR is the one
// of the innermost caller outside the module.
thread_local DenormalScope* innermostFallback = nullptr;

#if defined(_WIN32)
// The compiler's thread_local is emulated on this target (a runtime call per
// lookup, a noticeable share of a short block), so the pointer lives in a
// Windows TLS slot of our own, read straight from the thread block. Slots past
// the first 64 or no slot at all leave it in the emulated variable.
class ThreadSlot {
    static TEB* ThreadBlock() {
#if defined(__i386__)
        // What NtCurrentTeb does; its header form trips -Warray-bounds on this compiler.
        TEB* teb;
        __asm__("movl %%fs:0x18, %0" : "=r"(teb));
        return teb;
#else
        return NtCurrentTeb();
#endif
    }

public:
    ThreadSlot() : index(TlsAlloc()) {}
    ~ThreadSlot() {
        if (index != TLS_OUT_OF_INDEXES)
            TlsFree(index);
    }
    ThreadSlot(const ThreadSlot&) = delete;
    ThreadSlot& operator=(const ThreadSlot&) = delete;

    DenormalScope*& Get() {
        if (index < 64)   // TLS_MINIMUM_AVAILABLE: the slots inside the thread block
            return *reinterpret_cast<DenormalScope**>(&ThreadBlock()->TlsSlots[index]);
        return innermostFallback;
    }

private:
    DWORD index;
};

ThreadSlot threadSlot;

DenormalScope*& Innermost() { return threadSlot.Get(); }
#else
DenormalScope*& Innermost() { return innermostFallback; }
#endif

}  // namespace

void DenormalScope::Enter() {
    saved = Read();
    DenormalScope*& innermost = Innermost();
    outer = innermost;
    innermost = this;
#ifdef CORVANDEL_HAS_MXCSR
    Switch(saved, saved | kFlushToZero | kDenormalsAreZero);
#endif
}

// The caller's MXCSR comes back whole: flags raised inside are not left behind.
void DenormalScope::Leave() {
    Switch(Read(), saved);
    Innermost() = outer;
}

DenormalScope::HostCall::HostCall() {
    const DenormalScope* scope = Innermost();
    active = scope != nullptr;
    if (!active)
        return;
    inner = Read();
    Switch(inner, scope->saved);
}

DenormalScope::HostCall::~HostCall() {
    if (active)
        Switch(Read(), inner);
}
