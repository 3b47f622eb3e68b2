/*
 * CommonCorvandelworks.h: the binary interface of the CommonCorvandelworks
 * effect module, for host authors. C99, no C++ required.
 *
 * The module offers seven effects, always in this order: "Leveler",
 * "Leveler Multi", "Reverb", "AutoPanner", "Chorus", "Echo", "StereoExpander".
 * A host loads the module, hands it a HostCallbacks table and, per inserted
 * effect, creates an engine, a parameter set and an editor through the three
 * factories of the effect's PlugInEntry. It then talks to each object only
 * through the flat structure the factory answered.
 *
 * Every function pointer in these structures and every export is cdecl.
 * Pointer-sized words are pointers or intptr_t, 32-bit words are int32_t.
 * On i686 the byte offsets given beside the fields hold exactly; on x86-64
 * the field order is the same with natural alignment.
 *
 * Platform notes for the native (x86-64 Linux) build: there is no window
 * system, so the unload notice (message 1029 to the "AudioEngine" window)
 * goes nowhere and the editor factories answer null.
 */
#ifndef COMMON_CORVANDELWORKS_H
#define COMMON_CORVANDELWORKS_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && !defined(_WIN64)
#define VC_CDECL __cdecl
#define VC_STDCALL __stdcall
#else
#define VC_CDECL
#define VC_STDCALL
#endif

#if defined(CORVANDEL_BUILDING_MODULE)
#if defined(_WIN32)
#define VC_EXPORT __declspec(dllexport)
#else
#define VC_EXPORT __attribute__((visibility("default")))
#endif
#else
#define VC_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes (0 is success) -------------------------------------- */
#define VC_STATUS_OK                     0x00000000
#define VC_STATUS_CHANNELS_REFUSED       0x20031002 /* channel count not accepted */
#define VC_STATUS_CHANNELS_REFUSED_PS    0x20031006 /* StereoExpander's channel check */
#define VC_STATUS_TAIL_STOPPED           0x20031009 /* the host stopped a tail delivery */
#define VC_STATUS_PREPARE_EXCEPTION      0x20031011 /* prepare failed by an exception */
#define VC_STATUS_METER_ALLOC_FAILED     0x20024016 /* metering arrays could not be allocated */
#define VC_STATUS_ADDING_UNSUPPORTED     ((int32_t)0xDFFCEFF5) /* StereoExpander has no adding process */
#define VC_STATUS_RESERVED4              ((int32_t)0xDFFCEFF1) /* reserved engine slot 4 */
#define VC_STATUS_RESERVED5              ((int32_t)0xDFFCEFF0) /* reserved engine slot 5 */

/* ---- Forward declarations ---------------------------------------------- */
typedef struct EngineInterface EngineInterface;
typedef struct OpcodesInterface OpcodesInterface;
typedef struct EditorInterface EditorInterface;
typedef struct EngineObserver EngineObserver;

/* ---- Host structures handed to engines -------------------------------- */

/* One block of audio, owned by the host and only read by the module. */
typedef struct AudioBlock {
    int32_t reserved[8];   /* 0  */
    float** inputs;        /* 32 one buffer per input channel */
    float** outputs;       /* 36 one buffer per output channel, or null */
    int32_t reserved2[2];  /* 40 */
    int32_t sampleCount;   /* 48 samples per channel; negative counts as 0 */
    int32_t reserved3[6];  /* 52 */
    int32_t inPlace;       /* 76 nonzero with null outputs: output = inputs */
} AudioBlock;

/* Negotiated format, read and written by opcodes 3 and 5. */
typedef struct AudioFormat {
    int32_t sampleRate;    /* 0 */
    int32_t channelCount;  /* 4 */
    int32_t third;         /* 8  answered as 0 for an unchanged format */
    int32_t bitsPerSample; /* 12 stored and given back, never interpreted */
} AudioFormat;

/* Record of opcode 29 (format check). */
typedef struct FormatCheck {
    int32_t inChannels;    /* 0 */
    int32_t outChannels;   /* 4  written */
    int32_t sampleRate;    /* 8 */
    int32_t third;         /* 12 */
    int32_t bitsPerSample; /* 16 */
} FormatCheck;

/* Tail samples delivered to the host with request 4. */
typedef struct TailBlock {
    float** buffers;          /* 0 */
    int32_t sampleCount;      /* 4 */
    int32_t channelCount;     /* 8 */
    EngineInterface* engine;  /* 12 the sending engine */
    int32_t one;              /* 16 always 1 */
} TailBlock;

/* The engine's call back into the host: (host data, engine, request, value, 0). */
typedef int32_t (VC_CDECL *HostRequest)(void* hostData, EngineInterface* engine,
                                        int32_t request, intptr_t value, intptr_t zero);

/* Requests an engine sends through HostRequest. */
enum {
    VC_REQUEST_MODE = 1,          /* value 0; an answer of 2 is host mode 2 */
    VC_REQUEST_FORMAT_CHANGED = 3,/* value 0; the host should send opcode 5 again */
    VC_REQUEST_TAIL = 4,          /* value: TailBlock*; answer 0 stops the delivery */
    VC_REQUEST_INFO = 18          /* value: void** zeroed slot for the host's information record */
};
#define VC_HOST_MODE_2 2

/* Observer: a host object whose first word is this function. */
typedef intptr_t (VC_CDECL *EngineObserverFn)(EngineObserver* observer, int32_t event,
                                              intptr_t a, intptr_t b);
struct EngineObserver {
    EngineObserverFn notify;
};
/* Argument of opcode 64: makes an observer for the engine's own parameter set. */
typedef EngineObserver* (VC_CDECL *ObserverFactory)(OpcodesInterface* parameters);

/* Observer events sent by the dispatcher. */
enum {
    VC_EVENT_FORMAT_INFO = 2,     /* a: int32_t[2] {output rate, input channels} */
    VC_EVENT_DETACH_1 = 3,
    VC_EVENT_QUERY = 4,           /* the answer is opcode 66's answer */
    VC_EVENT_DETACH_2 = 5,
    VC_EVENT_FORMAT_CHANGED = 6,  /* a: AudioFormat* */
    VC_EVENT_FORWARD_7 = 7,
    VC_EVENT_REPORT_REQUEST = 8,  /* a: OpcodesInterface*, b: selection */
    VC_EVENT_SWITCHES = 9,
    VC_EVENT_STARTED = 11,
    VC_EVENT_STOPPED = 12,
    VC_EVENT_FORWARD_13 = 13,
    VC_EVENT_FORWARD_14 = 14,
    VC_EVENT_ATTACHED = 22,       /* a: EngineInterface* */
    VC_EVENT_FORWARD_25 = 25
};

/* ---- Engine ------------------------------------------------------------ */
typedef intptr_t (VC_CDECL *EngineDispatchFn)(EngineInterface* engine, int32_t opcode,
                                              intptr_t a, intptr_t b);
typedef int32_t (VC_CDECL *EngineProcessFn)(EngineInterface* engine, AudioBlock* block);
typedef void (VC_CDECL *EngineParametersFn)(EngineInterface* engine, OpcodesInterface* set,
                                            int32_t selection);

struct EngineInterface {
    int32_t formatPolicy;              /* 0  1 once named; the host may set 2 or 4 */
    EngineDispatchFn dispatch;         /* 4 */
    EngineProcessFn process;           /* 8  replaces the output */
    EngineProcessFn processAdding;     /* 12 adds to the output */
    EngineParametersFn apply;          /* 16 set -> engine */
    EngineParametersFn report;         /* 20 engine -> set */
    void* engine;                      /* 24 the engine object */
    EngineObserver* observer;          /* 28 */
    OpcodesInterface* parameters;      /* 32 own set while prepared */
    int32_t bypassed;                  /* 36 */
    int32_t kindWord;                  /* 40 3, or 1 for StereoExpander */
    void* engine2;                     /* 44 the engine object again */
    int32_t version;                   /* 48 4096 */
    char tag[4];                       /* 52 "kWvC" */
    char name[40];                     /* 56 zero-terminated, at most 39 characters */
    int32_t reserved;                  /* 96 0 */
};

/* Dispatcher opcodes (a, b as noted). */
enum {
    VC_OP_CLOSE = 2,              /* destroys the engine; answers 1 */
    VC_OP_PREPARE = 3,            /* a: AudioFormat*; answers status */
    VC_OP_RELEASE = 4,
    VC_OP_FORMAT_CHANGE = 5,      /* a: AudioFormat* */
    VC_OP_START = 6,
    VC_OP_STOP = 7,
    VC_OP_GET_EXTENSION = 8,
    VC_OP_SET_METER_DELAY = 9,    /* b: samples */
    VC_OP_IN_CHANNELS = 10,
    VC_OP_OUT_CHANNELS = 11,
    VC_OP_OUT_SAMPLE_RATE = 12,
    VC_OP_REPORT = 13,            /* a: OpcodesInterface*, b: selection */
    VC_OP_APPLY = 14,             /* a: OpcodesInterface*, b: selection */
    VC_OP_READ_IN_PEAKS = 15,     /* a: float buffer, b: entries */
    VC_OP_READ_IN_CLIPS = 16,     /* a: int32_t buffer, b: entries */
    VC_OP_IN_PEAK_ON = 17,        /* b nonzero locks it on */
    VC_OP_IN_PEAK_OFF = 18,
    VC_OP_IN_CLIP_ON = 19,
    VC_OP_IN_CLIP_OFF = 20,
    VC_OP_READ_OUT_PEAKS = 21,    /* answers newPeaks */
    VC_OP_READ_OUT_CLIPS = 22,
    VC_OP_OUT_PEAK_ON = 23,
    VC_OP_OUT_PEAK_OFF = 24,
    VC_OP_OUT_CLIP_ON = 25,
    VC_OP_OUT_CLIP_OFF = 26,
    VC_OP_SET_SWITCHES = 27,      /* a: int32_t[2] {effect off, mute} */
    VC_OP_GET_SWITCHES = 28,      /* a: int32_t[2] or null; answers off + 2 * mute */
    VC_OP_CHECK_FORMAT = 29,      /* a: FormatCheck* */
    VC_OP_HOOK_30 = 30,
    VC_OP_GET_FLOAT_INFO = 31,    /* a: float* */
    VC_OP_SET_BYPASS = 32,        /* b: new value; answers the old one */
    VC_OP_HOOK_33 = 33,
    VC_OP_LAST_STATUS = 34,
    VC_OP_HOOK_36 = 36,           /* a: int32_t[2], b: 8 */
    VC_OP_HOOK_37 = 37,
    VC_OP_HOOK_38 = 38,
    VC_OP_ATTACH_OBSERVER = 64,   /* a: ObserverFactory */
    VC_OP_DETACH_OBSERVER = 65,
    VC_OP_QUERY_OBSERVER = 66,
    VC_OP_FORWARD_13 = 67,
    VC_OP_FORWARD_14 = 68,
    VC_OP_FORWARD_7 = 69,
    VC_OP_REPORT_VIA_OBSERVER = 70,
    VC_OP_SET_OBSERVER = 71,      /* a: EngineObserver* or null, no events */
    VC_OP_FORWARD_25 = 72,
    VC_OP_HOOK_73 = 73,
    VC_OP_HOOK_74 = 74,
    VC_OP_BITS_PER_SAMPLE = 75,
    VC_OP_HOOK_76 = 76,
    VC_OP_GET_EXTENSION_2 = 78,
    VC_OP_HOOK_79 = 79
};

/* Format policies the host may store in formatPolicy. */
enum {
    VC_POLICY_DEFAULT = 1,        /* refused format: bypass */
    VC_POLICY_REFUSE = 2,         /* refused format: answer the refusal only */
    VC_POLICY_REPREPARE = 4       /* refused format: prepare anyway */
};

/* ---- Parameter sets ---------------------------------------------------- */

/* Kinds in ParamInfo.kind. */
enum {
    VC_PARAM_NUMBER_1 = 1,        /* treated like 2 */
    VC_PARAM_NUMBER = 2,          /* the editor formats the number */
    VC_PARAM_TEXT = 5             /* the text comes from the value-text entry */
};

/* Selections. Any other value selects that one index. */
enum {
    VC_SELECT_CHANGED = -1,
    VC_SELECT_USER = -2,
    VC_SELECT_OTHER = -3,
    VC_SELECT_ALL = -4,
    VC_SELECT_CHANGED_FROZEN = -5
};

typedef struct ParamInfo {
    int32_t kind;           /* 0 */
    float minimum;          /* 4 */
    float maximum;          /* 8 */
    float step;             /* 12 */
    const char* unit;       /* 16 */
    int32_t valuePosition;  /* 20 byte position of the value in the set object */
    int32_t untouched;      /* 24 never written */
    int32_t flags;          /* 28 */
} ParamInfo;

struct OpcodesInterface {
    void (VC_CDECL *release)(OpcodesInterface* self);                                     /* 0 */
    OpcodesInterface* (VC_CDECL *clone)(OpcodesInterface* self);                          /* 4 */
    int32_t (VC_CDECL *isValid)(OpcodesInterface* self);                                  /* 8 */
    void (VC_CDECL *copyFrom)(OpcodesInterface* self, OpcodesInterface* source);          /* 12 */
    int32_t (VC_CDECL *isUserParameter)(OpcodesInterface* self, int32_t index);           /* 16 */
    const char* (VC_CDECL *shortId)(OpcodesInterface* self, int32_t index);               /* 20 */
    const char* (VC_CDECL *paramName)(OpcodesInterface* self, int32_t index);             /* 24 */
    void (VC_CDECL *info)(OpcodesInterface* self, int32_t index, ParamInfo* record);      /* 28 */
    float (VC_CDECL *getValue)(OpcodesInterface* self, int32_t index);                    /* 32 */
    void (VC_CDECL *setValue)(OpcodesInterface* self, int32_t index, float value);        /* 36 */
    void (VC_CDECL *reserved11)(OpcodesInterface* self, intptr_t, intptr_t, intptr_t);    /* 40 */
    void (VC_CDECL *valueText)(OpcodesInterface* self, int32_t index, char* buffer,
                               int32_t size);                                             /* 44 */
    int32_t (VC_CDECL *reserved13)(OpcodesInterface* self, intptr_t, intptr_t, intptr_t); /* 48 */
    int32_t (VC_CDECL *admitsRead)(OpcodesInterface* self, int32_t index);                /* 52 */
    int32_t (VC_CDECL *admitsWrite)(OpcodesInterface* self, int32_t index);               /* 56 */
    void (VC_CDECL *setSelection)(OpcodesInterface* self, int32_t selection);             /* 60 */
    int32_t (VC_CDECL *getSelection)(OpcodesInterface* self);                             /* 64 */
    void* object;               /* 68 the parameter set object */
    int32_t parameterCount;     /* 72 */
    int32_t changedCount;       /* 76 */
    int32_t reserved;           /* 80 0 */
    int32_t version;            /* 84 4096 */
    char tag[4];                /* 88 "kWvC" */
    char name[32];              /* 92 zero-padded; 32 characters leave no zero */
    char reserved2[8];          /* 124 never written by the module */
};

/* ---- Editor ------------------------------------------------------------ */
typedef int32_t (VC_CDECL *EditorDispatchFn)(EditorInterface* editor, int32_t opcode,
                                             intptr_t a, intptr_t b);

struct EditorInterface {
    EditorDispatchFn dispatch;  /* 0 */
    void* owner;                /* 4 the editor object */
    int32_t reserved;           /* 8 -1 */
    int32_t version;            /* 12 from the parameter set */
    char tag[4];                /* 16 from the parameter set */
    char name[40];              /* 20 from the parameter set, at most 39 characters */
};

/* Record of editor opcodes 9 and 10. */
typedef struct EditorState {
    int32_t effectOff;          /* 0 */
    int32_t muted;              /* 4 */
    char presetName[256];       /* 8 */
} EditorState;

/* Editor opcodes. */
enum {
    VC_EDIT_OPEN = 2,             /* a: AudioFormat* or null */
    VC_EDIT_CLOSE = 3,
    VC_EDIT_IS_IDLE = 4,
    VC_EDIT_RELEASE = 5,          /* destroys the editor */
    VC_EDIT_SET_FORMAT = 6,       /* a: AudioFormat* */
    VC_EDIT_IMPORT = 7,           /* a: OpcodesInterface*, b: selection */
    VC_EDIT_EXPORT = 8,           /* a: OpcodesInterface*, b: selection */
    VC_EDIT_SET_STATE = 9,        /* a: EditorState* */
    VC_EDIT_GET_STATE = 10,       /* a: EditorState* */
    VC_EDIT_ENGAGE = 11,
    VC_EDIT_DISENGAGE = 12,
    VC_EDIT_SHOW = 13,
    VC_EDIT_HIDE = 14,
    VC_EDIT_ATTACH_ENGINE = 22,   /* a: EngineInterface* or null */
    VC_EDIT_GET_FRAME = 23,       /* a: window handle out */
    VC_EDIT_SET_TITLE_NUMBER = 24,
    VC_EDIT_COPY_PARAMETERS = 25, /* a: OpcodesInterface* takes the editor's values */
    VC_EDIT_SET_TITLE = 26,
    VC_EDIT_TAKE_EDITED = 27,     /* answers and clears the edited flag */
    VC_EDIT_EMBED_CREATE = 28,    /* a: window handle */
    VC_EDIT_EMBED_DESTROY = 29,
    VC_EDIT_EMBED_MESSAGE = 30,   /* a: four words: window, message, wParam, lParam */
    VC_EDIT_CONTENT_SIZE = 31,    /* a: int32_t[4] rectangle out */
    VC_EDIT_EMBED_WINDOW = 32     /* a: window handle */
};

/* Window messages exchanged with the host's "AudioEngine" window. */
#define VC_MSG_EDITOR_CLOSED 1026  /* wParam: EngineInterface*, lParam: EditorInterface* */
#define VC_MSG_UNLOAD 1029         /* wParam 0, lParam: the module handle */
#define VC_MSG_POSTED_CALL 33768   /* to an editor window: lParam record, word 5 a function */

/* ---- Module ------------------------------------------------------------ */
typedef EngineInterface* (VC_CDECL *EngineFactory)(HostRequest hostRequest, void* hostData,
                                                   OpcodesInterface* initialSet);
typedef EditorInterface* (VC_CDECL *EditorFactory)(OpcodesInterface* parameters);
typedef OpcodesInterface* (VC_CDECL *ParameterFactory)(void);
typedef void (VC_CDECL *HelpRequest)(int32_t topic);

typedef struct PlugInEntry {
    const char* name;               /* 0 */
    EngineFactory engineFactory;    /* 4 */
    EditorFactory editorFactory;    /* 8 */
    ParameterFactory parameterFactory; /* 12 */
    int32_t kind;                   /* 16 1 in every row */
} PlugInEntry;

typedef uintptr_t (VC_CDECL *BeginThreadFn)(void* security, uint32_t stackSize,
                                            uint32_t (VC_STDCALL *start)(void*), void* argument,
                                            uint32_t flags, uint32_t* threadId);

/* The host's callback table: at least 15 words; words 0-6 and 14 are read, any may be null. */
typedef struct HostCallbacks {
    int32_t (VC_CDECL *registerPlugIn)(const char* name, EngineFactory engine,
                                       EditorFactory editor, ParameterFactory parameters,
                                       int32_t kind);                          /* 0 */
    void (VC_CDECL *messageHook)(void* message);                              /* 4  MSG* */
    int32_t (VC_CDECL *presetDialog)(void* window, const char* effectName,
                                     OpcodesInterface* parameters, char* presetName); /* 8 */
    BeginThreadFn beginThread;                                                /* 12 */
    void (VC_CDECL *endThread)(uint32_t exitCode);                            /* 16 */
    void (VC_CDECL *showHelp)(int32_t topic);                                 /* 20 */
    void* resourceModule;                                                     /* 24 a module handle */
    void* unused[7];                                                          /* 28 words 7-13 */
    double (VC_CDECL *queryOption)(int32_t option);                           /* 56 nonzero: on */
} HostCallbacks;

/* The nine exports. */
VC_EXPORT int32_t VC_CDECL VcRegisterAllPlugIn(HostCallbacks* callbacks);
VC_EXPORT int32_t VC_CDECL VcSetCallbacks(HostCallbacks* callbacks);
VC_EXPORT int32_t VC_CDECL VcGetNumberOfPlugIns(void);
VC_EXPORT int32_t VC_CDECL VcGetPlugInNameFromDll(uint32_t index, char* buffer, int32_t length,
                                                  int32_t* kind);
VC_EXPORT int32_t VC_CDECL VcGetCreatorOfPlugIn(const char* name, int32_t kind,
                                                EngineFactory* engine, EditorFactory* editor,
                                                ParameterFactory* parameters);
VC_EXPORT int32_t VC_CDECL VcIsAdditionalPlugInDll(int32_t* version, char* creator);
VC_EXPORT void VC_CDECL VcSetApplicationWindow(void* window);
VC_EXPORT int32_t VC_CDECL VcCanUnloadDll(void);
VC_EXPORT void* VC_CDECL VcCreateEasyPluginUI(OpcodesInterface* parameters, const char* name,
                                              int32_t iconId, int32_t logoId, HelpRequest help,
                                              void* logoModule);

/* Function types of the exports, for GetProcAddress / dlsym. */
typedef int32_t (VC_CDECL *VcRegisterAllPlugInFn)(HostCallbacks*);
typedef int32_t (VC_CDECL *VcSetCallbacksFn)(HostCallbacks*);
typedef int32_t (VC_CDECL *VcGetNumberOfPlugInsFn)(void);
typedef int32_t (VC_CDECL *VcGetPlugInNameFromDllFn)(uint32_t, char*, int32_t, int32_t*);
typedef int32_t (VC_CDECL *VcGetCreatorOfPlugInFn)(const char*, int32_t, EngineFactory*,
                                                   EditorFactory*, ParameterFactory*);
typedef int32_t (VC_CDECL *VcIsAdditionalPlugInDllFn)(int32_t*, char*);
typedef void (VC_CDECL *VcSetApplicationWindowFn)(void*);
typedef int32_t (VC_CDECL *VcCanUnloadDllFn)(void);
typedef void* (VC_CDECL *VcCreateEasyPluginUIFn)(OpcodesInterface*, const char*, int32_t, int32_t,
                                                 HelpRequest, void*);

/* ---- Layout checks (i686) ---------------------------------------------- */
#if defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define VC_STATIC_ASSERT _Static_assert
#elif defined(__cplusplus)
#define VC_STATIC_ASSERT static_assert
#endif

#if defined(VC_STATIC_ASSERT) && INTPTR_MAX == INT32_MAX
VC_STATIC_ASSERT(offsetof(AudioBlock, inputs) == 32, "AudioBlock.inputs");
VC_STATIC_ASSERT(offsetof(AudioBlock, outputs) == 36, "AudioBlock.outputs");
VC_STATIC_ASSERT(offsetof(AudioBlock, sampleCount) == 48, "AudioBlock.sampleCount");
VC_STATIC_ASSERT(offsetof(AudioBlock, inPlace) == 76, "AudioBlock.inPlace");
VC_STATIC_ASSERT(sizeof(AudioFormat) == 16, "AudioFormat");
VC_STATIC_ASSERT(sizeof(FormatCheck) == 20, "FormatCheck");
VC_STATIC_ASSERT(offsetof(TailBlock, engine) == 12 && sizeof(TailBlock) == 20, "TailBlock");
VC_STATIC_ASSERT(offsetof(EngineInterface, dispatch) == 4, "EngineInterface.dispatch");
VC_STATIC_ASSERT(offsetof(EngineInterface, report) == 20, "EngineInterface.report");
VC_STATIC_ASSERT(offsetof(EngineInterface, engine) == 24, "EngineInterface.engine");
VC_STATIC_ASSERT(offsetof(EngineInterface, observer) == 28, "EngineInterface.observer");
VC_STATIC_ASSERT(offsetof(EngineInterface, parameters) == 32, "EngineInterface.parameters");
VC_STATIC_ASSERT(offsetof(EngineInterface, bypassed) == 36, "EngineInterface.bypassed");
VC_STATIC_ASSERT(offsetof(EngineInterface, kindWord) == 40, "EngineInterface.kindWord");
VC_STATIC_ASSERT(offsetof(EngineInterface, engine2) == 44, "EngineInterface.engine2");
VC_STATIC_ASSERT(offsetof(EngineInterface, version) == 48, "EngineInterface.version");
VC_STATIC_ASSERT(offsetof(EngineInterface, tag) == 52, "EngineInterface.tag");
VC_STATIC_ASSERT(offsetof(EngineInterface, name) == 56, "EngineInterface.name");
VC_STATIC_ASSERT(offsetof(EngineInterface, reserved) == 96, "EngineInterface.reserved");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, valueText) == 44, "OpcodesInterface.valueText");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, getSelection) == 64, "OpcodesInterface.getSelection");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, object) == 68, "OpcodesInterface.object");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, parameterCount) == 72, "OpcodesInterface.count");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, changedCount) == 76, "OpcodesInterface.changed");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, version) == 84, "OpcodesInterface.version");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, tag) == 88, "OpcodesInterface.tag");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, name) == 92, "OpcodesInterface.name");
VC_STATIC_ASSERT(offsetof(OpcodesInterface, reserved2) == 124, "OpcodesInterface.reserved2");
VC_STATIC_ASSERT(sizeof(OpcodesInterface) == 132, "OpcodesInterface size");
VC_STATIC_ASSERT(sizeof(ParamInfo) == 32 && offsetof(ParamInfo, unit) == 16, "ParamInfo");
VC_STATIC_ASSERT(offsetof(ParamInfo, valuePosition) == 20 && offsetof(ParamInfo, flags) == 28,
                 "ParamInfo.valuePosition");
VC_STATIC_ASSERT(offsetof(EditorInterface, version) == 12, "EditorInterface.version");
VC_STATIC_ASSERT(offsetof(EditorInterface, name) == 20 && sizeof(EditorInterface) == 60,
                 "EditorInterface.name");
VC_STATIC_ASSERT(offsetof(EditorState, presetName) == 8 && sizeof(EditorState) == 264,
                 "EditorState");
VC_STATIC_ASSERT(sizeof(PlugInEntry) == 20, "PlugInEntry");
VC_STATIC_ASSERT(offsetof(HostCallbacks, resourceModule) == 24, "HostCallbacks.resourceModule");
VC_STATIC_ASSERT(offsetof(HostCallbacks, queryOption) == 56, "HostCallbacks.queryOption");
#endif

#ifdef __cplusplus
}
#endif

#endif
