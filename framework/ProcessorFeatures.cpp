#include "framework/ProcessorFeatures.h"

const bool processorHasAvx = ProcessorHasAvx();

#if defined(CORVANDEL_AVX_LOOPS)
// Called only when processorHasAvx: the instruction needs AVX.
__attribute__((target("avx"))) void ZeroUpperHalves() { __builtin_ia32_vzeroupper(); }
#else
void ZeroUpperHalves() {}
#endif
