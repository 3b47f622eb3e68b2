// What the processor running the module offers beyond the build's SSE2, for
// the few loops that pick a wider form at load. Such loops compute per lane
// what the narrow ones do, so the choice never changes a result.
#pragma once

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <immintrin.h>
// Loops in __attribute__((target("avx"))) functions may be built.
#define CORVANDEL_AVX_LOOPS 1
#endif

// After a host's 256-bit code, vzeroupper or not, a 32-bit process runs legacy
// SSE loops up to a quarter slower for about half a millisecond on some
// processors; their VEX encoding does not. So in the i686 build a hot loop
// written with 128-bit intrinsics gets a target("avx") twin of the same body,
// picked where processorHasAvx (the same operations on the same lanes, so the
// same samples). A 64-bit process does not see that and keeps one loop.
// A twin is 128-bit code only: with AVX alone the compiler joins copies and
// stores into 256-bit ones, the kind of code after which legacy SSE runs slower.
#if defined(CORVANDEL_AVX_LOOPS) && defined(__i386__)
#define CORVANDEL_VEX_TWINS 1
#define CORVANDEL_VEX_TWIN __attribute__((target("avx,prefer-vector-width=128")))
#endif

// True when AVX code runs here: the processor has it and the system saves
// the wide registers. Safe from static initialisation, which may come before
// the runtime's own detection.
inline bool ProcessorHasAvx() {
#if defined(CORVANDEL_AVX_LOOPS)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
#else
    return false;
#endif
}

// Legacy SSE code after AVX code that left the upper halves of the wide
// registers dirty runs several times slower on some processors, each write
// of an xmm register then waiting for the old contents; the module's loops
// are legacy SSE in the i686 build. Hosts and other plug-ins leave that state
// behind, so every entry that renders audio clears it first: one vzeroupper
// where the processor has AVX (checked once, at load), nothing elsewhere.
// Written in place, not called: the entries run it every block. It keeps the
// low halves, the only part code built without AVX has in use, so nothing
// the compiler holds is clobbered.
extern const bool processorHasAvx;

inline void ClearUpperHalves() {
#if defined(CORVANDEL_AVX_LOOPS)
    if (processorHasAvx)
        __asm__ volatile("vzeroupper");
#endif
}
