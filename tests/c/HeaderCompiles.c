/* The public header as a C host sees it: it must build alone as strict C99,
 * and on i686 a C compiler must lay the structures out as the module does. */
#include "CommonCorvandelworks.h"

#if INTPTR_MAX == INT32_MAX
/* C99 has no static assertion: a negative array size stops the build. */
typedef char vc_check_engine[sizeof(EngineInterface) == 104 ? 1 : -1];
/* Offsets are checked besides sizes because two swapped fields of equal size leave the size
   unchanged. At offset 100 of 104 bytes, four bytes remain from processSole to the end. */
typedef char vc_check_engine_sole[offsetof(EngineInterface, processSole) == 100 ? 1 : -1];
typedef char vc_check_engine_name[offsetof(EngineInterface, name) == 56 ? 1 : -1];
typedef char vc_check_block[offsetof(AudioBlock, inPlace) == 76 ? 1 : -1];
typedef char vc_check_opcodes[sizeof(OpcodesInterface) == 132 ? 1 : -1];
typedef char vc_check_opcodes_object[offsetof(OpcodesInterface, object) == 68 ? 1 : -1];
typedef char vc_check_info[sizeof(ParamInfo) == 32 ? 1 : -1];
/* Should queryOption move to 60, say, the array size becomes -1 and compilation stops here. */
typedef char vc_check_callbacks[offsetof(HostCallbacks, queryOption) == 56 ? 1 : -1];
typedef char vc_check_state[sizeof(EditorState) == 264 ? 1 : -1];
typedef char vc_check_host_info[offsetof(HostInfo, noTail) == 16 ? 1 : -1];
#endif

int corvandel_header_c_check(void);

/* The calling convention has to agree with the pointer in EngineObserver, or the initializer of
   `observer` below would not match its type. */
static intptr_t VC_CDECL ObserveNothing(EngineObserver* observer, int32_t event, intptr_t a,
                                        intptr_t b) {
    (void)observer;
    (void)a;
    (void)b;
    return event == VC_EVENT_QUERY ? 1 : 0;
}

int corvandel_header_c_check(void) {
    /* The initializers go by position, so they follow the header's field order; more values than a
       structure has fields is an error in C. */
    AudioFormat format = {44100, 2, 0, 16};
    FormatCheck check = {2, 0, 44100, 0, 16};
    EngineObserver observer = {ObserveNothing};
    PlugInEntry entry = {"Echo", 0, 0, 0, 1};
    ParamInfo info = {VC_PARAM_NUMBER, 0.0f, 1.0f, 0.01f, "ms", 152, 0, 0};
    TailBlock tail = {0, 0, 0, 0, 1};
    HostInfo hostInfo = {{0}, 0, {0}};
    AudioBlock block = {{0}, 0, 0, {0}, 0, {0}, 0};
    /* Null pointers suffice to show that the function types can be named from C; neither is
       called. */
    VcGetNumberOfPlugInsFn count = 0;
    EngineDispatchFn dispatch = 0;
    int32_t status = VC_STATUS_METER_ALLOC_FAILED;
    /* An array with an initializer cannot have variable length, so VC_CREATOR_SIZE must be a
       constant expression. */
    char creator[VC_CREATOR_SIZE] = {0};

    /* Ten milliseconds of sound: 44100 / 100 = 441 samples. */
    block.sampleCount = format.sampleRate / 100;
    (void)count;
    (void)dispatch;
    /* The sum puts the values and constants to use in C expressions. Its notify call goes through
       the structure's pointer and yields 1 for the query event. */
    return (int)(observer.notify(&observer, VC_EVENT_QUERY, 0, 0) + check.inChannels + entry.kind +
                 info.kind + tail.one + block.sampleCount + (status != VC_STATUS_OK) +
                 VC_OP_HOOK_79 + VC_SELECT_CHANGED_FROZEN + (VC_OP_SOLE_OWNER == 80) +
                 (VC_SOLE_OWNER_KEY != 0) + hostInfo.noTail + creator[0] +
                 (VC_STATUS_NO_FORMAT != VC_STATUS_OK) +
                 (VcDisplayScale("%", format.sampleRate) > 1.0));
}
