#include "framework/DenormalScope.h"

#if defined(__SSE__) || defined(__x86_64__) || defined(_M_X64)
#include <xmmintrin.h>
#define CORVANDEL_HAS_MXCSR 1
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

// The MXCSR of the innermost caller outside the module on this thread.
thread_local uint32_t callerMxcsr = 0;
thread_local bool insideScope = false;

}  // namespace

DenormalScope::DenormalScope() : saved(Read()), outerBefore(callerMxcsr), wasActive(insideScope) {
    callerMxcsr = saved;
    insideScope = true;
#ifdef CORVANDEL_HAS_MXCSR
    Write(saved | kFlushToZero | kDenormalsAreZero);
#endif
}

DenormalScope::~DenormalScope() {
    Write(saved);
    callerMxcsr = outerBefore;
    insideScope = wasActive;
}

DenormalScope::HostCall::HostCall() : active(insideScope) {
    if (!active)
        return;
    inner = Read();
    Write(callerMxcsr);
}

DenormalScope::HostCall::~HostCall() {
    if (active)
        Write(inner);
}
