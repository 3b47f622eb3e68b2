// Fuzz target: the seven parameter sets through their OpcodesInterface. Sets
// come from the plug-in table's parameter factories and from clones; each
// step calls one entry with any index, raw float bits, any selection, a set
// of another effect as a copy source, and value texts into buffers of sizes
// 0 to 64 between canary bytes.
//
// Failures besides the sanitizers' own: a value text that writes outside its
// buffer's size or leaves it without a terminating zero, a name or short id
// that is not a terminated string, objects left alive at the end.
#include "CommonCorvandelworks.h"
#include "fuzz/FuzzInput.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kEffects[] = {"Leveler", "Leveler Multi", "Reverb",        "AutoPanner",
                                    "Chorus",  "Echo",          "StereoExpander"};
constexpr int32_t kEffectTotal = 7;
constexpr int32_t kSlots = 4;
constexpr int32_t kSteps = 128;
constexpr uint8_t kCanary = 0xA5;
constexpr int32_t kCanaryBytes = 16;

const int32_t kTextSizes[] = {-1, 0, 1, 2, 3, 7, 8, 9, 16, 39, 40, 64};
const int32_t kSelections[] = {INT32_MIN, -6, -5, -4, -3, -2, -1, 0, 1, 2, 5, 9, 10, INT32_MAX};

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "parameter set fuzzer: %s\n", what);
    std::abort();
}

ParameterFactory FactoryOf(int32_t effect) {
    EngineFactory engine = nullptr;
    EditorFactory editor = nullptr;
    ParameterFactory parameters = nullptr;
    if (VcGetCreatorOfPlugIn(kEffects[effect], 1, &engine, &editor, &parameters) != 1 ||
        parameters == nullptr)
        Fail("an effect of the table has no parameter factory");
    return parameters;
}

// A string the module answers must end within a sane length.
void CheckString(const char* text) {
    if (text == nullptr)
        return;
    if (strnlen(text, 4096) == 4096)
        Fail("a name or short id is not terminated");
}

int32_t AnyIndex(FuzzInput& in) {
    switch (in.Byte() % 4) {
    case 0: return in.Int();
    case 1: return -1 - (in.Byte() % 3);
    default: return in.Byte() % 12;
    }
}

void ValueText(FuzzInput& in, OpcodesInterface* set) {
    const int32_t size = in.Pick(kTextSizes);
    const int32_t room = size > 0 ? size : 0;
    std::vector<uint8_t> memory(static_cast<size_t>(room + 2 * kCanaryBytes), kCanary);
    char* buffer = reinterpret_cast<char*>(memory.data() + kCanaryBytes);
    const bool nullBuffer = (in.Byte() & 15) == 0;
    set->valueText(set, AnyIndex(in), nullBuffer ? nullptr : buffer, size);
    for (int32_t i = 0; i < kCanaryBytes; ++i)
        if (memory[static_cast<size_t>(i)] != kCanary ||
            memory[memory.size() - 1 - static_cast<size_t>(i)] != kCanary)
            Fail("a value text wrote outside its buffer");
    // A text that was written ends within the buffer.
    if (room > 0 && !nullBuffer && memory[kCanaryBytes] != kCanary &&
        std::memchr(buffer, '\0', static_cast<size_t>(room)) == nullptr)
        Fail("a value text has no terminating zero inside its buffer");
}

void Step(FuzzInput& in, OpcodesInterface* (&slots)[kSlots]) {
    OpcodesInterface*& set = slots[in.Byte() % kSlots];
    if (set == nullptr) {
        set = FactoryOf(in.Byte() % kEffectTotal)();
        return;
    }
    switch (in.Byte() % 13) {
    case 0: set->setValue(set, AnyIndex(in), in.RawFloat()); break;
    case 1: (void)set->getValue(set, AnyIndex(in)); break;
    case 2: {
        ParamInfo info{};
        set->info(set, AnyIndex(in), in.Bit() ? &info : nullptr);
        CheckString(info.unit);
        break;
    }
    case 3: ValueText(in, set); break;
    case 4: CheckString(set->paramName(set, AnyIndex(in))); break;
    case 5: CheckString(set->shortId(set, AnyIndex(in))); break;
    case 6: (void)set->isUserParameter(set, AnyIndex(in)); break;
    case 7:
        set->setSelection(set, in.Bit() ? in.Pick(kSelections) : in.Int());
        (void)set->getSelection(set);
        break;
    case 8: (void)(set->admitsRead(set, AnyIndex(in)) + set->admitsWrite(set, AnyIndex(in))); break;
    case 9: {
        OpcodesInterface* source = slots[in.Byte() % kSlots];
        set->copyFrom(set, in.Bit() ? source : nullptr);
        break;
    }
    case 10: {
        OpcodesInterface*& target = slots[in.Byte() % kSlots];
        if (target == nullptr)
            target = set->clone(set);
        break;
    }
    case 11:
        set->reserved11(set, in.Int(), in.Int(), in.Int());
        (void)set->reserved13(set, in.Int(), in.Int(), in.Int());
        (void)set->isValid(set);
        break;
    default:
        set->release(set);
        set = nullptr;
        break;
    }
}

}   // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    OpcodesInterface* slots[kSlots] = {};
    for (int32_t step = 0; step < kSteps && !in.Empty(); ++step)
        Step(in, slots);
    for (OpcodesInterface* set : slots)
        if (set != nullptr)
            set->release(set);
    if (VcCanUnloadDll() != 0)
        Fail("objects left alive after every set was released");
    return 0;
}
