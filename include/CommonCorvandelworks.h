/*
 * CommonCorvandelworks.h: the binary interface of the CommonCorvandelworks
 * effect module, for host authors. C99, no C++ required; this header and
 * examples/minimal_host.c are the whole guide.
 *
 * The module offers seven effects, always in this order: "Leveler",
 * "Leveler Multi", "Reverb", "AutoPanner", "Chorus", "Echo", "StereoExpander".
 * Per inserted effect a host creates an engine, and may create parameter sets
 * and an editor, through the three factories of the effect's PlugInEntry. It
 * then reaches each object only through the flat structure the factory
 * answered, and releases it through that structure.
 *
 * A session, in order; [optional] steps may be left out:
 *
 *   1 load        LoadLibraryA / dlopen, then the nine exports by name.
 *   2 register    VcRegisterAllPlugIn(&callbacks) or VcSetCallbacks(&callbacks),
 *                 before any object is created; [VcSetApplicationWindow].
 *   3 list        [VcGetNumberOfPlugIns, VcGetPlugInNameFromDll,
 *                 VcIsAdditionalPlugInDll]: these also work before step 2.
 *                 VcGetCreatorOfPlugIn(name, 1, ...) gives a row's factories.
 *   4 create      engine = engineFactory(request, hostData, initialSet or NULL);
 *                 [set = parameterFactory()] to hold the host's own values.
 *   5 prepare     dispatch(VC_OP_PREPARE, &format): 0, and the format now holds
 *                 the engine's output rate and channel count.
 *   6 [format]    dispatch(VC_OP_FORMAT_CHANGE, &format): needed only for a new
 *                 rate or channel count and after request 3; with the prepared
 *                 format it only gives it back (third word 0).
 *   7 [apply]     set->setValue(...), then engine->apply(engine, set, selection).
 *   8 start       dispatch(VC_OP_START, (intptr_t)&hostInfo or 0, 0).
 *   9 process     engine->process(engine, &block) per block: answers frames.
 *  10 stop        dispatch(VC_OP_STOP): in host mode 2 the Echo and the Reverb
 *                 deliver their tail through request 4 before it returns.
 *  11 release     dispatch(VC_OP_RELEASE): frees the format's memory.
 *  12 close       dispatch(VC_OP_CLOSE): destroys the engine; always after 11.
 *  13 release sets  set->release(set) for every set the host created or cloned.
 *  14 check unloadable  VcCanUnloadDll() == 0 (on win32 also notice 1029).
 *  15 unload      FreeLibrary / dlclose, only when step 14 answered 0.
 * Steps 5 to 11 may repeat on one engine; apply may come at any step from 4
 * to 11 (before prepare it sets what the prepare starts with).
 *
 * Ownership and lifetime:
 * - The callback table is copied (words 0-6 and 14) by the export that takes
 *   it; the table itself may go after the call, but the functions it names and
 *   its resource module must stay valid until the module is unloaded. A later
 *   call replaces the copied words; a null table keeps them.
 * - The HostRequest function and hostData given to an engine factory are kept
 *   by that engine and called until its close (opcode 2) returns: the close
 *   itself asks request 1.
 * - Whoever creates an object releases it through its own structure: engine
 *   opcode 2, parameter set release entry, editor opcode VC_EDIT_RELEASE.
 *   EngineInterface.parameters belongs to the engine: never release it.
 * - Records passed in calls (AudioFormat, FormatCheck, AudioBlock, meter
 *   buffers, HostInfo) are the host's and are only used during the call.
 *
 * Threads and locks: every engine has one re-entrant lock. The audio thread
 * calls process and processAdding. Apply, report and every opcode but 2, 3,
 * 4, 5, 6, 7 and 9 may come from any other thread at any time, also during a
 * block (the module's own editor sends them from its window thread); they take
 * the lock where they touch what a block uses. Opcodes 2 to 7 and 9 run
 * without the lock: send them from one host thread, never while a block runs.
 * A host that owns an engine alone may say so with opcode 80 before it
 * prepares it; the engine then takes its lock no more (below), and the
 * host may call processSole in place of process.
 * Parameter sets have no lock: one caller at a time per set. Engines call the
 * host back (HostRequest, observers) only from inside a host call, on that
 * call's thread, never from the process entries; an open editor calls the
 * HostCallbacks words from its window thread.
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
#define VC_STATUS_CHANNELS_REFUSED       0x20031002 /* channel count (or rate) not accepted */
#define VC_STATUS_CHANNELS_REFUSED_PS    0x20031006 /* StereoExpander's channel check */
#define VC_STATUS_TAIL_STOPPED           0x20031009 /* the host stopped a tail delivery */
#define VC_STATUS_PREPARE_EXCEPTION      0x20031011 /* prepare failed: an exception or no memory */
#define VC_STATUS_METER_ALLOC_FAILED     0x20024016 /* metering arrays could not be allocated */
#define VC_STATUS_ADDING_UNSUPPORTED     ((int32_t)0xDFFCEFF5) /* StereoExpander has no adding process */
#define VC_STATUS_RESERVED4              ((int32_t)0xDFFCEFF1) /* reserved engine slot 4 */
#define VC_STATUS_RESERVED5              ((int32_t)0xDFFCEFF0) /* reserved engine slot 5 */
/* Opcodes 3, 5 and 29 with a null record: refused like a format the engine
 * cannot take, and nothing changes (the last status of opcode 34 included). */
#define VC_STATUS_NO_FORMAT              VC_STATUS_CHANNELS_REFUSED

/* ---- Forward declarations ---------------------------------------------- */
typedef struct EngineInterface EngineInterface;
typedef struct OpcodesInterface OpcodesInterface;
typedef struct EditorInterface EditorInterface;
typedef struct EngineObserver EngineObserver;

/* ---- Host structures handed to engines -------------------------------- */

/* One block of audio, owned by the host and only read by the module. The
 * block's output channels are its inputs when inPlace is nonzero and outputs
 * is null, otherwise its outputs; with neither there are none, and the
 * process entries answer 0 frames and touch nothing. A block needs a buffer
 * for every channel the engine was prepared with (opcodes 10 and 11); a null
 * one makes the engine leave the block or that channel as it is. In place is
 * safe: each input sample is read before its output is written. */
typedef struct AudioBlock {
    int32_t reserved[8];   /* 0  never read */
    float** inputs;        /* 32 one buffer per input channel */
    float** outputs;       /* 36 one buffer per output channel, or null */
    int32_t reserved2[2];  /* 40 never read */
    int32_t sampleCount;   /* 48 samples per channel; negative counts as 0 */
    int32_t reserved3[6];  /* 52 never read */
    int32_t inPlace;       /* 76 nonzero with null outputs: output = inputs */
} AudioBlock;

/* Format of opcodes 3 and 5: the host writes its input format, the engine
 * writes back its output format. */
typedef struct AudioFormat {
    int32_t sampleRate;    /* 0  in: input rate; out: output rate */
    int32_t channelCount;  /* 4  in: input channels; out: output channels */
    int32_t third;         /* 8  no engine reads it; prepare gives it back, an
                                 unchanged opcode 5 answers 0. Hosts pass 0 */
    int32_t bitsPerSample; /* 12 stored and given back (opcode 75), never
                                 interpreted: samples are always 32-bit float */
} AudioFormat;

/* Record of opcode 29: would the engine take inChannels? Prepares nothing. */
typedef struct FormatCheck {
    int32_t inChannels;    /* 0  read */
    int32_t outChannels;   /* 4  written when accepted: the engine's output count */
    int32_t sampleRate;    /* 8  read (the Echo refuses a rate below 1) */
    int32_t third;         /* 12 passed on, unused */
    int32_t bitsPerSample; /* 16 passed on, unused */
} FormatCheck;

/* Tail samples delivered to the host with request 4. The buffers belong to
 * the engine and are reused: copy them during the call. */
typedef struct TailBlock {
    float** buffers;          /* 0  one buffer per channel */
    int32_t sampleCount;      /* 4  at most 4096 */
    int32_t channelCount;     /* 8  the engine's output channel count */
    EngineInterface* engine;  /* 12 the sending engine */
    int32_t one;              /* 16 always 1 */
} TailBlock;

/* The host's information record, handed out for request 18 and, optionally,
 * as opcode 6's argument. The module reads its byte 16 alone; the rest is the
 * host's (the module's own host keeps its size and format there). */
typedef struct HostInfo {
    int32_t hostWords[4];     /* 0  never read by the module */
    uint8_t noTail;           /* 16 nonzero: the Echo delivers no tail on stop */
    uint8_t hostBytes[3];     /* 17 never read by the module */
} HostInfo;

/* [the thread of the host call that caused it; the engine lock is held only
 * inside opcode 32; must not block for long] the engine's call back into the host:
 * (hostData, engine, request, value, 0). Answers as the requests below say;
 * an unknown request should be answered 0. */
typedef int32_t (VC_CDECL *HostRequest)(void* hostData, EngineInterface* engine,
                                        int32_t request, intptr_t value, intptr_t zero);

/* Requests an engine sends through HostRequest, and what the host answers. */
enum {
    /* value 0. Answer 2 for host mode 2: the Echo and the Reverb then deliver
     * their tail on stop, and a closed engine leaves its effect's default set
     * alone. Any other answer (0): no tails, and closing an engine stores its
     * settings as the effect's default set. Asked when an engine closes and,
     * by the Echo and the Reverb, when it stops (opcodes 4, 5, 7, 32). */
    VC_REQUEST_MODE = 1,
    /* value 0, answer ignored. The output format changed (the Leveler's Mix to
     * mono): send opcode 5 with the input format again, from inside this call
     * or after the apply that caused it returns, and take the new channel count. */
    VC_REQUEST_FORMAT_CHANGED = 3,
    /* value: TailBlock*. Copy the samples; answer nonzero for more, 0 to stop
     * the delivery (stop then answers VC_STATUS_TAIL_STOPPED). */
    VC_REQUEST_TAIL = 4,
    /* value: a void** slot, zeroed by the engine; answer ignored. Store a
     * HostInfo* in it, valid until this engine call returns, or leave it null.
     * Asked by opcodes 5 and 32 (restarts) and by the Echo's stop. */
    VC_REQUEST_INFO = 18
};
#define VC_HOST_MODE_2 2

/* Observer: a host object whose first word is this function. [the thread of
 * the dispatch call that sends the event; the engine lock is held only for the
 * events of opcode 32] The answer is ignored except for event VC_EVENT_QUERY. */
typedef intptr_t (VC_CDECL *EngineObserverFn)(EngineObserver* observer, int32_t event,
                                              intptr_t a, intptr_t b);
struct EngineObserver {
    EngineObserverFn notify;
};
/* [the thread of opcode 64] Argument of opcode 64: makes an observer for the
 * engine's own parameter set (never null); answering null attaches none. */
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

/* [any host thread or the editor's; opcodes 2-7 and 9 never during a block;
 * takes the engine lock where the opcode list says] may allocate (3, 5, 9, 17,
 * 23) and calls the host back (2, 4, 5, 7, 32). Answers per opcode below; a
 * null engine answers 0, a null record as the opcode says. */
typedef intptr_t (VC_CDECL *EngineDispatchFn)(EngineInterface* engine, int32_t opcode,
                                              intptr_t a, intptr_t b);
/* [audio thread; engine lock around the block (none for the StereoExpander)
 * and around each meter pass while a meter is on; never allocates or calls the
 * host; waits only for that lock] answers the frames done: the sample count
 * (negative counts as 0). A null engine or block, or a block without output
 * channels: 0, nothing touched. A failing engine: a negative status (adding
 * entry: -1). An engine that is not prepared leaves the block alone and
 * answers its count. */
typedef int32_t (VC_CDECL *EngineProcessFn)(EngineInterface* engine, AudioBlock* block);
/* [any host thread or the editor's, also during a block; engine lock around
 * each parameter] never allocates or blocks beyond that lock; may send request
 * 3 (the Leveler). A null engine, set or setSelection entry: nothing happens. */
typedef void (VC_CDECL *EngineParametersFn)(EngineInterface* engine, OpcodesInterface* set,
                                            int32_t selection);

struct EngineInterface {
    int32_t formatPolicy;              /* 0  1 from the factory; the host may set 2 or 4 */
    EngineDispatchFn dispatch;         /* 4  the opcodes follow this structure */
    /* process: Leveler, Leveler Multi, AutoPanner and StereoExpander replace
     * the output. Echo and Reverb add their signal to what the output holds,
     * and the Chorus scales it by 1 - Mix and adds its wet signal: in place the
     * output holds the dry input, so the result is the usual mix; with separate
     * outputs copy the input into them first to get the same. Muted: silence;
     * bypassed: buffers left as they are, a mono-in, stereo-out engine copies
     * input 0 into the other outputs. */
    EngineProcessFn process;           /* 8 */
    /* processAdding: the replacing engines add their result to the output
     * instead; Echo and Chorus do exactly what process does; the Reverb adds
     * its whole result (held output plus its signal) to the held output; the
     * StereoExpander has none and answers -1. Mute does not apply. */
    EngineProcessFn processAdding;     /* 12 */
    /* apply (set -> engine): the set's selection := selection; the engine reads
     * each index the set admits (admitsRead) through getValue, which clears
     * that index's changed mark (changedCount drops, except under
     * VC_SELECT_CHANGED_FROZEN), takes it into effect and mirrors it into its
     * own set; then the set's selection := VC_SELECT_CHANGED. A value that is
     * not finite is skipped (read and unmarked, the value in effect stays). */
    EngineParametersFn apply;          /* 16 */
    /* report (engine -> set): the set's selection := selection; the values
     * in effect go with setValue into each index the set admits for writing
     * (admitsWrite), which marks them; then the selection := VC_SELECT_CHANGED.
     * Under -1 a report so never overwrites a change not yet applied. */
    EngineParametersFn report;         /* 20 */
    void* engine;                      /* 24 the engine object */
    EngineObserver* observer;          /* 28 set by opcodes 64, 65, 71 */
    /* The engine's own set, which mirrors the values in effect. It belongs to
     * the engine: never release it, never use it after close. Null until the
     * first prepare that succeeds, set by each such prepare and kept after
     * release until close. Release reports the user parameters into it. */
    OpcodesInterface* parameters;      /* 32 */
    int32_t bypassed;                  /* 36 read only: change it with opcode 32 */
    int32_t kindWord;                  /* 40 3, or 1 for StereoExpander */
    void* engine2;                     /* 44 the engine object again */
    int32_t version;                   /* 48 4096 */
    char tag[4];                       /* 52 "kWvC" */
    char name[40];                     /* 56 zero-terminated, at most 39 characters */
    int32_t reserved;                  /* 96 0 */
    /* processSole: process for a host that has made the vow of opcode 80,
     * with the same answers and samples as process, in fewer steps: the
     * host's block goes to the engine as it is. Without the vow (or after a
     * refused one) it is process itself, lock included; a null engine or
     * block answers 0, a negative count counts as 0, all as process says.
     * Never null in an engine of this module; a host built against an older
     * header simply does not read it. */
    EngineProcessFn processSole;       /* 100 */
};

/* Dispatcher opcodes (a, b as noted) and their answers. Before the first
 * prepare the getters answer 0 (bitsPerSample 16). */
enum {
    /* Lifecycle, without the engine lock, never during a block. */
    VC_OP_CLOSE = 2,              /* detaches the observer, destroys the engine
                                     (request 1 first); answers 1. Does not
                                     release: send opcode 4 before */
    VC_OP_PREPARE = 3,            /* a: AudioFormat* (in: input, out: output
                                     format); releases first when prepared.
                                     Answers 0 or a status; refused or failed:
                                     not prepared, never bypassed, whatever
                                     formatPolicy says */
    VC_OP_RELEASE = 4,            /* stops a running engine (request 1, maybe a
                                     tail), frees the format's memory; answers
                                     0 or a status, 0 when not prepared */
    VC_OP_FORMAT_CHANGE = 5,      /* a: AudioFormat*. Same rate and channels as
                                     prepared, not bypassed, no request 3
                                     pending: writes back the output format and
                                     answers the last status, nothing else.
                                     Otherwise checks, then re-prepares (and
                                     restarts a running engine); a refusal or a
                                     failed prepare acts per formatPolicy (the
                                     only place it acts). Answers the status */
    VC_OP_START = 6,              /* a: HostInfo* or 0, handed to the engine's
                                     start, which ignores it in every effect;
                                     b: 0. The Echo, Chorus and Reverb silence
                                     their delay memory. Answers 0 or a status;
                                     0 when already running; bypassed: only
                                     marks the engine running */
    VC_OP_STOP = 7,               /* the tail, in host mode 2 (requests 1, 18,
                                     4); answers 0 or VC_STATUS_TAIL_STOPPED */
    /* Under the engine lock where it matters; safe during a block. */
    VC_OP_GET_EXTENSION = 8,      /* answers null in every engine */
    VC_OP_SET_METER_DELAY = 9,    /* b: samples; without the lock, never during
                                     a block. Answers 1; 0 when a ring cannot
                                     be allocated (both peak meters go off);
                                     1 and nothing done while bypassed */
    VC_OP_IN_CHANNELS = 10,       /* answers inChannels */
    VC_OP_OUT_CHANNELS = 11,      /* answers outChannels */
    VC_OP_OUT_SAMPLE_RATE = 12,   /* answers the output rate */
    VC_OP_REPORT = 13,            /* a: OpcodesInterface*, b: selection; as the
                                     report entry but leaves the selection at b.
                                     Answers 1, also for a null set */
    VC_OP_APPLY = 14,             /* a: OpcodesInterface*, b: selection; as the
                                     apply entry but leaves the selection at b.
                                     Answers 1, also for a null set */
    /* Meters, each under the lock. A read copies one entry per channel of the
     * side (at most b) and clears them; a side that is off or not prepared
     * gets b zeros; a null buffer gets nothing. Pass 8 entries and b = 8. */
    VC_OP_READ_IN_PEAKS = 15,     /* a: float buffer, b: entries; answers 1 */
    VC_OP_READ_IN_CLIPS = 16,     /* a: int32_t buffer, b: entries; answers 1 */
    VC_OP_IN_PEAK_ON = 17,        /* b nonzero locks it on; each switch answers
                                     its old value: 0 off, 1 on, -1 locked on */
    VC_OP_IN_PEAK_OFF = 18,
    VC_OP_IN_CLIP_ON = 19,
    VC_OP_IN_CLIP_OFF = 20,
    VC_OP_READ_OUT_PEAKS = 21,    /* answers newPeaks (1 when off) */
    VC_OP_READ_OUT_CLIPS = 22,    /* answers 1 */
    VC_OP_OUT_PEAK_ON = 23,
    VC_OP_OUT_PEAK_OFF = 24,
    VC_OP_OUT_CLIP_ON = 25,
    VC_OP_OUT_CLIP_OFF = 26,
    /* Switches and queries. */
    VC_OP_SET_SWITCHES = 27,      /* a: int32_t[2] {effect off, mute}; answers 1 */
    VC_OP_GET_SWITCHES = 28,      /* a: int32_t[2] or null; answers off + 2 * mute */
    VC_OP_CHECK_FORMAT = 29,      /* a: FormatCheck*; asks without preparing.
                                     Answers 0 or the refusal, kept as the last
                                     status; null: VC_STATUS_NO_FORMAT */
    VC_OP_HOOK_30 = 30,           /* answers 0 */
    VC_OP_GET_FLOAT_INFO = 31,    /* a: float*, receives -1.0; answers 1 */
    VC_OP_SET_BYPASS = 32,        /* b: new value, under the lock; stops or
                                     restarts a running engine (requests 1, 18).
                                     Answers the old value */
    VC_OP_HOOK_33 = 33,           /* answers 0 */
    VC_OP_LAST_STATUS = 34,       /* answers the last status of 3, 4, 5, 6, 7,
                                     29, 32 or 79 */
    VC_OP_HOOK_36 = 36,           /* a: int32_t[2], b: 8; answers 1 for b = 8, else 0 */
    VC_OP_HOOK_37 = 37,           /* answers 1 */
    VC_OP_HOOK_38 = 38,           /* answers 0 */
    /* Observer; the observer is called on the dispatching thread. */
    VC_OP_ATTACH_OBSERVER = 64,   /* a: ObserverFactory; answers 0 */
    VC_OP_DETACH_OBSERVER = 65,   /* events 3 and 5; answers 0 */
    VC_OP_QUERY_OBSERVER = 66,    /* answers event 4's answer, 1 without observer */
    VC_OP_FORWARD_13 = 67,        /* answers 0 */
    VC_OP_FORWARD_14 = 68,        /* answers 0 */
    VC_OP_FORWARD_7 = 69,         /* answers 0 */
    VC_OP_REPORT_VIA_OBSERVER = 70, /* a: OpcodesInterface*, b: selection; answers 0 */
    VC_OP_SET_OBSERVER = 71,      /* a: EngineObserver* or null, no events; answers 1 */
    VC_OP_FORWARD_25 = 72,        /* answers 1 */
    VC_OP_HOOK_73 = 73,           /* answers 1 */
    VC_OP_HOOK_74 = 74,           /* answers 1 */
    VC_OP_BITS_PER_SAMPLE = 75,   /* answers the format's fourth word */
    VC_OP_HOOK_76 = 76,           /* answers 0 */
    VC_OP_GET_EXTENSION_2 = 78,   /* answers null */
    VC_OP_HOOK_79 = 79,           /* answers 0 (a status) */
    /* [host thread, not prepared; no lock, no allocation] b: VC_SOLE_OWNER_KEY.
     * The host vows to make every later call to this engine from one thread at
     * a time, ordered by its own synchronisation, and to open no editor on it;
     * the engine then takes its lock no more. Answers 1; prepared or another b:
     * as any other opcode (0, nothing changes). The samples are the same. */
    VC_OP_SOLE_OWNER = 80
    /* Any other opcode answers 0. */
};

/* Opcode 80's b: a call that merely passes 80 changes nothing. */
#define VC_SOLE_OWNER_KEY 0x534F4C45

/* Format policies the host may store in formatPolicy; they act in opcode 5
 * only, when it refuses a format or its re-prepare fails. */
enum {
    VC_POLICY_DEFAULT = 1,        /* refused: bypass, stay prepared for the old
                                     format; so does any value but 2 and 4 */
    VC_POLICY_REFUSE = 2,         /* refused: answer the refusal only */
    VC_POLICY_REPREPARE = 4       /* refused: prepare anyway, bypass if that fails */
};

/* ---- Parameter sets ----------------------------------------------------
 *
 * Values are raw, in the unit that ParamInfo.unit names, and meant to lie
 * within [minimum, maximum]: "ms" milliseconds, "dB" decibels, "Hz" hertz, and
 * "%" a fraction from 0 to 1 (0.7 is 70 %). setValue stores any float as it
 * comes. At apply an engine skips values that are not finite and uses finite
 * values outside the range as they come, bounding only what memory needs (a
 * delay stays inside its line): Feedback 70 meant as 70 % makes a runaway echo.
 * The step is the editor's resolution; values need not lie on it.
 *
 * Every set keeps a changed mark per parameter and their number in
 * changedCount. setValue marks an index, getValue clears its mark (neither
 * under VC_SELECT_CHANGED_FROZEN). A new set has every mark set. The
 * selection decides which indices apply reads and report writes.
 */

/* Kinds in ParamInfo.kind. */
enum {
    VC_PARAM_NUMBER_1 = 1,        /* treated like 2 */
    VC_PARAM_NUMBER = 2,          /* a number the host formats itself; valueText writes nothing */
    VC_PARAM_TEXT = 5             /* the text comes from the value-text entry */
};

/* Selections: which indices admitsRead / admitsWrite answer 1 for. Any other
 * value selects that one index. */
enum {
    VC_SELECT_CHANGED = -1,       /* read: marked ones; write: unmarked ones */
    VC_SELECT_USER = -2,          /* the parameters the editor shows */
    VC_SELECT_OTHER = -3,         /* the others */
    VC_SELECT_ALL = -4,           /* every index; a new set starts here */
    VC_SELECT_CHANGED_FROZEN = -5 /* as -1, and no mark changes */
};

typedef struct ParamInfo {
    int32_t kind;           /* 0  VC_PARAM_* */
    float minimum;          /* 4 */
    float maximum;          /* 8 */
    float step;             /* 12 */
    const char* unit;       /* 16 a constant string */
    int32_t valuePosition;  /* 20 byte position of the value in the set object */
    int32_t untouched;      /* 24 never written */
    int32_t flags;          /* 28 */
} ParamInfo;

/* The display-unit rule: the factor the generic editor shows a stored value
 * with, by its ParamInfo.unit. "%" 100 (0.7 shows as 70), "Hz" and "HZ" the
 * sample rate (the value is a share of the rate), "kHz" and "KHZ" the rate
 * times 0.001; any other unit, and null, 1. Matches are exact and
 * case-sensitive: "Hz " with its blank is plain hertz, factor 1. Hosts that
 * show or read values as the editor does multiply (or divide) by it; with a
 * sample rate of 0 a rate-relative unit answers 0. */
static inline double VcDisplayScale(const char* unit, double sampleRate) {
    if (unit == NULL)
        return 1.0;
    if (unit[0] == '%' && unit[1] == '\0')
        return 100.0;
    if (unit[0] == 'H' && (unit[1] == 'z' || unit[1] == 'Z') && unit[2] == '\0')
        return sampleRate;
    if (((unit[0] == 'k' && unit[1] == 'H' && unit[2] == 'z') ||
         (unit[0] == 'K' && unit[1] == 'H' && unit[2] == 'Z')) && unit[3] == '\0')
        return sampleRate * 0.001;
    return 1.0;
}

/* Every entry: [any one thread at a time per set; no lock; never blocks]. A
 * null set or an index outside 0 .. parameterCount - 1 is ignored with the
 * neutral answer (0, 0.0, null, nothing written). Only release and clone
 * allocate or free. */
struct OpcodesInterface {
    /* Destroys the set; then it is gone. Never for EngineInterface.parameters. */
    void (VC_CDECL *release)(OpcodesInterface* self);                                     /* 0 */
    /* Answers a new set with the same values (read through getValue, so the
     * source's marks are cleared), every mark set, selection -4; release it
     * too. Null when it cannot be made. */
    OpcodesInterface* (VC_CDECL *clone)(OpcodesInterface* self);                          /* 4 */
    int32_t (VC_CDECL *isValid)(OpcodesInterface* self);                                  /* 8  1 */
    /* setValue(i, source getValue(i)) for each index of the source: clears the
     * source's marks, sets this set's. A null source: nothing. */
    void (VC_CDECL *copyFrom)(OpcodesInterface* self, OpcodesInterface* source);          /* 12 */
    int32_t (VC_CDECL *isUserParameter)(OpcodesInterface* self, int32_t index);           /* 16 0 or 1 */
    const char* (VC_CDECL *shortId)(OpcodesInterface* self, int32_t index);               /* 20 "fdb1" */
    const char* (VC_CDECL *paramName)(OpcodesInterface* self, int32_t index);             /* 24 "Feedback 1" */
    /* Fills every word but `untouched`; a null record: nothing. */
    void (VC_CDECL *info)(OpcodesInterface* self, int32_t index, ParamInfo* record);      /* 28 */
    /* Answers the value and clears its mark. */
    float (VC_CDECL *getValue)(OpcodesInterface* self, int32_t index);                    /* 32 */
    /* Stores the value unchanged (no clamping) and marks it. */
    void (VC_CDECL *setValue)(OpcodesInterface* self, int32_t index, float value);        /* 36 */
    void (VC_CDECL *reserved11)(OpcodesInterface* self, intptr_t, intptr_t, intptr_t);    /* 40 does nothing */
    /* Only kind 5 parameters write: a zero-terminated text of at most size
     * bytes, cut when longer. Kinds 1 and 2, a value it cannot show (not
     * finite, too wide), a null buffer or size <= 0 write nothing, not even a
     * zero: clear the buffer first. Reads no mark. */
    void (VC_CDECL *valueText)(OpcodesInterface* self, int32_t index, char* buffer,
                               int32_t size);                                             /* 44 */
    int32_t (VC_CDECL *reserved13)(OpcodesInterface* self, intptr_t, intptr_t, intptr_t); /* 48 -1 */
    int32_t (VC_CDECL *admitsRead)(OpcodesInterface* self, int32_t index);                /* 52 0 or 1 */
    int32_t (VC_CDECL *admitsWrite)(OpcodesInterface* self, int32_t index);               /* 56 0 or 1 */
    void (VC_CDECL *setSelection)(OpcodesInterface* self, int32_t selection);             /* 60 */
    int32_t (VC_CDECL *getSelection)(OpcodesInterface* self);                             /* 64 */
    void* object;               /* 68 the parameter set object */
    int32_t parameterCount;     /* 72 */
    int32_t changedCount;       /* 76 marked indices, kept up to date */
    int32_t reserved;           /* 80 0 */
    int32_t version;            /* 84 4096 */
    char tag[4];                /* 88 "kWvC" */
    char name[32];              /* 92 zero-padded; 32 characters leave no zero */
    char reserved2[8];          /* 124 never written by the module */
};

/* ---- Editor (win32 only: natively the editor factories answer null) ----- */

/* [a host thread, never the audio thread; import and export (7, 8) take the
 * editor's lock] VC_EDIT_OPEN starts the editor's window thread and waits
 * until its windows exist; VC_EDIT_RELEASE destroys the editor. Answers 1
 * unless noted; a null editor answers 0. */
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
    VC_EDIT_IS_IDLE = 4,          /* answers nonzero while idle */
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
    VC_EDIT_EMBED_MESSAGE = 30,   /* a: four words: window, message, wParam,
                                     lParam; answers the message's result */
    VC_EDIT_CONTENT_SIZE = 31,    /* a: int32_t[4] rectangle out */
    VC_EDIT_EMBED_WINDOW = 32     /* a: window handle */
};

/* Window messages exchanged with the host's "AudioEngine" window. */
#define VC_MSG_EDITOR_CLOSED 1026  /* wParam: EngineInterface*, lParam: EditorInterface* */
#define VC_MSG_UNLOAD 1029         /* wParam 0, lParam: the module handle */
#define VC_MSG_POSTED_CALL 33768   /* to an editor window: lParam record, word 5 a function */

/* ---- Module ------------------------------------------------------------ */

/* [a host thread; no lock; allocates] a new engine, or null when it cannot be
 * made. request and hostData are kept until the engine's close returns (see
 * HostRequest). initialSet may be null: the engine then starts from its
 * effect's default set, which holds the settings of the last engine of that
 * effect closed outside host mode 2 (at first the factory defaults). A given
 * set is copied at once, index by index through its getValue (which clears
 * its marks), and not kept: it stays the caller's, who may release it as soon
 * as the factory returns. */
typedef EngineInterface* (VC_CDECL *EngineFactory)(HostRequest hostRequest, void* hostData,
                                                   OpcodesInterface* initialSet);
/* [a host thread; allocates] an editor of a clone of parameters (null: of the
 * effect's default set), released with VC_EDIT_RELEASE; null natively or when
 * it cannot be made. */
typedef EditorInterface* (VC_CDECL *EditorFactory)(OpcodesInterface* parameters);
/* [any thread; allocates] a set with the factory defaults, every mark set,
 * selection -4; the caller releases it. Null when it cannot be made. */
typedef OpcodesInterface* (VC_CDECL *ParameterFactory)(void);
/* [the editor's window thread] asks for the row's help topic through
 * showHelp (the number passed in is replaced); without showHelp: nothing. */
typedef void (VC_CDECL *HelpRequest)(int32_t topic);

typedef struct PlugInEntry {
    const char* name;               /* 0 */
    EngineFactory engineFactory;    /* 4 */
    EditorFactory editorFactory;    /* 8 */
    ParameterFactory parameterFactory; /* 12 */
    int32_t kind;                   /* 16 1 in every row */
} PlugInEntry;

/* [the thread opening an editor] the arguments of _beginthreadex; answers
 * the thread handle, 0 when no thread was started. */
typedef uintptr_t (VC_CDECL *BeginThreadFn)(void* security, uint32_t stackSize,
                                            uint32_t (VC_STDCALL *start)(void*), void* argument,
                                            uint32_t flags, uint32_t* threadId);

/* The host's callback table: at least 15 words; words 0-6 and 14 are copied
 * by VcRegisterAllPlugIn or VcSetCallbacks, any may be null (then skipped).
 * The module calls them without holding any engine lock. */
typedef struct HostCallbacks {
    /* [inside VcRegisterAllPlugIn, once per effect in table order] answer ignored. */
    int32_t (VC_CDECL *registerPlugIn)(const char* name, EngineFactory engine,
                                       EditorFactory editor, ParameterFactory parameters,
                                       int32_t kind);                          /* 0 */
    /* [editor thread] a window message the editor did not handle. */
    void (VC_CDECL *messageHook)(void* message);                              /* 4  MSG* */
    /* [editor thread; may block in a modal dialog] answers nonzero when it
     * changed the set, which the editor then applies. */
    int32_t (VC_CDECL *presetDialog)(void* window, const char* effectName,
                                     OpcodesInterface* parameters, char* presetName); /* 8 */
    BeginThreadFn beginThread;                                                /* 12 */
    /* [editor thread, at its end] as _endthreadex. */
    void (VC_CDECL *endThread)(uint32_t exitCode);                            /* 16 */
    /* [editor thread] the effect's help topic (5001 to 5009). */
    void (VC_CDECL *showHelp)(int32_t topic);                                 /* 20 */
    void* resourceModule;                                                     /* 24 a module handle */
    void* unused[7];                                                          /* 28 words 7-13 */
    /* [editor thread] option 2: themed caption buttons, 3: full-window drag;
     * nonzero means on. */
    double (VC_CDECL *queryOption)(int32_t option);                           /* 56 */
} HostCallbacks;

/* The creator text of VcIsAdditionalPlugInDll, "Corvandelworks" and its zero. */
#define VC_CREATOR_SIZE 15

/* The nine exports. [a host thread; no lock; they never block] Registration
 * comes before any object is created, the listing queries may come at any time. */

/* Copies the callback words (a null table keeps the stored ones), then calls
 * registerPlugIn for the seven rows. Answers 1. */
VC_EXPORT int32_t VC_CDECL VcRegisterAllPlugIn(HostCallbacks* callbacks);
/* Copies the callback words only, registering nothing. Answers 1. */
VC_EXPORT int32_t VC_CDECL VcSetCallbacks(HostCallbacks* callbacks);
/* Answers 7. */
VC_EXPORT int32_t VC_CDECL VcGetNumberOfPlugIns(void);
/* Index 0 to 6: copies the name as strncpy does (shorter names zero-padded; a
 * name of `length` characters or more is cut with no terminating zero; null
 * buffer or length <= 0: nothing), stores the kind (1) unless kind is null,
 * and answers 1, also for length 0. Other indices answer 0 and write nothing.
 * Pass one byte less than the buffer and zero its last byte. */
VC_EXPORT int32_t VC_CDECL VcGetPlugInNameFromDll(uint32_t index, char* buffer, int32_t length,
                                                  int32_t* kind);
/* The row whose name matches exactly (case matters) and whose kind equals
 * kind: stores its factories through the non-null pointers, answers 1.
 * No match or a null name: answers 0, nothing stored. */
VC_EXPORT int32_t VC_CDECL VcGetCreatorOfPlugIn(const char* name, int32_t kind,
                                                EngineFactory* engine, EditorFactory* editor,
                                                ParameterFactory* parameters);
/* Stores 0x2300 through version and copies VC_CREATOR_SIZE bytes into creator
 * (no size is passed: the buffer must hold them); null pointers are skipped.
 * Answers 1. */
VC_EXPORT int32_t VC_CDECL VcIsAdditionalPlugInDll(int32_t* version, char* creator);
/* [any thread] stores the parent window of the editors. */
VC_EXPORT void VC_CDECL VcSetApplicationWindow(void* window);
/* Answers the number of live engines, editors and parameter sets; 0: the
 * module may be unloaded. */
VC_EXPORT int32_t VC_CDECL VcCanUnloadDll(void);
/* [a host thread; allocates] a generic editor object (not its interface) for
 * any set, not counted by VcCanUnloadDll; null natively or on failure. */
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
VC_STATIC_ASSERT(offsetof(HostInfo, noTail) == 16 && sizeof(HostInfo) == 20, "HostInfo");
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
VC_STATIC_ASSERT(offsetof(EngineInterface, processSole) == 100, "EngineInterface.processSole");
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
