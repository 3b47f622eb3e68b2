// The validator finds what it claims to find: a small engine with one fault
// at a time, built on the public header alone, must fail the category that
// looks for that fault, and the same engine without a fault passes them all.
#include "tools/host/validate/Validate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
// Guards the fault that changes the mode, its row in the table and the fixture's save and restore,
// so the three come and go together.
#define HAS_MXCSR 1
#endif

namespace {

enum class Fault {
    None,
    WritesPastEnd,
    LeavesLastSample,
    WritesNaN,
    WritesSubnormal,
    ChangesInput,
    LeavesFlushToZeroOn,
    ForgetsStateBetweenBlocks,
    ProcessesUnprepared,
    IgnoresTextSize,
};

// Read by the callbacks while the validator runs. The test sets it before the run and TearDown
// clears it, so no fault leaks into the next case.
Fault fault = Fault::None;

// ---- a parameter set with one parameter, "gain", 0 to 1 ---------------------

struct FakeSet {
    // The host sees only this member; its object field leads back to the whole FakeSet.
    OpcodesInterface iface{};
    float value = 0.5f;
};

FakeSet* SetOf(OpcodesInterface* i) { return i ? static_cast<FakeSet*>(i->object) : nullptr; }
// Declared early because SetClone needs it, while its definition needs the address of SetClone.
OpcodesInterface* NewSet();

// The interface lies inside the FakeSet, so the pointer is dead after this call.
void VC_CDECL SetRelease(OpcodesInterface* i) { delete SetOf(i); }
OpcodesInterface* VC_CDECL SetClone(OpcodesInterface* i) {
    OpcodesInterface* copy = NewSet();
    SetOf(copy)->value = SetOf(i)->value;
    return copy;
}
int32_t VC_CDECL SetIsValid(OpcodesInterface*) { return 1; }
// Reads through the source's own getValue, so the source need not be a FakeSet.
void VC_CDECL SetCopyFrom(OpcodesInterface* i, OpcodesInterface* source) {
    if (source != nullptr)
        SetOf(i)->value = source->getValue(source, 0);
}
int32_t VC_CDECL SetIsUser(OpcodesInterface*, int32_t index) { return index == 0; }
const char* VC_CDECL SetShortId(OpcodesInterface*, int32_t index) {
    return index == 0 ? "gain" : nullptr;
}
const char* VC_CDECL SetName(OpcodesInterface*, int32_t index) {
    return index == 0 ? "Gain" : nullptr;
}
void VC_CDECL SetInfo(OpcodesInterface*, int32_t index, ParamInfo* info) {
    if (index == 0 && info != nullptr) {
        info->kind = VC_PARAM_NUMBER;
        info->minimum = 0.0f;
        info->maximum = 1.0f;
        info->step = 0.01f;
        info->unit = "";
    }
}
float VC_CDECL SetGet(OpcodesInterface* i, int32_t index) {
    return index == 0 ? SetOf(i)->value : 0.0f;
}
void VC_CDECL SetSet(OpcodesInterface* i, int32_t index, float v) {
    if (index == 0)
        SetOf(i)->value = v;
}
void VC_CDECL SetReserved11(OpcodesInterface*, intptr_t, intptr_t, intptr_t) {}
void VC_CDECL SetText(OpcodesInterface*, int32_t index, char* buffer, int32_t size) {
    if (index != 0 || buffer == nullptr || size <= 0)
        return;
    const char text[] = "HALF";
    if (fault == Fault::IgnoresTextSize) {
        // Writes five bytes, the four letters and the terminator. A buffer of 3 is overrun by two.
        std::memcpy(buffer, text, sizeof text);   // the caller's size is not looked at
        return;
    }
    // One byte is kept for the terminator. Size 3 gives min(4, 2) = 2, so "HA" and a zero; size 1
    // gives only the zero.
    const size_t n = std::min(sizeof text - 1, static_cast<size_t>(size - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}
int32_t VC_CDECL SetReserved13(OpcodesInterface*, intptr_t, intptr_t, intptr_t) { return -1; }
int32_t VC_CDECL SetAdmits(OpcodesInterface*, int32_t index) { return index == 0; }
void VC_CDECL SetSelection(OpcodesInterface*, int32_t) {}
int32_t VC_CDECL GetSelection(OpcodesInterface*) { return VC_SELECT_ALL; }

OpcodesInterface* NewSet() {
    auto* set = new FakeSet;
    OpcodesInterface& i = set->iface;
    // The values go in by position, so their order must follow the fields of OpcodesInterface.
    // SetAdmits fills two neighbouring slots.
    i = OpcodesInterface{SetRelease,
                         SetClone,
                         SetIsValid,
                         SetCopyFrom,
                         SetIsUser,
                         SetShortId,
                         SetName,
                         SetInfo,
                         SetGet,
                         SetSet,
                         SetReserved11,
                         SetText,
                         SetReserved13,
                         SetAdmits,
                         SetAdmits,
                         SetSelection,
                         GetSelection,
                         set,
                         1,
                         0,
                         0,
                         4096,
                         {'k', 'W', 'v', 'C'},
                         "Fake",
                         {}};
    return &i;
}
OpcodesInterface* VC_CDECL MakeSet() { return NewSet(); }

// ---- an engine: out = gain x (in + previous input sample) -------------------

struct FakeEngine {
    EngineInterface iface{};
    // Made with the engine and released when it closes. The interface's parameters field borrows
    // it from the first successful prepare.
    OpcodesInterface* own = nullptr;
    bool prepared = false;
    int32_t channels = 0;
    float gain = 0.5f;
    float previous[2] = {};
};

FakeEngine* EngineOf(EngineInterface* i) { return static_cast<FakeEngine*>(i->engine); }

intptr_t VC_CDECL EngineDispatch(EngineInterface* i, int32_t opcode, intptr_t a, intptr_t) {
    FakeEngine* e = EngineOf(i);
    switch (opcode) {
    case VC_OP_CLOSE:
        // The set goes first, as its pointer is stored in the engine. The interface is part of the
        // engine too, so it must not be used after the delete.
        e->own->release(e->own);
        delete e;
        return 1;
    case VC_OP_PREPARE:
    case VC_OP_FORMAT_CHANGE: {
        auto* format = reinterpret_cast<AudioFormat*>(a);
        // Cleared before the check, so a refused format leaves the engine unprepared even if an
        // earlier one was accepted.
        e->prepared = false;
        // Two channels is the limit because previous holds two samples.
        if (format == nullptr || format->channelCount < 1 || format->channelCount > 2)
            return VC_STATUS_CHANNELS_REFUSED;
        e->channels = format->channelCount;
        // Each prepare starts from silence, so equal input gives equal output however often the
        // engine was used before.
        e->previous[0] = e->previous[1] = 0.0f;
        e->prepared = true;
        i->parameters = e->own;
        return 0;
    }
    case VC_OP_RELEASE: e->prepared = false; return 0;
    default: return 0;
    }
}

// With gain 0.5 and a cleared state, the input 1, 1 gives 0.5, 1.0. The sample carried over in
// previous makes the result the same however the input is cut into blocks.
int32_t VC_CDECL EngineProcess(EngineInterface* i, AudioBlock* block) {
    FakeEngine* e = EngineOf(i);
    const int32_t n = std::max(block->sampleCount, 0);
    // An unprepared engine reports the samples as handled but touches no buffer.
    if (!e->prepared && fault != Fault::ProcessesUnprepared)
        return n;
    // An in-place block may come without outputs; its inputs are then written over.
    float** outs = block->inPlace && block->outputs == nullptr ? block->inputs : block->outputs;
    // Unprepared, the channel count may still be 0, and the fault would write nothing. One channel
    // is enough to show it.
    const int32_t channels = e->prepared ? e->channels : 1;
    for (int32_t k = 0; k < channels; ++k) {
        float* x = block->inputs[k];
        float* y = outs[k];
        // Cutting the input 1, 1 after its first sample now gives 0.5, 0.5 in place of 0.5, 1.0.
        if (fault == Fault::ForgetsStateBetweenBlocks)
            e->previous[k] = 0.0f;
        const int32_t last = fault == Fault::LeavesLastSample ? n - 1 : n;
        for (int32_t s = 0; s < last; ++s) {
            // Copied before the write, because x and y may be the same buffer and previous must
            // keep the input, not the output.
            const float in = x[s];
            y[s] = e->gain * (in + e->previous[k]);
            e->previous[k] = in;
        }
        if (n > 0 && fault == Fault::WritesNaN)
            y[n / 2] = std::nanf("");
        // The smallest normal float is about 1.18e-38, so this value is subnormal.
        if (n > 0 && fault == Fault::WritesSubnormal)
            y[0] = 1e-40f;
        if (fault == Fault::WritesPastEnd)
            y[n] = 0.0f;
        // In place, the input is overwritten anyway, so the fault only means something with
        // separate buffers.
        if (n > 0 && fault == Fault::ChangesInput && x != y)
            x[0] = 0.0f;
    }
#ifdef HAS_MXCSR
    // Bit 0x8000 flushes subnormal results to zero and 0x0040 reads subnormal operands as zero.
    // The other bits stay, and nothing puts the mode back on return.
    if (fault == Fault::LeavesFlushToZeroOn)
        _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
    return n;
}

int32_t VC_CDECL EngineAdding(EngineInterface*, AudioBlock*) { return -1; }

void VC_CDECL EngineApply(EngineInterface* i, OpcodesInterface* set, int32_t) {
    const float v = set->getValue(set, 0);
    // A NaN or an infinity leaves the old gain in force. Otherwise the gain and the engine's own
    // set change together, so that both show the same value.
    if (std::isfinite(v)) {
        EngineOf(i)->gain = v;
        EngineOf(i)->own->setValue(EngineOf(i)->own, 0, v);
    }
}

void VC_CDECL EngineReport(EngineInterface* i, OpcodesInterface* set, int32_t) {
    set->setValue(set, 0, EngineOf(i)->gain);
}

// The parameter set exists from here on, before any prepare. The caller gets a pointer into the
// FakeEngine, which lives until VC_OP_CLOSE deletes it.
EngineInterface* VC_CDECL MakeEngine(HostRequest, void*, OpcodesInterface*) {
    auto* e = new FakeEngine;
    e->own = NewSet();
    EngineInterface& i = e->iface;
    i.formatPolicy = 1;
    i.dispatch = EngineDispatch;
    i.process = EngineProcess;
    i.processAdding = EngineAdding;
    i.apply = EngineApply;
    i.report = EngineReport;
    i.engine = e;
    i.engine2 = e;
    i.kindWord = 3;
    i.version = 4096;
    std::memcpy(i.tag, "kWvC", 4);
    std::strcpy(i.name, "Fake");
    return &i;
}

struct FaultCase {
    const char* name;
    Fault fault;
    const char* category;
    const char* finding;   // part of the line the validator prints
};

// GoogleTest finds this by argument type and prints the name in place of the raw bytes of the
// struct.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class ValidatorFinds : public ::testing::TestWithParam<FaultCase> {
protected:
#ifdef HAS_MXCSR
    void SetUp() override { mxcsr = _mm_getcsr(); }
    // Runs after a failed assertion as well, so the fault and the mode are reset either way.
    void TearDown() override {
        fault = Fault::None;
        _mm_setcsr(mxcsr);   // the faulty engine may have left its mode behind
    }
    unsigned mxcsr = 0;
#else
    void TearDown() override { fault = Fault::None; }
#endif
};

TEST_P(ValidatorFinds, TheFaultInItsCategory) {
    const FaultCase& c = GetParam();
    fault = c.fault;
    PlugInRow row{"Fake", MakeEngine, nullptr, MakeSet, 1};
    ValidateOptions options;
    options.level = 1;
    // Only this category is asked for, so a fault counts as found only by the check meant for it.
    options.category = c.category;
    std::ostringstream out;
    const ValidateTotals totals = ValidateEffects({row}, options, out);
    if (c.fault == Fault::None) {
        EXPECT_EQ(totals.failed, 0) << out.str();
        // Without this, a category that checked nothing would pass for a clean engine.
        EXPECT_GT(totals.passed, 0);
    } else {
        EXPECT_GT(totals.failed, 0);
        EXPECT_NE(out.str().find(c.finding), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("FAIL Fake ["), std::string::npos) << out.str();
    }
}

// Rows with Fault::None leave the finding empty, as the test does not look at it for them.
const FaultCase kCases[] = {
    {"clean_matrix", Fault::None, "matrix", ""},
    {"clean_split", Fault::None, "split", ""},
    {"clean_lifecycle", Fault::None, "lifecycle", ""},
    {"clean_parameters", Fault::None, "parameters", ""},
    {"past_the_end", Fault::WritesPastEnd, "matrix", "samples past its end"},
    {"last_sample", Fault::LeavesLastSample, "matrix", "was never written"},
    {"nan", Fault::WritesNaN, "blocks", "is not finite"},
    {"subnormal", Fault::WritesSubnormal, "matrix", "is subnormal"},
    {"input", Fault::ChangesInput, "matrix", "separate input channel 0 sample 0 was changed"},
#ifdef HAS_MXCSR
    {"mxcsr", Fault::LeavesFlushToZeroOn, "blocks", "changed the MXCSR mode"},
#endif
    {"split_state", Fault::ForgetsStateBetweenBlocks, "split", "one block gave"},
    {"unprepared", Fault::ProcessesUnprepared, "lifecycle", "not prepared wrote"},
    {"text_size", Fault::IgnoresTextSize, "parameters", "written outside the buffer"},
};

INSTANTIATE_TEST_SUITE_P(Faults, ValidatorFinds, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                             // GoogleTest takes only letters, digits and underscores here, and
                             // each name once. A new row has to keep to that.
                             return std::string(info.param.name);
                         });

}   // namespace
