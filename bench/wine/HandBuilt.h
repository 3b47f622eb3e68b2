// What the hand-built programs of bench/wine share: the time-stamp counter,
// loading a module build and finding one effect's engine factory in it, and
// fxhost bench's noise.
#pragma once

#include "CommonCorvandelworks.h"
#include "tools/host/bench/BenchLoop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hand_built {

inline unsigned long long Ticks() {
    unsigned low, high;
    __asm__ volatile("lfence; rdtsc; lfence" : "=a"(low), "=d"(high));
    return (static_cast<unsigned long long>(high) << 32) | low;
}

#ifdef _WIN32
inline void* Open(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
inline void* Symbol(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
#else
inline void* Open(const char* path) { return dlopen(path, RTLD_NOW); }
inline void* Symbol(void* module, const char* name) { return dlsym(module, name); }
#endif

inline const char*& Wanted() {
    static const char* name = nullptr;
    return name;
}
inline EngineFactory& Found() {
    static EngineFactory factory = nullptr;
    return factory;
}
inline int32_t VC_CDECL Register(const char* name, EngineFactory engine, EditorFactory,
                                 ParameterFactory, int32_t) {
    if (std::strcmp(Wanted(), name) == 0)
        Found() = engine;
    return 0;
}
inline int32_t VC_CDECL Answer(void*, EngineInterface*, int32_t, intptr_t, intptr_t) { return 0; }

// The engine factory of `effect` in the module at `path`; ends the program when there is none.
inline EngineFactory FactoryOf(const char* path, const char* effect) {
    void* module = Open(path);
    if (module == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", path);
        std::exit(1);
    }
    Wanted() = effect;
    Found() = nullptr;
    HostCallbacks callbacks{};
    callbacks.registerPlugIn = Register;
    reinterpret_cast<VcRegisterAllPlugInFn>(Symbol(module, "VcRegisterAllPlugIn"))(&callbacks);
    if (Found() == nullptr) {
        std::fprintf(stderr, "no effect %s in %s\n", effect, path);
        std::exit(1);
    }
    return Found();
}

// A started engine at 48000 Hz with `channels` in; `outChannels` gets what it puts out.
inline EngineInterface* Started(EngineFactory factory, int channels, int* outChannels = nullptr) {
    EngineInterface* engine = factory(Answer, nullptr, nullptr);
    AudioFormat format{48000, channels, 0, 32};
    engine->dispatch(engine, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0);
    AudioFormat output{48000, channels, 0, 32};
    engine->dispatch(engine, VC_OP_FORMAT_CHANGE, reinterpret_cast<intptr_t>(&output), 0);
    HostInfo info{};
    engine->dispatch(engine, VC_OP_START, reinterpret_cast<intptr_t>(&info), 0);
    if (outChannels != nullptr)
        *outChannels = output.channelCount;
    return engine;
}

inline void Closed(EngineInterface* engine) {
    engine->dispatch(engine, VC_OP_STOP, 0, 0);
    engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
    engine->dispatch(engine, VC_OP_CLOSE, 0, 0);
}

}   // namespace hand_built
