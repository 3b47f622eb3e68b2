// fxhost validate: what every category shares. The bookkeeping of one
// effect's run (the FAIL lines, the MXCSR check over all entry calls, seeds
// and the level's counts) and the blocks the categories are built from.
#include "tools/host/validate/ValidateEffectCheck.h"

#include "tools/host/validate/ValidateEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace validate {

namespace {

constexpr int32_t kBaseEditorRounds = 3;

// Level 5 runs the counts as listed; level 10 ten times as many.
double Multiplier(int32_t level) {
    static const double kTable[10] = {0.2, 0.4, 0.6, 0.8, 1.0, 2.0, 3.0, 4.0, 6.0, 10.0};
    return kTable[std::clamp(level, 1, 10) - 1];
}

// These effects add their wet signal to what the output buffer holds (with an
// in-place block, the dry input); a separate output therefore starts as a copy
// of the input rather than as a canary.
bool MixesIntoOutput(const std::string& name) {
    return name == "Echo" || name == "Chorus" || name == "Reverb";
}

}   // namespace

std::string Join(const std::vector<int32_t>& values, size_t most) {
    std::string text;
    for (size_t i = 0; i < values.size() && i < most; ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    if (values.size() > most)
        text += ",...";
    return text;
}

bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Samples NoiseBlock(Random& random, int32_t channels, int32_t frames) {
    Samples s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (auto& c : s)
        for (float& v : c)
            v = random.Noise();
    return s;
}

EffectCheck::EffectCheck(const PlugInRow& r, const ValidateOptions& o, std::ostream& output,
                         ValidateTotals& t)
    : row(r), options(o), out(output), totals(t), ranges(RangesOf(r)),
      mixes(MixesIntoOutput(r.name)) {}

void EffectCheck::Run() {
    auto wanted = [&](const char* name) {
        return options.category.empty() || options.category == name;
    };
    if (wanted("matrix"))
        Matrix();
    if (wanted("blocks"))
        RandomBlocks();
    if (wanted("split"))
        Splits();
    if (wanted("lifecycle"))
        Lifecycle();
    if (wanted("parameters"))
        Parameters();
    if (wanted("tails"))
        Tails();
    if (wanted("editor") && EditorsMissing() == nullptr)
        for (const EditorOutcome& o :
             ValidateEditor(row, Scaled(kBaseEditorRounds), SeedOf("editor"), options.canUnload))
            Check(o.check, o.inputs, o.fault);
    Check("mxcsr", std::to_string(entryCalls) + " entry calls",
          mxcsrFault.empty() ? "" : mxcsrFault + " (" + mxcsrCase + ")");
}

void EffectCheck::Check(const std::string& category, const std::string& inputs,
                        const std::string& fault) {
    if (fault.empty()) {
        ++totals.passed;
        return;
    }
    ++totals.failed;
    out << "FAIL " << row.name << " [" << category << "] " << inputs << " --seed " << options.seed
        << ": " << fault << "\n";
    out.flush();
}

std::unique_ptr<CheckedEngine> EffectCheck::NewEngine() {
    return std::make_unique<CheckedEngine>(row);
}

// Folds an engine's entry calls into the MXCSR check of the effect.
void EffectCheck::Absorb(CheckedEngine& engine, const std::string& inputs) {
    entryCalls += engine.EntryCalls();
    if (!mxcsrFault.empty())
        return;
    if (!engine.MxcsrFault().empty())
        mxcsrFault = engine.MxcsrFault();
    else if (engine.host.mxcsrInCallbackDiffered)
        mxcsrFault = "a host callback ran under an MXCSR mode other than the caller's";
    if (!mxcsrFault.empty())
        mxcsrCase = inputs;
}

uint64_t EffectCheck::SeedOf(const std::string& name) const {
    return CaseSeed(options.seed, row.name + "|" + name);
}
int32_t EffectCheck::Scaled(int32_t base) const {
    return std::max(1, static_cast<int32_t>(std::lround(base * Multiplier(options.level))));
}

std::vector<float> EffectCheck::Defaults() const {
    std::vector<float> v;
    for (const ParamRange& r : ranges)
        v.push_back(r.defaultValue);
    return v;
}
std::vector<float> EffectCheck::RandomValues(Random& random) const {
    std::vector<float> v;
    for (const ParamRange& r : ranges)
        v.push_back(random.Between(r.minimum, r.maximum));
    return v;
}

// Every value into a fresh set, applied with selection -4; then the format
// negotiated again if the engine asked for it.
std::string EffectCheck::ApplyValues(CheckedEngine& engine, const std::vector<float>& values) {
    OwnedSet set(row.parameterFactory());
    if (set.Get() == nullptr)
        return "the parameter factory answered null";
    for (size_t i = 0; i < values.size(); ++i)
        set->setValue(set.Get(), static_cast<int32_t>(i), values[i]);
    engine.Apply(set.Get(), VC_SELECT_ALL);
    const int32_t status = engine.RenegotiateIfAsked();
    return status == 0
               ? ""
               : "the format change the engine asked for answered " + std::to_string(status);
}

std::vector<float> EffectCheck::Reported(CheckedEngine& engine) {
    OwnedSet set(row.parameterFactory());
    std::vector<float> values;
    if (set.Get() == nullptr)
        return values;
    engine.Report(set.Get(), VC_SELECT_ALL);
    for (int32_t i = 0; i < set->parameterCount; ++i)
        values.push_back(set->getValue(set.Get(), i));
    return values;
}

// One block of `input` through a pair of engines in the same state: `a`
// in place, `b` with separate buffers (outputs holding the canary, or the
// dry input for an engine that mixes into them, or for process-adding).
std::string EffectCheck::TwinBlock(CheckedEngine& a, CheckedEngine& b, const Samples& input,
                                   int32_t n, bool adding) {
    const int32_t in = static_cast<int32_t>(input.size());
    const int32_t outs = a.OutChannels();
    if (b.OutChannels() != outs)
        return "twin engines answered different formats";
    const bool dryOutputs = mixes || adding;
    GuardedChannels place(std::max(in, outs), n);
    GuardedChannels ins(in, n);
    GuardedChannels outputs(outs, n);
    place.Fill(0.0f);
    outputs.Fill(dryOutputs ? 0.0f : Canary());
    for (int32_t k = 0; k < in; ++k)
        for (int32_t i = 0; i < n; ++i) {
            place[k][i] = input[k][i];
            ins[k][i] = input[k][i];
            if (dryOutputs && k < outs)
                outputs[k][i] = input[k][i];
        }
    AudioBlock inPlace{};
    inPlace.inputs = place.Pointers();
    inPlace.sampleCount = n;
    inPlace.inPlace = 1;
    AudioBlock separate{};
    separate.inputs = ins.Pointers();
    separate.outputs = outputs.Pointers();
    separate.sampleCount = n;
    const int32_t answerA = a.Process(inPlace, adding);
    const int32_t answerB = b.Process(separate, adding);
    if (answerA != n || answerB != n)
        return std::string(adding ? "process-adding" : "process") + " answered " +
               std::to_string(answerA != n ? answerA : answerB) + " for a block of " +
               std::to_string(n) + (answerA != n ? " in place" : " with separate buffers");
    for (const std::string& fault :
         {place.GuardFault("in-place buffer"), ins.GuardFault("separate input"),
          outputs.GuardFault("separate output")})
        if (!fault.empty())
            return fault;
    for (int32_t k = 0; k < in; ++k)
        for (int32_t i = 0; i < n; ++i)
            if (!SameBits(ins[k][i], input[k][i]))
                return "separate input channel " + std::to_string(k) + " sample " +
                       std::to_string(i) + " was changed";
    std::string fault = OutputFault(place, outs, n, false);
    if (!fault.empty())
        return "in place: " + fault;
    fault = OutputFault(outputs, outs, n, !dryOutputs);
    if (!fault.empty())
        return "separate: " + fault;
    for (int32_t k = 0; k < outs; ++k)
        for (int32_t i = 0; i < n; ++i)
            if (!SameBits(place[k][i], outputs[k][i]))
                return "separate output channel " + std::to_string(k) + " sample " +
                       std::to_string(i) + " is " + FloatText(outputs[k][i]) + ", in place gave " +
                       FloatText(place[k][i]);
    return {};
}

EffectCheck::Pair EffectCheck::PreparedPair(int32_t rate, int32_t channels,
                                            const std::vector<float>* values, std::string* fault) {
    Pair p{NewEngine(), NewEngine(), 0};
    if (!p.a->Valid() || !p.b->Valid()) {
        *fault = "the engine factory answered null";
        p.status = -1;
        return p;
    }
    p.status = p.a->Prepare(rate, channels);
    const int32_t statusB = p.b->Prepare(rate, channels);
    if (p.status != statusB)
        *fault = "twin engines answered prepare differently";
    if (p.status == 0 && values != nullptr && fault->empty()) {
        *fault = ApplyValues(*p.a, *values);
        if (fault->empty())
            *fault = ApplyValues(*p.b, *values);
    }
    return p;
}

// A refused format leaves the engine unprepared: a block stays as it is.
std::string EffectCheck::RefusedLeavesBlock(CheckedEngine& engine, int32_t channels) {
    const int32_t n = 64;
    GuardedChannels buffers(channels, n);
    buffers.Fill(0.25f);
    AudioBlock block{};
    block.inputs = buffers.Pointers();
    block.sampleCount = n;
    block.inPlace = 1;
    const int32_t answer = engine.Process(block, false);
    if (answer != n)
        return "process on a refused format answered " + std::to_string(answer);
    for (int32_t k = 0; k < channels; ++k)
        for (int32_t i = 0; i < n; ++i)
            if (buffers[k][i] != 0.25f)
                return "process on a refused format wrote channel " + std::to_string(k);
    return buffers.GuardFault("block");
}

}   // namespace validate
