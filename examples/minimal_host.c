/* minimal_host.c: the smallest complete host of the module, in C99. One
 * session in the order of the session comment in CommonCorvandelworks.h: an
 * impulse through the Echo with Feedback 1 at 75 %, mono, 48000 Hz, in place.
 * Usage: minimal_host [MODULE] (default: the module beside the program). */
#include "CommonCorvandelworks.h"

#include <stdio.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define MODULE_FILE "CommonCorvandelworks.dll"
#else
#include <dlfcn.h>
#define MODULE_FILE "./CommonCorvandelworks.so"
#endif

#define RATE 48000
#define BLOCK 512
#define BLOCKS 150 /* 1.6 s: the impulse and three repeats 500 ms apart */

static void* module;

/* Stores the export `name` into *slot, a function pointer of its type. */
static int Resolve(const char* name, void* slot) {
#if defined(_WIN32)
    FARPROC found = GetProcAddress((HMODULE)module, name);
#else
    void* found = dlsym(module, name);
#endif
    memcpy(slot, &found, sizeof found);
    if (found == NULL)
        fprintf(stderr, "minimal_host: the module lacks %s\n", name);
    return found != NULL;
}

static int32_t VC_CDECL Registered(const char* name, EngineFactory engine, EditorFactory editor,
                                   ParameterFactory parameters, int32_t kind) {
    (void)engine, (void)editor, (void)parameters;
    printf("registered: %s (kind %d)\n", name, (int)kind);
    return 1;
}

/* Every request answered 0: request 1 says "not host mode 2", so the stop
 * delivers no tail; request 18 gets no HostInfo. The Echo never sends 3. */
static int32_t VC_CDECL Answer(void* hostData, EngineInterface* engine, int32_t request,
                               intptr_t value, intptr_t zero) {
    (void)hostData, (void)engine, (void)request, (void)value, (void)zero;
    return 0;
}

static int Fail(const char* what, long status) {
    fprintf(stderr, "minimal_host: %s (0x%08lX)\n", what, (unsigned long)status);
    return 1;
}

static int Session(void) {
    VcRegisterAllPlugInFn registerAll;
    VcGetNumberOfPlugInsFn numberOfPlugIns;
    VcGetPlugInNameFromDllFn plugInName;
    VcGetCreatorOfPlugInFn creatorOf;
    VcIsAdditionalPlugInDllFn isAdditional;
    VcCanUnloadDllFn canUnload;
    HostCallbacks callbacks;
    EngineFactory newEngine = NULL;
    EditorFactory newEditor = NULL;
    ParameterFactory newSet = NULL;
    EngineInterface* echo;
    OpcodesInterface* set;
    AudioFormat format = {RATE, 1, 0, 32};
    ParamInfo info;
    char name[40];
    char creator[VC_CREATOR_SIZE];
    int32_t version = 0, kind = 0, feedback = -1, live;
    intptr_t status;
    float buffer[BLOCK];
    float* channels[1];
    AudioBlock block;
    int i, b;

    if (!Resolve("VcRegisterAllPlugIn", &registerAll) ||
        !Resolve("VcGetNumberOfPlugIns", &numberOfPlugIns) ||
        !Resolve("VcGetPlugInNameFromDll", &plugInName) ||
        !Resolve("VcGetCreatorOfPlugIn", &creatorOf) ||
        !Resolve("VcIsAdditionalPlugInDll", &isAdditional) ||
        !Resolve("VcCanUnloadDll", &canUnload))
        return 1;

    /* List: works before registration. One byte is kept for the zero. */
    isAdditional(&version, creator);
    printf("module: %s, version 0x%X, %d effects\n", creator, (unsigned)version,
           (int)numberOfPlugIns());
    for (i = 0; i < numberOfPlugIns(); ++i) {
        memset(name, 0, sizeof name);
        plugInName((uint32_t)i, name, (int32_t)sizeof name - 1, &kind);
        printf("  %d %s\n", i, name);
    }

    /* Register: the table is copied, so a local one will do. */
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.registerPlugIn = Registered;
    registerAll(&callbacks);

    /* Create: the host's own set for the values it changes, then the engine. */
    if (!creatorOf("Echo", 1, &newEngine, &newEditor, &newSet))
        return Fail("no Echo in this module", 0);
    set = newSet();
    echo = newEngine(Answer, NULL, NULL); /* null set: the Echo's default values */
    if (set == NULL || echo == NULL)
        return Fail("the Echo could not be created", 0);

    /* Prepare, then format: the same format again only gives it back. */
    status = echo->dispatch(echo, VC_OP_PREPARE, (intptr_t)&format, 0);
    if (status == VC_STATUS_OK)
        status = echo->dispatch(echo, VC_OP_FORMAT_CHANGE, (intptr_t)&format, 0);
    if (status != VC_STATUS_OK)
        return Fail("the Echo refused mono at 48000 Hz", (long)status);
    printf("format: %d Hz, 1 -> %d channel\n", (int)format.sampleRate, (int)format.channelCount);

    /* Apply: values are raw, a "%" parameter holds 0..1. */
    for (i = 0; i < set->parameterCount; ++i)
        if (strcmp(set->shortId(set, i), "fdb1") == 0)
            feedback = i;
    if (feedback < 0)
        return Fail("the Echo has no fdb1", 0);
    set->info(set, feedback, &info);
    set->setValue(set, feedback, 0.75f);
    printf("%s: %g to %g, unit \"%s\", set to 0.75 (75 %%); changed marks %d",
           set->paramName(set, feedback), info.minimum, info.maximum, info.unit,
           (int)set->changedCount);
    echo->apply(echo, set, feedback); /* reads that one index: its mark is cleared */
    printf(" -> %d\n", (int)set->changedCount);

    /* Start, then process an impulse in place, one block at a time. */
    if (echo->dispatch(echo, VC_OP_START, 0, 0) != VC_STATUS_OK)
        return Fail("the Echo did not start", 0);
    channels[0] = buffer;
    memset(&block, 0, sizeof block);
    block.inputs = channels;
    block.sampleCount = BLOCK;
    block.inPlace = 1;
    for (b = 0; b < BLOCKS; ++b) {
        memset(buffer, 0, sizeof buffer);
        buffer[0] = b == 0 ? 1.0f : 0.0f;
        if (echo->process(echo, &block) != BLOCK)
            return Fail("a block was not processed", 0);
        for (i = 0; i < BLOCK; ++i)
            if (buffer[i] != 0.0f)
                printf("frame %6d: %.9g\n", b * BLOCK + i, buffer[i]);
    }

    /* Stop, release, close; then the set the host made. */
    echo->dispatch(echo, VC_OP_STOP, 0, 0);
    echo->dispatch(echo, VC_OP_RELEASE, 0, 0);
    echo->dispatch(echo, VC_OP_CLOSE, 0, 0);
    set->release(set);

    live = canUnload();
    printf("live objects: %d\n", (int)live);
    return live == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : MODULE_FILE;
    int result;
#if defined(_WIN32)
    module = (void*)LoadLibraryA(path);
#else
    module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
#endif
    if (module == NULL) {
        fprintf(stderr, "minimal_host: cannot load %s\n", path);
        return 1;
    }
    result = Session();
    if (result == 0) { /* unload only when nothing of the module is alive */
#if defined(_WIN32)
        FreeLibrary((HMODULE)module);
#else
        dlclose(module);
#endif
    }
    return result;
}
