// Fuzz target: one engine of the module driven through its EngineInterface by
// a byte string, the way a careless host would drive it. The first byte picks
// the effect; then each step is one host call: any dispatcher opcode with any
// a and b (pointers always point at memory this host owns, or are null, since
// a host hands over pointers), a process or process-adding call with a count
// from a table and buffers whose samples are raw float bits, values with raw
// float bits set into a parameter set and applied or reported with any
// selection, null sets. The host's callbacks answer from the byte string too.
//
// Failures besides the sanitizers' own: an entry that changes the caller's
// MXCSR, a process answer other than the count (or -1 from process-adding),
// a malformed tail block, objects left alive at the end.
#include "CommonCorvandelworks.h"
#include "fuzz/FuzzInput.h"
#include "framework/KOpcodes.h"
#include "effects/EffectRegistry.h"
#include "host/module/ModuleGlobals.h"
#include "tools/hostkit/HostAnswers.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define FUZZ_HAS_MXCSR 1
#endif

namespace {

constexpr const char* kEffects[kEffectCount] = {"Leveler",       "Leveler Multi", "Reverb",
                                                "AutoPanner",    "Chorus",        "Echo",
                                                "StereoExpander"};
constexpr int32_t kBlockChannels = 16;
constexpr int32_t kSteps = 96;
constexpr int32_t kSets = 3;

const int32_t kCounts[] = {-7, 0, 1, 2, 3, 17, 31, 32, 33, 64, 512, 1000, 4096, 4097, 8192};
const int32_t kRates[] = {-1,   0,     1,     100,   2020,  2021,   4000,
                          8000, 22050, 44100, 48000, 96000, 192000, 768000};
const int32_t kChannels[] = {-1, 0, 1, 2, 3, 6, 8, 9, 16};
const int32_t kWords[] = {INT32_MIN, -5, -1, 0, 1, 2, 3, 4, 7, 8, 9, 16, 64, 1000, INT32_MAX};
const int32_t kSelections[] = {INT32_MIN, -6, -5, -4, -3, -2, -1, 0,
                               1,         2,  3,  5,  8,  9,  12, INT32_MAX};
const int32_t kMeterDelays[] = {-1, 0, 1, 7, 4096, 1 << 18};
const int32_t kPolicies[] = {0, 1, 2, 3, 4, -1};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "engine fuzzer: %s\n", what);
    std::abort();
}

#ifdef FUZZ_HAS_MXCSR
// The caller's mode: rounding, exception masks, FTZ and DAZ. The sticky
// exception flags (bits 0-5) record what was computed and may change.
unsigned MxcsrMode() { return _mm_getcsr() & ~0x3Fu; }

class MxcsrCheck {
public:
    MxcsrCheck() : before(MxcsrMode()) {}
    ~MxcsrCheck() {
        if (MxcsrMode() != before)
            Fail("an entry changed the caller's MXCSR mode");
    }
private:
    unsigned before;
};
#else
struct MxcsrCheck {};
#endif

// The host behind the HostRequest function: the kit's answers (tails read
// and refused, request 18 answered with 32 zero bytes), every request checked
// for the words an engine must pass.
struct Host : hostkit::HostAnswers {
    EngineInterface* engine = nullptr;
    uint8_t infoBytes[32] = {};   // byte 16 asks for no tail

    Host() { Reset(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // As new: every answer and record back to its start.
    void Reset() {
        static_cast<hostkit::HostAnswers&>(*this) = hostkit::HostAnswers{};
        engine = nullptr;
        std::fill(std::begin(infoBytes), std::end(infoBytes), uint8_t{0});
        handOutRecord = false;
        infoAnswer = infoBytes;
        formatChangeAnswer = 0;
        tails = Tails::AnswerOnly;
        tailAnswer = 0;
        onRequest = Check;
        onRequestContext = this;
    }

    static void Check(void* context, const hostkit::HostRequestCall& call) {
        const auto* host = static_cast<const Host*>(context);
        if (call.zero != 0)
            Fail("host request with a nonzero last word");
        if (call.engine != host->engine)
            Fail("host request names another engine");
        if (call.request == VC_REQUEST_INFO) {
            auto* slot = reinterpret_cast<void**>(call.value);
            if (slot == nullptr || *slot != nullptr)
                Fail("request 18 without a zeroed slot");
        } else if (call.request == VC_REQUEST_TAIL) {
            const auto* tail = reinterpret_cast<const TailBlock*>(call.value);
            if (tail == nullptr || tail->buffers == nullptr || tail->engine != call.engine ||
                tail->one != 1 || tail->channelCount < 1 || tail->channelCount > kBlockChannels ||
                tail->sampleCount < 0 || tail->sampleCount > (1 << 20))
                Fail("malformed tail block");
            volatile float sum = 0.0f;   // every sample must be readable
            for (int32_t k = 0; k < tail->channelCount; ++k) {
                if (tail->buffers[k] == nullptr)
                    Fail("tail block without a channel buffer");
                for (int32_t i = 0; i < tail->sampleCount; ++i)
                    sum = sum + tail->buffers[k][i];
            }
        }
    }
};

// Observer of opcodes 64 and 71: its answer to event 4 is the opcode's answer.
struct Observer {
    EngineObserver base{Notify};
    intptr_t queryAnswer = 0;
    static intptr_t VC_CDECL Notify(EngineObserver* o, int32_t event, intptr_t, intptr_t) {
        return event == VC_EVENT_QUERY ? reinterpret_cast<Observer*>(o)->queryAnswer : 0;
    }
};
Observer theObserver;
bool factoryAnswersNull = false;

EngineObserver* VC_CDECL MakeObserver(OpcodesInterface*) {
    return factoryAnswersNull ? nullptr : &theObserver.base;
}

struct Factories {
    EngineFactory engine = nullptr;
    ParameterFactory parameters = nullptr;
};

Factories FactoriesOf(int32_t effect) {
    Factories f;
    EditorFactory editor = nullptr;
    if (VcGetCreatorOfPlugIn(kEffects[effect], 1, &f.engine, &editor, &f.parameters) != 1)
        Fail("an effect of the table has no factories");
    return f;
}

// Engines store their settings into the static default sets when they die;
// each input starts from the factory defaults so that it replays alone.
void ResetDefaultSets() {
    for (int32_t e = 0; e < kEffectCount; ++e) {
        KOpcodes* defaults = module_globals::DefaultSet(static_cast<EffectId>(e));
        OpcodesInterface* fresh = FactoriesOf(e).parameters();
        if (defaults != nullptr && fresh != nullptr) {
            defaults->SetSelection(VC_SELECT_ALL);
            defaults->CopyFrom(fresh);
            for (int32_t i = 0; i < defaults->ParameterCount(); ++i)
                defaults->Unmark(i);
        }
        if (fresh != nullptr)
            fresh->release(fresh);
    }
}

class Session {
public:
    Session(FuzzInput& in) : input(in) {
        effect = input.Byte() % kEffectCount;
        factories = FactoriesOf(effect);
        for (OpcodesInterface*& set : sets)
            set = FactoriesOf(input.Byte() % kEffectCount).parameters();
        Create();
    }
    ~Session() {
        Close();
        for (OpcodesInterface* set : sets)
            if (set != nullptr)
                set->release(set);
    }

    void Step() {
        switch (input.Byte() % 10) {
        case 0: DispatchAny(); break;
        case 1: Prepare(VC_OP_PREPARE); break;
        case 2:
            host.engine->formatPolicy = input.Pick(kPolicies);
            Prepare(VC_OP_FORMAT_CHANGE);
            break;
        case 3:
        case 4: Process(); break;
        case 5: SetAndApply(); break;
        case 6: Report(); break;
        case 7: NullSets(); break;
        case 8: HostAnswers(); break;
        default: Lifecycle(); break;
        }
    }

private:
    void Create() {
        host.Reset();
        host.modeAnswer = input.Pick(kWords);
        OpcodesInterface* initial = input.Bit() ? sets[input.Byte() % kSets] : nullptr;
        EngineInterface* engine = factories.engine(&hostkit::AnswerHostRequest, &host, initial);
        if (engine == nullptr)
            Fail("the engine factory answered null");
        host.engine = engine;
    }

    void Close() {
        if (host.engine == nullptr)
            return;
        EngineInterface* engine = host.engine;
        MxcsrCheck check;
        engine->dispatch(engine, VC_OP_RELEASE, 0, 0);
        if (engine->dispatch(engine, VC_OP_CLOSE, 0, 0) != 1)
            Fail("opcode 2 did not answer 1");
        host.engine = nullptr;
    }

    intptr_t Dispatch(int32_t opcode, intptr_t a, intptr_t b) {
        MxcsrCheck check;
        EngineInterface* engine = host.engine;
        return engine->dispatch(engine, opcode, a, b);
    }

    OpcodesInterface* AnySet() { return input.Bit() ? sets[input.Byte() % kSets] : nullptr; }

    // a for an opcode: memory of the kind the opcode reads or writes, or null.
    intptr_t PointerFor(int32_t opcode) {
        const bool null = (input.Byte() & 7) == 0;
        auto address = [null](auto* p) { return null ? 0 : reinterpret_cast<intptr_t>(p); };
        switch (opcode) {
        case VC_OP_PREPARE:
        case VC_OP_FORMAT_CHANGE:
            format =
                AudioFormat{input.Pick(kRates), input.Pick(kChannels), input.Int(), input.Int()};
            return address(&format);
        case VC_OP_REPORT:
        case VC_OP_APPLY:
        case VC_OP_REPORT_VIA_OBSERVER: return reinterpret_cast<intptr_t>(AnySet());
        case VC_OP_READ_IN_PEAKS:
        case VC_OP_READ_OUT_PEAKS: return address(peaks);
        case VC_OP_READ_IN_CLIPS:
        case VC_OP_READ_OUT_CLIPS: return address(clips);
        case VC_OP_SET_SWITCHES:
        case VC_OP_GET_SWITCHES:
        case VC_OP_HOOK_36:
            words[0] = input.Pick(kWords);
            words[1] = input.Pick(kWords);
            return address(words);
        case VC_OP_CHECK_FORMAT:
            check = FormatCheck{input.Pick(kChannels), input.Int(), input.Pick(kRates), input.Int(),
                                input.Int()};
            return address(&check);
        case VC_OP_GET_FLOAT_INFO: return address(&floatInfo);
        case VC_OP_ATTACH_OBSERVER:
            factoryAnswersNull = input.Bit();
            theObserver.queryAnswer = input.Pick(kWords);
            return null ? 0 : reinterpret_cast<intptr_t>(&MakeObserver);
        case VC_OP_SET_OBSERVER: return address(&theObserver.base);
        default:
            // Opcodes that only pass a on (to Start, hooks, events): a word or host memory.
            return input.Bit() ? static_cast<intptr_t>(input.Pick(kWords)) : address(scratch);
        }
    }

    intptr_t ValueFor(int32_t opcode) {
        switch (opcode) {
        case VC_OP_READ_IN_PEAKS:
        case VC_OP_READ_OUT_PEAKS:
        case VC_OP_READ_IN_CLIPS:
        case VC_OP_READ_OUT_CLIPS:
            // The caller's buffer holds the entries it names.
            return static_cast<intptr_t>(input.Byte() % (kMeterEntries + 1)) -
                   (input.Bit() ? 1 : 0);
        case VC_OP_SET_METER_DELAY: return input.Pick(kMeterDelays);
        case VC_OP_REPORT:
        case VC_OP_APPLY:
        case VC_OP_REPORT_VIA_OBSERVER: return input.Pick(kSelections);
        case VC_OP_HOOK_36: return input.Bit() ? 8 : input.Pick(kWords);
        default: return input.Bit() ? input.Pick(kWords) : input.Int();
        }
    }

    void DispatchAny() {
        const int32_t opcode = input.Bit() ? input.Byte() % 81 : input.Int();
        if (opcode == VC_OP_CLOSE) {
            Close();
            Create();
            return;
        }
        const intptr_t a = PointerFor(opcode);
        const intptr_t b = ValueFor(opcode);
        Dispatch(opcode, a, b);
    }

    void Prepare(int32_t opcode) {
        format = AudioFormat{input.Pick(kRates), input.Pick(kChannels), input.Int(), 16};
        Dispatch(opcode, reinterpret_cast<intptr_t>(&format), 0);
    }

    void Lifecycle() {
        static const int32_t kOpcodes[] = {VC_OP_START,           VC_OP_STOP,
                                           VC_OP_RELEASE,         VC_OP_SET_BYPASS,
                                           VC_OP_SET_SWITCHES,    VC_OP_IN_PEAK_ON,
                                           VC_OP_OUT_PEAK_ON,     VC_OP_OUT_CLIP_ON,
                                           VC_OP_SET_METER_DELAY, VC_OP_READ_OUT_PEAKS};
        const int32_t opcode = input.Pick(kOpcodes);
        const intptr_t a = PointerFor(opcode);
        Dispatch(opcode, a, opcode == VC_OP_SET_BYPASS ? (input.Byte() & 3) : ValueFor(opcode));
    }

    void HostAnswers() {
        host.modeAnswer = input.Pick(kWords);
        // The next 0 to 3 tail blocks are taken, the later ones refused.
        host.tailAnswers.assign(static_cast<size_t>(host.tailBlocks), 0);
        host.tailAnswers.insert(host.tailAnswers.end(), static_cast<size_t>(input.Byte() % 4), 1);
        host.infoBytes[16] = input.Byte() & 1;
    }

    void Fill(std::vector<float>& buffer) {
        uint32_t s = input.Word();
        for (float& v : buffer) {
            s = s * 1664525u + 1013904223u;
            v = static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) /
                static_cast<float>(1 << 23);
        }
        // A few raw values anywhere: NaN, infinities, subnormals, -0, huge numbers.
        for (int32_t n = input.Byte() % 4; n > 0 && !buffer.empty(); --n)
            buffer[input.Word() % buffer.size()] = input.RawFloat();
    }

    void Process() {
        const int32_t count = input.Pick(kCounts);
        const uint8_t flags = input.Byte();
        const bool adding = (flags & 1) != 0;
        const bool separate = (flags & 2) != 0;
        const size_t frames = static_cast<size_t>(std::max(count, 1));
        // Exactly `count` samples per buffer, so any overrun is the sanitizer's.
        std::vector<std::vector<float>> ins(kBlockChannels, std::vector<float>(frames));
        std::vector<std::vector<float>> outs(separate ? kBlockChannels : 0,
                                             std::vector<float>(frames));
        std::vector<float*> inPointers;
        std::vector<float*> outPointers;
        for (auto& b : ins) {
            Fill(b);
            inPointers.push_back(b.data());
        }
        for (auto& b : outs) {
            Fill(b);
            outPointers.push_back(b.data());
        }
        if ((flags & 4) != 0)
            inPointers[input.Byte() % kBlockChannels] = nullptr;
        if (separate && (flags & 8) != 0)
            outPointers[input.Byte() % kBlockChannels] = nullptr;
        AudioBlock block{};
        block.inputs = (flags & 16) != 0 ? nullptr : inPointers.data();
        block.outputs = separate ? outPointers.data() : nullptr;
        block.sampleCount = count;
        block.inPlace = (flags & 32) != 0 ? 0 : 1;
        EngineInterface* engine = host.engine;
        int32_t answer;
        {
            MxcsrCheck check;
            answer = adding ? engine->processAdding(engine, &block)
                            : engine->process(engine, &block);
        }
        // A block without output channels has no frame to write: it answers 0.
        const bool noOutputs = block.outputs == nullptr &&
                               (block.inPlace == 0 || block.inputs == nullptr);
        const int32_t expected = noOutputs ? 0 : std::max(count, 0);
        if (answer != expected && !(adding && answer == -1 && !noOutputs))
            Fail("a process entry answered neither its frame count nor -1");
    }

    void SetAndApply() {
        OpcodesInterface* set = AnySet();
        if (set != nullptr)
            for (int32_t n = input.Byte() % 4; n >= 0; --n) {
                const int32_t index = input.Bit() ? input.Byte() % 12 : input.Int();
                set->setValue(set, index, input.RawFloat());
            }
        MxcsrCheck check;
        host.engine->apply(host.engine, set, input.Bit() ? input.Pick(kSelections) : input.Int());
    }

    void Report() {
        MxcsrCheck check;
        host.engine->report(host.engine, AnySet(),
                            input.Bit() ? input.Pick(kSelections) : input.Int());
    }

    void NullSets() {
        MxcsrCheck check;
        host.engine->apply(host.engine, nullptr, input.Int());
        host.engine->report(host.engine, nullptr, input.Int());
        Dispatch(VC_OP_APPLY, 0, input.Int());
        Dispatch(VC_OP_REPORT, 0, input.Int());
    }

    static constexpr int32_t kMeterEntries = 16;

    FuzzInput& input;
    int32_t effect = 0;
    Factories factories;
    Host host;
    OpcodesInterface* sets[kSets] = {};
    AudioFormat format{};
    FormatCheck check{};
    float peaks[kMeterEntries] = {};
    int32_t clips[kMeterEntries] = {};
    int32_t words[2] = {};
    float floatInfo = 0.0f;
    uint8_t scratch[64] = {};
};

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetDefaultSets();
    FuzzInput input(data, size);
    {
        Session session(input);
        for (int32_t step = 0; step < kSteps && !input.Empty(); ++step)
            session.Step();
    }
    if (VcCanUnloadDll() != 0)
        Fail("objects left alive after every engine and set was released");
    return 0;
}
