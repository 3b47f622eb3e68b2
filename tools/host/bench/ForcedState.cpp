#include "tools/host/bench/ForcedState.h"

#include "tools/host/engine/HostKit.h"
#include "tools/host/platform/Platform.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

bool HasAvx() {
    static const bool avx = [] {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
#else
        return false;
#endif
    }();
    return avx;
}

// Reads the module file beside the executable: a host reads its project and
// its audio before it plays.
void ReadAFile() {
    const std::string path = platform::DefaultModulePath();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    std::vector<char> buffer(1 << 16);
    while (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
    }
    std::fclose(file);
}

// 256-bit writes of every vector register and no vzeroupper afterwards. In
// assembly, because a compiler ends its own AVX functions with vzeroupper.
void DirtyUpperHalves() {
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
    static const float one = 1.0f;
    __asm__ volatile("vbroadcastss %0, %%ymm0\n\t"
                     "vbroadcastss %0, %%ymm1\n\t"
                     "vbroadcastss %0, %%ymm2\n\t"
                     "vbroadcastss %0, %%ymm3\n\t"
                     "vbroadcastss %0, %%ymm4\n\t"
                     "vbroadcastss %0, %%ymm5\n\t"
                     "vbroadcastss %0, %%ymm6\n\t"
                     "vbroadcastss %0, %%ymm7\n\t"
#if defined(__x86_64__)
                     "vbroadcastss %0, %%ymm8\n\t"
                     "vbroadcastss %0, %%ymm9\n\t"
                     "vbroadcastss %0, %%ymm10\n\t"
                     "vbroadcastss %0, %%ymm11\n\t"
                     "vbroadcastss %0, %%ymm12\n\t"
                     "vbroadcastss %0, %%ymm13\n\t"
                     "vbroadcastss %0, %%ymm14\n\t"
                     "vbroadcastss %0, %%ymm15\n\t"
#endif
                     :
                     : "m"(one)
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7"
#if defined(__x86_64__)
                       ,
                       "xmm8", "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15"
#endif
    );
#endif
}

// A host has more threads than its audio thread (its window's, at least). A
// process that never started one runs some C runtimes' locks without their
// locked instructions, which no host would see; one parked thread, started
// once and never woken, makes the lock cost what it costs in a host.
void StartAParkedThread() {
    static const bool started = [] {
        std::thread([] {
            for (;;)
                std::this_thread::sleep_for(std::chrono::hours(24));
        }).detach();
        return true;
    }();
    (void)started;
}

}   // namespace

ForcedState ParseForcedState(const std::string& word) {
    if (word == "none")
        return ForcedState::AsFound;
    if (word == "slow")
        return ForcedState::Slow;
    if (word == "avx-dirty")
        return ForcedState::AvxDirty;
    throw UsageError("--forced-state takes none, slow or avx-dirty, not '" + word + "'");
}

const char* ForcedStateName(ForcedState state) {
    switch (state) {
    case ForcedState::Slow: return "slow";
    case ForcedState::AvxDirty: return "avx-dirty";
    default: return "as found";
    }
}

bool ForcedStateAvailable(ForcedState state) { return state != ForcedState::AvxDirty || HasAvx(); }

void EnterForcedState(ForcedState state) {
    if (state == ForcedState::AsFound)
        return;
    for (const std::string& name : platform::HostSystemLibraries())
        hostkit::OpenLibrary(name, nullptr);   // kept loaded, as a host keeps them
    ReadAFile();
    StartAParkedThread();
    RefreshForcedState(state);
}

void RefreshForcedState(ForcedState state) {
    if (state == ForcedState::AvxDirty && HasAvx())
        DirtyUpperHalves();
}
