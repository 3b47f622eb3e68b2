/*
 * Puts effects through seven categories of checks, prints a line for each failure and counts the
 * results. RunValidateCommand reads the options and picks the rows, ValidateEffects makes one
 * EffectCheck per row, and its Run calls the wanted categories. Several of them feed the same
 * noise to twin engines, one in place and one with separate buffers, and compare the results bit
 * for bit. Random numbers come from a seed made of the command's seed, the effect and the case's
 * name, so a failure can be replayed. A fault travels as text, and the empty text means passed.
 */
#include "tools/host/Validate.h"

#include "tools/host/CommandLine.h"
#include "tools/host/HostError.h"
#include "tools/host/ModuleLoader.h"
#include "tools/host/ValidateEditor.h"
#include "tools/host/ValidateHarness.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <sstream>

namespace {

using namespace validate;
using Samples = std::vector<std::vector<float>>;

// With kBlocks this makes the full matrix: 11 rates, 6 channel counts, 2 parameter choices and 13
// block sizes give up to 1716 cells, each of 10 blocks at level 5. Refused formats lower that
// number.
const int32_t kRates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 176400, 192000, 384000, 768000};
// Sizes such as 17 and 2027 leave a remainder for loops that work in groups of 4 or 8 samples,
// which the powers of two from 8 upwards do not.
const int32_t kBlocks[] = {1, 2, 17, 64, 128, 256, 512, 1000, 1024, 2027, 4096, 8192, 16384};
// The short matrix (the win32 build under Wine, and levels below 5).
const int32_t kShortRates[] = {44100, 96000, 768000};
const int32_t kShortBlocks[] = {1, 512, 8192};
// Channel counts tried everywhere; an engine may refuse a count, and must then stay unprepared.
const int32_t kChannelCounts[] = {1, 2, 6, 8, 9, 16};
// Starts at 2000, below the lowest rate of the matrix. The lifecycle check accepts a refusal and
// merely remembers that the engine is not prepared.
const int32_t kChurnRates[] = {2000, 8000, 44100, 48000, 192000, 768000};

// These base counts go through Scaled before use, which applies the level.
constexpr int32_t kBaseBlocksPerCell = 10;
constexpr int32_t kBaseRandomCalls = 200;
constexpr int32_t kBaseSplittings = 20;
constexpr int32_t kBaseTransitions = 100;
constexpr int32_t kBaseRandomSets = 50;
constexpr int32_t kBaseEditorRounds = 3;
constexpr int32_t kChurnChannels = 16;   // a churned block carries more buffers than any format needs

// The spelling must agree with the names tested in EffectCheck::Run and with the text of the usage
// error in RunValidateCommand.
const std::vector<std::string> kCategoryNames = {"matrix", "blocks", "split", "lifecycle",
                                                 "parameters", "tails", "editor"};

// Level 5 runs the counts as listed; level 10 ten times as many.
double Multiplier(int32_t level) {
    // Indexed by level - 1, so level 5 reads 1.0 and level 10 reads 10.0. A level outside 1 to 10
    // is clamped and cannot read past the table.
    static const double kTable[10] = {0.2, 0.4, 0.6, 0.8, 1.0, 2.0, 3.0, 4.0, 6.0, 10.0};
    return kTable[std::clamp(level, 1, 10) - 1];
}

// These effects add their wet signal to what the output buffer holds (with an
// in-place block, the dry input); a separate output therefore starts as a copy
// of the input rather than as a canary.
bool MixesIntoOutput(const std::string& name) {
    // An effect that mixes must be named here. Otherwise TwinBlock would hand it a separate output
    // full of the canary, and the wet signal would be added to that instead of to the dry input.
    return name == "Echo" || name == "Chorus" || name == "Reverb";
}

// Lists at most the first few values and marks the rest: 5, 6 and 7 with a limit of 2 give
// "5,6,...".
std::string Join(const std::vector<int32_t>& values, size_t most) {
    std::string text;
    for (size_t i = 0; i < values.size() && i < most; ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    if (values.size() > most)
        text += ",...";
    return text;
}

// Stricter than ==: 0 and -0 count as different, while two NaNs with the same bits count as the
// same.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Draws channel by channel, and sample by sample within a channel. The order is part of a replay:
// drawing differently gives other noise for the same seed.
Samples NoiseBlock(Random& random, int32_t channels, int32_t frames) {
    Samples s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (auto& c : s)
        for (float& v : c)
            v = random.Noise();
    return s;
}

// One effect's run through the categories.
class EffectCheck {
public:
    EffectCheck(const PlugInRow& r, const ValidateOptions& o, std::ostream& output, ValidateTotals& t)
        : row(r), options(o), out(output), totals(t), ranges(RangesOf(r)), mixes(MixesIntoOutput(r.name)) {}

    void Run() {
        // An empty category runs them all.
        auto wanted = [&](const char* name) { return options.category.empty() || options.category == name; };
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
        // Where the editors are missing the category is passed over without a word here;
        // RunValidateCommand has then already printed the reason.
        if (wanted("editor") && EditorsMissing() == nullptr)
            for (const EditorOutcome& o : ValidateEditor(row, Scaled(kBaseEditorRounds),
                                                         SeedOf("editor"), options.canUnload))
                Check(o.check, o.inputs, o.fault);
        // One check for the whole effect, made after the categories because it sums up the engines
        // they absorbed. It is made whichever category was chosen.
        Check("mxcsr", std::to_string(entryCalls) + " entry calls", mxcsrFault.empty() ? "" : mxcsrFault + " (" + mxcsrCase + ")");
    }

private:
    // ---- bookkeeping ---------------------------------------------------------

    void Check(const std::string& category, const std::string& inputs, const std::string& fault) {
        // Each call counts as exactly one check, and only failures are printed.
        if (fault.empty()) {
            ++totals.passed;
            return;
        }
        ++totals.failed;
        out << "FAIL " << row.name << " [" << category << "] " << inputs << " --seed " << options.seed
            << ": " << fault << "\n";
        // Flushed at once, so that the line is already out if a later check brings the process
        // down.
        out.flush();
    }

    std::unique_ptr<CheckedEngine> NewEngine() { return std::make_unique<CheckedEngine>(row); }

    // Folds an engine's entry calls into the MXCSR check of the effect.
    void Absorb(CheckedEngine& engine, const std::string& inputs) {
        // Call this once for an engine, when its work is done: the whole count is added, so a
        // second call would count the same entry calls twice. The first fault and its case are
        // kept, and later ones do not replace them.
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

    // The name is part of the seed, so rewording a case's text also changes its random numbers. In
    // exchange a case does not depend on which others ran before it, and a single category replays
    // the same values as a full run.
    uint64_t SeedOf(const std::string& name) const { return CaseSeed(options.seed, row.name + "|" + name); }
    int32_t Scaled(int32_t base) const {
        // Rounds to the nearest count but keeps at least one: 3 editor rounds at level 1 are 0.6
        // and become 1, and 200 calls at level 6 become 400.
        return std::max(1, static_cast<int32_t>(std::lround(base * Multiplier(options.level))));
    }

    std::vector<float> Defaults() const {
        std::vector<float> v;
        for (const ParamRange& r : ranges)
            v.push_back(r.defaultValue);
        return v;
    }
    // One draw for each parameter, in index order.
    std::vector<float> RandomValues(Random& random) const {
        std::vector<float> v;
        for (const ParamRange& r : ranges)
            v.push_back(random.Between(r.minimum, r.maximum));
        return v;
    }

    // Every value into a fresh set, applied with selection -4; then the format
    // negotiated again if the engine asked for it.
    std::string ApplyValues(CheckedEngine& engine, const std::vector<float>& values) {
        OwnedSet set(row.parameterFactory());
        // A null set ends the step with a fault before it is used. The other texts returned from
        // here follow the same rule, where empty means the values are in effect.
        if (set.Get() == nullptr)
            return "the parameter factory answered null";
        for (size_t i = 0; i < values.size(); ++i)
            set->setValue(set.Get(), static_cast<int32_t>(i), values[i]);
        engine.Apply(set.Get(), VC_SELECT_ALL);
        // New values can make the engine ask for another format. That is settled here, before the
        // next block, so that callers can read the number of output channels afterwards.
        const int32_t status = engine.RenegotiateIfAsked();
        return status == 0 ? "" : "the format change the engine asked for answered " + std::to_string(status);
    }

    // Reads the values back through a fresh set, so nothing the caller set before can be mistaken
    // for the engine's report. The result is empty when the factory answers null, and so may be
    // shorter than the list of ranges.
    std::vector<float> Reported(CheckedEngine& engine) {
        OwnedSet set(row.parameterFactory());
        std::vector<float> values;
        if (set.Get() == nullptr)
            return values;
        engine.Report(set.Get(), VC_SELECT_ALL);
        for (int32_t i = 0; i < set->parameterCount; ++i)
            values.push_back(set->getValue(set.Get(), i));
        return values;
    }

    // ---- blocks --------------------------------------------------------------

    // One block of `input` through a pair of engines in the same state: `a`
    // in place, `b` with separate buffers (outputs holding the canary, or the
    // dry input for an engine that mixes into them, or for process-adding).
    std::string TwinBlock(CheckedEngine& a, CheckedEngine& b, const Samples& input, int32_t n,
                          bool adding) {
        // The fault returned is the first one found, in this order: answered counts, guards,
        // changed input, the output of each placement, and last the comparison between the two.
        const int32_t in = static_cast<int32_t>(input.size());
        const int32_t outs = a.OutChannels();
        if (b.OutChannels() != outs)
            return "twin engines answered different formats";
        const bool dryOutputs = mixes || adding;
        // In place the engine writes its outputs over its inputs, so the buffer needs the larger
        // count: mono in and stereo out takes two channels.
        GuardedChannels place(std::max(in, outs), n);
        GuardedChannels ins(in, n);
        GuardedChannels outputs(outs, n);
        place.Fill(0.0f);
        // A sample that the engine leaves unwritten keeps the canary, which the output check
        // further down looks for. An output that starts with the dry input cannot be tested that
        // way.
        outputs.Fill(dryOutputs ? 0.0f : Canary());
        for (int32_t k = 0; k < in; ++k)
            for (int32_t i = 0; i < n; ++i) {
                place[k][i] = input[k][i];
                ins[k][i] = input[k][i];
                // An output beyond the inputs stays at 0, as does the spare channel of the
                // in-place buffer. Both engines thus start from the same contents when mono
                // becomes stereo, and the bit comparison stays fair.
                if (dryOutputs && k < outs)
                    outputs[k][i] = input[k][i];
            }
        // The braces zero the block, so outputs stays null for the in-place call.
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
        // A block must be answered with its own length, also when that is 0.
        if (answerA != n || answerB != n)
            return std::string(adding ? "process-adding" : "process") + " answered " +
                   std::to_string(answerA != n ? answerA : answerB) + " for a block of " + std::to_string(n) +
                   (answerA != n ? " in place" : " with separate buffers");
        // The guards come before the samples, since a write outside the buffers explains more than
        // a wrong value would.
        for (const std::string& fault : {place.GuardFault("in-place buffer"), ins.GuardFault("separate input"),
                                         outputs.GuardFault("separate output")})
            if (!fault.empty())
                return fault;
        for (int32_t k = 0; k < in; ++k)
            for (int32_t i = 0; i < n; ++i)
                if (!SameBits(ins[k][i], input[k][i]))
                    return "separate input channel " + std::to_string(k) + " sample " + std::to_string(i) +
                           " was changed";
        // The last argument says whether to look for the canary. It is false here because the
        // in-place buffer began with the input and zeros.
        std::string fault = OutputFault(place, outs, n, false);
        if (!fault.empty())
            return "in place: " + fault;
        fault = OutputFault(outputs, outs, n, !dryOutputs);
        if (!fault.empty())
            return "separate: " + fault;
        // Bit for bit, with no tolerance: the engines are in the same state and got the same
        // input, so only the placement of the buffers differs.
        for (int32_t k = 0; k < outs; ++k)
            for (int32_t i = 0; i < n; ++i)
                if (!SameBits(place[k][i], outputs[k][i]))
                    return "separate output channel " + std::to_string(k) + " sample " + std::to_string(i) +
                           " is " + FloatText(outputs[k][i]) + ", in place gave " + FloatText(place[k][i]);
        return {};
    }

    struct Pair {
        std::unique_ptr<CheckedEngine> a;
        std::unique_ptr<CheckedEngine> b;
        // The answer of a to prepare, or -1 when the factory gave no engine.
        int32_t status = 0;
    };

    // Makes two fresh engines and brings them into the same state. A refused format is told by a
    // status other than 0 and a failure by *fault, so the caller has to look at both. Null values
    // leave the parameters as they are after prepare.
    Pair PreparedPair(int32_t rate, int32_t channels, const std::vector<float>* values, std::string* fault) {
        Pair p{NewEngine(), NewEngine(), 0};
        if (!p.a->Valid() || !p.b->Valid()) {
            *fault = "the engine factory answered null";
            p.status = -1;
            return p;
        }
        p.status = p.a->Prepare(rate, channels);
        // Both are asked even if the first refuses, because twins that disagree about a format are
        // a fault in themselves.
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
    std::string RefusedLeavesBlock(CheckedEngine& engine, int32_t channels) {
        // The block is filled with 0.25, which a float holds exactly, so a plain comparison finds
        // a changed sample. The engine must still answer 64, as if it had done the work.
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

    // ---- categories ------------------------------------------------------------

    void Matrix() {
        std::vector<int32_t> rates;
        std::vector<int32_t> blocks;
        // The full lists need both the option and level 5 or more; a lower level takes the short
        // ones whatever the option says.
        if (options.fullMatrix && options.level >= 5) {
            rates.assign(std::begin(kRates), std::end(kRates));
            blocks.assign(std::begin(kBlocks), std::end(kBlocks));
        } else {
            rates.assign(std::begin(kShortRates), std::end(kShortRates));
            blocks.assign(std::begin(kShortBlocks), std::end(kShortBlocks));
        }
        const int32_t perCell = Scaled(kBaseBlocksPerCell);
        for (int32_t rate : rates)
            for (int32_t channels : kChannelCounts)
                for (bool random : {false, true}) {
                    // The text is both the printed input and the name for the seed. It leaves out
                    // the block size, because all sizes of a cell share one pair of engines and
                    // one stream of noise.
                    const std::string cell = "rate=" + std::to_string(rate) + " channels=" + std::to_string(channels) +
                                             (random ? " params=random" : " params=default");
                    Random rng(SeedOf("matrix " + cell));
                    const std::vector<float> values = random ? RandomValues(rng) : Defaults();
                    std::string fault;
                    Pair pair = PreparedPair(rate, channels, &values, &fault);
                    if (pair.status != 0) {
                        // Refusals are checked once per channel count; mono and stereo must be taken.
                        if (channels <= 2)
                            Check("processing matrix", cell, "prepare refused the format: status " +
                                                                 std::to_string(pair.status));
                        else if (rate == 44100 && !random)
                            Check("processing matrix", cell + " refused", RefusedLeavesBlock(*pair.a, channels));
                        Absorb(*pair.a, cell);
                        continue;
                    }
                    // The sizes run one after another on the same pair, so delay lines and filters
                    // carry their state from one size into the next. Adding or moving a size
                    // therefore changes the noise that later sizes get.
                    for (int32_t n : blocks) {
                        // Starts with the fault from preparing the pair, so a pair that could not
                        // be set up fails for every size of the cell without running a block.
                        std::string blockFault = fault;
                        for (int32_t j = 0; j < perCell && blockFault.empty(); ++j) {
                            blockFault = TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, n), n, false);
                            if (!blockFault.empty())
                                blockFault = "block " + std::to_string(j) + ": " + blockFault;
                        }
                        Check("processing matrix", cell + " block=" + std::to_string(n), blockFault);
                    }
                    Absorb(*pair.a, cell);
                    Absorb(*pair.b, cell);
                }
    }

    void RandomBlocks() {
        const int32_t calls = Scaled(kBaseRandomCalls);
        for (int32_t channels : {1, 2}) {
            const std::string cell = "rate=44100 channels=" + std::to_string(channels);
            Random rng(SeedOf("blocks " + cell));
            std::string fault;
            const std::vector<float> values = Defaults();
            Pair pair = PreparedPair(44100, channels, &values, &fault);
            if (pair.status != 0) {
                Check("random block sizes", cell, "prepare refused the format");
                continue;
            }
            bool addingWorks = true;
            std::vector<int32_t> sizes;
            for (int32_t call = 0; call < calls && fault.empty(); ++call) {
                const int32_t pick = rng.Below(100);
                // A pick of 0 to 74 gives 2 to 4096 samples, 75 to 94 gives 1, and 95 to 99 gives
                // an empty block.
                const int32_t n = pick < 75 ? 2 + rng.Below(4095) : pick < 95 ? 1 : 0;
                sizes.push_back(n);
                // Every fifth call, starting with call 4, uses the adding process. If the probe
                // finds none, that call is left out, though its size stays in the list, and later
                // calls use the plain process.
                const bool adding = addingWorks && call % 5 == 4;
                if (adding && !ProbeAdding(*pair.a)) {
                    addingWorks = false;
                    continue;
                }
                fault = TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, n), n, adding);
                if (!fault.empty())
                    fault = "call " + std::to_string(call) + " (" + (adding ? "adding, " : "") +
                            std::to_string(n) + " samples): " + fault;
            }
            Check("random block sizes", cell + " sizes=" + Join(sizes, 12), fault);
            Absorb(*pair.a, cell);
            Absorb(*pair.b, cell);
        }
    }

    // False for an engine without an adding process: it answers -1 and touches nothing.
    bool ProbeAdding(CheckedEngine& engine) {
        // Asked once for an effect and then remembered, since whether the adding process exists
        // does not depend on the engine at hand.
        if (addingKnown)
            return addingSupported;
        // All 16 pointers share one sample, which is enough because the block asks for 0 samples.
        // The empty block also keeps the probed engine level with its twin, which is not probed.
        float sample = 0.5f;
        float* channels[kChurnChannels];
        for (float*& c : channels)
            c = &sample;
        AudioBlock block{};
        block.inputs = channels;
        block.sampleCount = 0;
        block.inPlace = 1;
        addingSupported = engine.Process(block, true) >= 0;
        addingKnown = true;
        return addingSupported;
    }

    Samples RunInPlace(CheckedEngine& engine, const Samples& input, const std::vector<int32_t>& sizes) {
        // Runs the input through one engine in consecutive blocks over a single set of buffers.
        // The sizes must not add up to more than the input's length, or the pointers would run
        // past the buffers.
        const int32_t in = static_cast<int32_t>(input.size());
        const int32_t channels = std::max(in, engine.OutChannels());
        const auto total = static_cast<int32_t>(input[0].size());
        // Channels beyond the input start at 0 for every splitting, so they cannot cause a
        // difference between runs.
        Samples buffers(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(total), 0.0f));
        for (int32_t k = 0; k < in; ++k)
            buffers[k] = input[k];
        int32_t offset = 0;
        for (int32_t n : sizes) {
            std::vector<float*> pointers;
            for (auto& b : buffers)
                pointers.push_back(b.data() + offset);
            AudioBlock block{};
            block.inputs = pointers.data();
            block.sampleCount = n;
            block.inPlace = 1;
            engine.Process(block, false);
            offset += n;
        }
        // Keeps the output channels alone, so spare input channels are not compared.
        buffers.resize(static_cast<size_t>(engine.OutChannels()));
        return buffers;
    }

    void Splits() {
        const int32_t rate = 44100;
        const int32_t total = 2 * rate;
        const int32_t splittings = Scaled(kBaseSplittings);
        for (int32_t channels : {1, 2})
            for (bool random : {false, true}) {
                const std::string cell = "rate=44100 channels=" + std::to_string(channels) +
                                         (random ? " params=random" : " params=default");
                Random rng(SeedOf("split " + cell));
                const std::vector<float> values = random ? RandomValues(rng) : Defaults();
                const Samples input = NoiseBlock(rng, channels, total);
                // The reference takes the whole 88200 frames in a single block; each splitting is
                // then compared with it.
                auto whole = NewEngine();
                if (whole->Prepare(rate, channels) != 0) {
                    Check("block-split invariance", cell, "prepare refused the format");
                    continue;
                }
                // A fault in setting up the reference is handed on to each splitting, since
                // without a reference there is nothing to compare with.
                std::string fault = ApplyValues(*whole, values);
                const Samples reference = RunInPlace(*whole, input, {total});
                Absorb(*whole, cell);
                for (int32_t s = 0; s < splittings; ++s) {
                    std::vector<int32_t> sizes;
                    for (int32_t left = total; left > 0;) {
                        // Mostly short blocks, some long ones, a few of 0 and 1.
                        const int32_t pick = rng.Below(10);
                        // One pick in ten gives 0 or 1, six give 1 to 700 and three give 1 to
                        // 9000. An empty block leaves the remainder as it is, and the loop simply
                        // draws again.
                        int32_t n = pick == 0 ? rng.Below(2) : pick < 7 ? 1 + rng.Below(700) : 1 + rng.Below(9000);
                        // Cuts the last block to what is left, so that the sizes add up to the
                        // total exactly.
                        n = std::min(n, left);
                        sizes.push_back(n);
                        left -= n;
                    }
                    // A fresh engine for each splitting, so that no state from the one before
                    // reaches the comparison.
                    auto split = NewEngine();
                    std::string splitFault = fault;
                    if (split->Prepare(rate, channels) != 0)
                        splitFault = "prepare refused the format";
                    if (splitFault.empty())
                        splitFault = ApplyValues(*split, values);
                    if (splitFault.empty()) {
                        const Samples got = RunInPlace(*split, input, sizes);
                        for (size_t k = 0; k < got.size() && splitFault.empty(); ++k)
                            for (int32_t i = 0; i < total; ++i)
                                if (!SameBits(got[k][i], reference[k][i])) {
                                    splitFault = "channel " + std::to_string(k) + " frame " + std::to_string(i) +
                                                 " is " + FloatText(got[k][i]) + ", one block gave " +
                                                 FloatText(reference[k][i]);
                                    break;
                                }
                    }
                    Check("block-split invariance", cell + " splitting=" + std::to_string(s) + " sizes=" + Join(sizes, 8),
                          splitFault);
                    Absorb(*split, cell);
                }
            }
    }

    void Lifecycle() {
        const int32_t transitions = Scaled(kBaseTransitions);
        // The whole churn runs once per host mode, with the mode set before the first transition.
        for (int32_t mode : {0, VC_HOST_MODE_2}) {
            const std::string cell = "host-mode=" + std::to_string(mode);
            Random rng(SeedOf("lifecycle " + cell));
            auto engine = NewEngine();
            engine->host.modeAnswer = mode;
            bool prepared = false;    // what a host knows; unknown after a failed format change
            bool known = true;
            std::string fault;
            std::vector<int32_t> steps;
            // One set serves all the transitions, so what a report writes into it is still there
            // for a later apply.
            OwnedSet set(row.parameterFactory());
            for (int32_t t = 0; t < transitions && fault.empty(); ++t) {
                // 17 is the number of cases in Transition and of entries in kTransitionNames; the
                // three must change together.
                const int32_t step = rng.Below(17);
                steps.push_back(step);
                fault = Transition(*engine, rng, step, prepared, known, set.Get());
                if (!fault.empty())
                    fault = "transition " + std::to_string(t) + " (" + kTransitionNames[step] + "): " + fault;
            }
            std::string names;
            for (size_t i = 0; i < steps.size() && i < 6; ++i)
                names += std::string(i ? "," : "") + kTransitionNames[steps[i]];
            Check("lifecycle churn", cell + " transitions=" + std::to_string(steps.size()) + " first=" + names, fault);
            Absorb(*engine, cell);
        }
    }

    // Indexed by the step number, so the order has to follow the cases in Transition.
    static constexpr const char* kTransitionNames[17] = {
        "prepare", "release", "start", "stop", "format-change", "bypass-on", "bypass-off",
        "mute", "effect-off", "meter-on", "meter-off", "meter-read", "meter-delay", "process",
        "process-adding", "apply", "report"};

    std::string Transition(CheckedEngine& engine, Random& rng, int32_t step, bool& prepared, bool& known,
                           OpcodesInterface* set) {
        // Rate and channels are drawn for each step, also where the step makes no use of them.
        // Moving the draws into the cases would change what follows for a given seed.
        const int32_t rate = kChurnRates[rng.Below(static_cast<int32_t>(std::size(kChurnRates)))];
        const int32_t channels = 1 + rng.Below(3);
        switch (step) {
        case 0:
            // A refusal is no fault here. It is recorded, and later blocks must then come back
            // untouched.
            prepared = engine.Prepare(rate, channels) == 0;
            known = true;
            return {};
        case 1:
            engine.Dispatch(VC_OP_RELEASE);
            prepared = false;
            known = true;
            return {};
        case 2: engine.Dispatch(VC_OP_START); return {};
        case 3: engine.Dispatch(VC_OP_STOP); return {};
        case 4: {
            static const int32_t kPolicies[] = {VC_POLICY_DEFAULT, VC_POLICY_REFUSE, VC_POLICY_REPREPARE};
            // Written straight into the engine's interface, where it stays for later format
            // changes until another one is drawn.
            engine.Interface()->formatPolicy = kPolicies[rng.Below(3)];
            // Whether the engine is prepared afterwards depends on its old format and the
            // policy (an unchanged format re-prepares nothing): the host no longer knows.
            engine.Prepare(rate, channels, VC_OP_FORMAT_CHANGE);
            known = false;
            return {};
        }
        case 5: engine.Dispatch(VC_OP_SET_BYPASS, 0, 1); return {};
        case 6: engine.Dispatch(VC_OP_SET_BYPASS, 0, 0); return {};
        case 7:
        case 8: {
            // Both switches are read and written back with one of them flipped, so the other keeps
            // its state. Step 7 flips the second word and step 8 the first.
            int32_t words[2] = {0, 0};
            engine.Dispatch(VC_OP_GET_SWITCHES, reinterpret_cast<intptr_t>(words));
            words[step == 7 ? 1 : 0] ^= 1;
            engine.Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words));
            return {};
        }
        case 9: {
            static const int32_t kOn[] = {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_CLIP_ON};
            engine.Dispatch(kOn[rng.Below(4)], 0, rng.Below(2));
            return {};
        }
        case 10: {
            static const int32_t kOff[] = {VC_OP_IN_PEAK_OFF, VC_OP_OUT_PEAK_OFF, VC_OP_IN_CLIP_OFF, VC_OP_OUT_CLIP_OFF};
            engine.Dispatch(kOff[rng.Below(4)]);
            return {};
        }
        case 11: {
            // There is room for 16 channels, and that number goes along with each read. The peaks
            // must be finite and not negative; the clip counts are read to exercise the calls and
            // are not judged.
            float peaks[kChurnChannels] = {};
            int32_t clips[kChurnChannels] = {};
            engine.Dispatch(VC_OP_READ_IN_PEAKS, reinterpret_cast<intptr_t>(peaks), kChurnChannels);
            engine.Dispatch(VC_OP_READ_OUT_PEAKS, reinterpret_cast<intptr_t>(peaks), kChurnChannels);
            engine.Dispatch(VC_OP_READ_IN_CLIPS, reinterpret_cast<intptr_t>(clips), kChurnChannels);
            engine.Dispatch(VC_OP_READ_OUT_CLIPS, reinterpret_cast<intptr_t>(clips), kChurnChannels);
            for (float p : peaks)
                if (!std::isfinite(p) || p < 0.0f)
                    return "a peak meter read " + FloatText(p);
            return {};
        }
        case 12: {
            static const int32_t kDelays[] = {0, 1, 64, 4096};
            engine.Dispatch(VC_OP_SET_METER_DELAY, 0, kDelays[rng.Below(4)]);
            return {};
        }
        case 13:
        // After a format change both conditions are false, so a block must then be finite but may
        // be either processed or left alone.
        case 14: return ChurnBlock(engine, rng, step == 14, prepared && known, !prepared && known);
        case 15: {
            for (size_t i = 0; i < ranges.size(); ++i)
                set->setValue(set, static_cast<int32_t>(i), rng.Between(ranges[i].minimum, ranges[i].maximum));
            // Half of the time the engine is asked to take the changed values only, so both
            // selections meet the states the churn leads to.
            engine.Apply(set, rng.Below(2) ? VC_SELECT_ALL : VC_SELECT_CHANGED);
            return {};
        }
        default: engine.Report(set, VC_SELECT_ALL); return {};
        }
    }

    // A block during the churn: always answered with its count; left alone when
    // the engine is known not to be prepared; finite when it is.
    std::string ChurnBlock(CheckedEngine& engine, Random& rng, bool adding, bool prepared, bool unprepared) {
        // Lengths run from 0 to 512. The block has 16 channels whatever the engine was prepared
        // for, so one that touches more than its own still meets valid memory.
        const int32_t n = rng.Below(513);
        GuardedChannels buffers(kChurnChannels, n);
        // This copy is what an unprepared engine's block is compared with, so it must be drawn
        // before the call.
        Samples before = NoiseBlock(rng, kChurnChannels, n);
        for (int32_t k = 0; k < kChurnChannels; ++k)
            std::copy(before[k].begin(), before[k].end(), buffers[k]);
        AudioBlock block{};
        block.inputs = buffers.Pointers();
        block.sampleCount = n;
        block.inPlace = 1;
        const int32_t answer = engine.Process(block, adding);
        // -1 is allowed for the adding process alone, since an engine may do without one.
        if (answer != n && !(adding && answer == -1))
            return "answered " + std::to_string(answer) + " for a block of " + std::to_string(n);
        std::string fault = buffers.GuardFault("block");
        if (!fault.empty())
            return fault;
        if (unprepared) {
            for (int32_t k = 0; k < kChurnChannels; ++k)
                for (int32_t i = 0; i < n; ++i)
                    if (!SameBits(buffers[k][i], before[k][i]))
                        return "an engine that is not prepared wrote channel " + std::to_string(k) + " sample " +
                               std::to_string(i);
            return {};
        }
        (void)prepared;
        // All 16 channels are checked. Those the engine does not use still hold the noise and
        // pass.
        return OutputFault(buffers, kChurnChannels, n, false);
    }

    void Parameters() {
        const int32_t rate = 44100;
        auto probe = NewEngine();
        // Takes stereo where the engine accepts it and mono otherwise; the checks below all use
        // the count found here.
        const int32_t channels = probe->Prepare(rate, 2) == 0 ? 2 : 1;
        // Absorbed before the reset, because the counts are read from the engine itself.
        Absorb(*probe, "parameters");
        probe.reset();
        const std::string base = "rate=44100 channels=" + std::to_string(channels);

        // Random sets in range, each for five blocks.
        for (int32_t s = 0; s < Scaled(kBaseRandomSets); ++s) {
            const std::string cell = base + " set=" + std::to_string(s);
            Random rng(SeedOf("parameters " + cell));
            const std::vector<float> values = RandomValues(rng);
            Check("parameters: random set", cell, RunPair(rate, channels, values, rng, 5, 512, cell));
        }
        // Each parameter at both ends of its range.
        for (size_t i = 0; i < ranges.size(); ++i)
            for (bool top : {false, true}) {
                const std::string cell = base + " index=" + std::to_string(i) + (top ? " at=maximum" : " at=minimum");
                Random rng(SeedOf("parameters " + cell));
                std::vector<float> values = Defaults();
                // One parameter goes to an end of its range while the others keep their defaults,
                // so a failure points to that parameter.
                values[i] = top ? ranges[i].maximum : ranges[i].minimum;
                Check("parameters: range ends", cell, RunPair(rate, channels, values, rng, 5, 1024, cell));
            }
        // A new random set every 10, 100 and 1000 samples.
        for (int32_t every : {10, 100, 1000}) {
            const std::string cell = base + " change-every=" + std::to_string(every);
            Random rng(SeedOf("parameters " + cell));
            Check("parameters: changes", cell, RunChanging(rate, channels, every, rng, cell));
        }
        BadValues(rate, channels, base);
        RoundTrips(rate, channels, base);
        CloneAndCopy(base);
        ValueTexts(base);
    }

    // Draws its noise from the caller's generator, which has already supplied the values in the
    // random-set case. Values and noise together thus follow from the one seed of the cell.
    std::string RunPair(int32_t rate, int32_t channels, const std::vector<float>& values, Random& rng,
                        int32_t blocks, int32_t n, const std::string& cell) {
        std::string fault;
        Pair pair = PreparedPair(rate, channels, &values, &fault);
        if (pair.status != 0)
            return "prepare refused the format";
        for (int32_t j = 0; j < blocks && fault.empty(); ++j)
            fault = TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, n), n, false);
        Absorb(*pair.a, cell);
        Absorb(*pair.b, cell);
        return fault;
    }

    std::string RunChanging(int32_t rate, int32_t channels, int32_t every, Random& rng, const std::string& cell) {
        std::string fault;
        // No values are given, because the loop applies a random set before its first block.
        Pair pair = PreparedPair(rate, channels, nullptr, &fault);
        if (pair.status != 0)
            return "prepare refused the format";
        // Covers one second: at 44100 Hz a change every 10 samples makes 4410 sets, and every 1000
        // makes 45, the last block running past the end of the second.
        for (int32_t done = 0; done < rate && fault.empty(); done += every) {
            const std::vector<float> values = RandomValues(rng);
            fault = ApplyValues(*pair.a, values);
            // Both twins get the same values before the next block, or the comparison would
            // measure the parameters instead of the placement.
            if (fault.empty())
                fault = ApplyValues(*pair.b, values);
            if (fault.empty())
                fault = TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, every), every, false);
            if (!fault.empty())
                fault = "at sample " + std::to_string(done) + ": " + fault;
        }
        Absorb(*pair.a, cell);
        Absorb(*pair.b, cell);
        return fault;
    }

    // One block in place; the output must be finite unless `anyOutput`.
    std::string PlainBlock(CheckedEngine& engine, Random& rng, int32_t channels, bool anyOutput) {
        const int32_t n = 512;
        // Noise fills the output channels too, even where the engine has fewer inputs. The answer
        // and the guards are checked also when the output may be anything.
        const int32_t buffers = std::max(channels, engine.OutChannels());
        GuardedChannels block(buffers, n);
        const Samples input = NoiseBlock(rng, buffers, n);
        for (int32_t k = 0; k < buffers; ++k)
            std::copy(input[k].begin(), input[k].end(), block[k]);
        AudioBlock b{};
        b.inputs = block.Pointers();
        b.sampleCount = n;
        b.inPlace = 1;
        const int32_t answer = engine.Process(b, false);
        if (answer != n)
            return "process answered " + std::to_string(answer);
        std::string fault = block.GuardFault("block");
        if (fault.empty() && !anyOutput)
            fault = OutputFault(block, engine.OutChannels(), n, false);
        return fault;
    }

    // Each bad value goes through three stages on its own engine: a block before it, the value and
    // three blocks, then the default, a restart and two blocks. The cell names index and value, so
    // every combination has its own noise.
    void BadValues(int32_t rate, int32_t channels, const std::string& base) {
        struct Bad {
            const char* name;
            float value;
        };
        const Bad kBad[] = {
            {"nan", std::numeric_limits<float>::quiet_NaN()},
            {"+inf", std::numeric_limits<float>::infinity()},
            {"-inf", -std::numeric_limits<float>::infinity()},
            {"+1e30", 1e30f},
            {"-1e30", -1e30f},
            {"subnormal", 1e-40f},
            {"-0", -0.0f},
            {"-1", -1.0f},
            {"-1000", -1000.0f},
            {"2000", 2000.0f},      // beyond a one-second line in ms
            {"1e6", 1e6f},
        };
        for (size_t i = 0; i < ranges.size(); ++i)
            for (const Bad& bad : kBad) {
                const std::string cell = base + " index=" + std::to_string(i) + " value=" + bad.name;
                Random rng(SeedOf("bad " + cell));
                // A new engine for each value, so that what one value leaves behind cannot be
                // blamed on the next.
                auto engine = NewEngine();
                std::string fault;
                if (engine->Prepare(rate, channels) != 0)
                    fault = "prepare refused the format";
                if (fault.empty())
                    fault = PlainBlock(*engine, rng, channels, false);
                // Taken after the first block and before the bad value, as the state that a
                // non-finite value must leave unchanged.
                const std::vector<float> before = Reported(*engine);
                if (fault.empty()) {
                    OwnedSet set(row.parameterFactory());
                    set->setValue(set.Get(), static_cast<int32_t>(i), bad.value);
                    // Selects the one index, so the defaults that the fresh set holds for the
                    // others are not applied.
                    engine->Apply(set.Get(), static_cast<int32_t>(i));
                    engine->RenegotiateIfAsked();
                    const std::vector<float> after = Reported(*engine);
                    // NaN and the infinities must be ignored, so the report keeps the same bits
                    // and the output stays finite. A finite value such as 1e30 may be taken or
                    // limited, and then the blocks are checked for count and guards alone.
                    const bool ignored = !std::isfinite(bad.value);
                    if (ignored && i < after.size() && !SameBits(after[i], before[i]))
                        fault = "a non-finite value was taken: the engine reports " + FloatText(after[i]) +
                                ", before " + FloatText(before[i]);
                    for (int32_t j = 0; j < 3 && fault.empty(); ++j)
                        fault = PlainBlock(*engine, rng, channels, !ignored);
                }
                if (fault.empty()) {
                    // Back to a valid value and restarted: the engine is whole again.
                    OwnedSet set(row.parameterFactory());
                    set->setValue(set.Get(), static_cast<int32_t>(i), ranges[i].defaultValue);
                    engine->Apply(set.Get(), static_cast<int32_t>(i));
                    engine->RenegotiateIfAsked();
                    // The stop and start come after the valid value. Samples that a huge value
                    // left in a feedback line could otherwise keep coming out and fail the blocks
                    // below.
                    engine->Dispatch(VC_OP_STOP);
                    engine->Dispatch(VC_OP_START);
                    for (int32_t j = 0; j < 2 && fault.empty(); ++j)
                        fault = PlainBlock(*engine, rng, channels, false);
                    if (!fault.empty())
                        fault = "after the default value came back: " + fault;
                }
                Check("parameters: bad values", cell, fault);
                Absorb(*engine, cell);
            }
    }

    static bool Close(float a, float b) {
        // The tolerance grows with the values but has a floor: up to 1 it is 0.00001, and at 1000
        // it is 0.01.
        return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
    }

    void RoundTrips(int32_t rate, int32_t channels, const std::string& base) {
        for (int32_t s = 0; s < Scaled(5); ++s) {
            const std::string cell = base + " round-trip=" + std::to_string(s);
            Random rng(SeedOf("round " + cell));
            auto engine = NewEngine();
            std::string fault;
            if (engine->Prepare(rate, channels) != 0)
                fault = "prepare refused the format";
            if (fault.empty())
                fault = ApplyValues(*engine, RandomValues(rng));
            // The first report may differ from the random values, because an engine can round them
            // to its own steps. Applying that report again must then change nothing beyond the
            // tolerance of Close.
            const std::vector<float> first = Reported(*engine);
            if (fault.empty())
                fault = ApplyValues(*engine, first);
            const std::vector<float> second = Reported(*engine);
            for (size_t i = 0; i < first.size() && fault.empty(); ++i) {
                const ParamRange& r = ranges[i];
                // Allows for rounding at the ends: a range 1000 wide gives 0.1, and a range
                // narrower than 1 gives 0.0001.
                const float slack = 1e-4f * std::max(1.0f, std::fabs(r.maximum - r.minimum));
                if (!std::isfinite(first[i]) || first[i] < r.minimum - slack || first[i] > r.maximum + slack)
                    fault = "index " + std::to_string(i) + " reported " + FloatText(first[i]) +
                            " for a value in range";
                else if (!Close(first[i], second[i]))
                    fault = "index " + std::to_string(i) + " reported " + FloatText(first[i]) + ", applied back " +
                            FloatText(second[i]);
            }
            // The engine's own set mirrors the values in effect.
            OpcodesInterface* own = engine->Valid() ? engine->Interface()->parameters : nullptr;
            if (fault.empty() && own == nullptr)
                fault = "no own parameter set after prepare";
            if (fault.empty()) {
                // The values are read from a clone held here, while the engine's own set stays
                // with the engine.
                OwnedSet copy(own->clone(own));
                for (size_t i = 0; copy.Get() != nullptr && i < second.size() && fault.empty(); ++i) {
                    const float mirrored = copy->getValue(copy.Get(), static_cast<int32_t>(i));
                    if (!Close(mirrored, second[i]))
                        fault = "the own set holds " + FloatText(mirrored) + " at index " + std::to_string(i) +
                                ", the engine reports " + FloatText(second[i]);
                }
            }
            Check("parameters: round trip", cell, fault);
            Absorb(*engine, cell);
        }
    }

    void CloneAndCopy(const std::string& base) {
        // The seed depends on the effect and the command's seed, so there is one case per effect.
        Random rng(SeedOf("clone"));
        OwnedSet source(row.parameterFactory());
        std::string fault;
        for (size_t i = 0; i < ranges.size(); ++i)
            source->setValue(source.Get(), static_cast<int32_t>(i), rng.Between(ranges[i].minimum, ranges[i].maximum));
        OwnedSet clone(source->clone(source.Get()));
        // Starts as a fresh set, so copyFrom has to bring over the random values for the
        // comparison to pass.
        OwnedSet copy(row.parameterFactory());
        if (clone.Get() == nullptr)
            fault = "clone answered null";
        else
            copy->copyFrom(copy.Get(), source.Get());
        for (size_t i = 0; i < ranges.size() && fault.empty(); ++i) {
            const auto index = static_cast<int32_t>(i);
            const float v = source->getValue(source.Get(), index);
            const float c = clone->getValue(clone.Get(), index);
            const float k = copy->getValue(copy.Get(), index);
            // Copies must agree bit for bit, since copying gives no reason for rounding. The value
            // compared with is the one the source reads back, not the one that was drawn.
            if (!SameBits(v, c))
                fault = "the clone holds " + FloatText(c) + " at index " + std::to_string(i) + ", the set " + FloatText(v);
            else if (!SameBits(v, k))
                fault = "copyFrom gave " + FloatText(k) + " at index " + std::to_string(i) + ", the set holds " +
                        FloatText(v);
            if (fault.empty() && (clone->parameterCount != source->parameterCount ||
                                  std::memcmp(clone->name, source->name, sizeof clone->name) != 0))
                fault = "the clone's count or name differs";
        }
        Check("parameters: clone and copyFrom", base, fault);
    }

    void ValueTexts(const std::string& base) {
        constexpr int32_t kCanaryBytes = 8;
        constexpr char kByte = '\x5A';
        OwnedSet set(row.parameterFactory());
        Random rng(SeedOf("texts"));
        const auto count = static_cast<int32_t>(ranges.size());
        // -1 and count lie just outside the valid indices. No value is set for them, but the text
        // calls must still stay within their buffers.
        for (int32_t index = -1; index <= count; ++index)
            for (int32_t which = 0; which < 4; ++which) {
                std::string fault;
                if (index >= 0 && index < count) {
                    const ParamRange& r = ranges[static_cast<size_t>(index)];
                    // The four rounds use the default, the minimum, the maximum and a random
                    // value.
                    const float v = which == 0 ? r.defaultValue : which == 1 ? r.minimum
                                    : which == 2 ? r.maximum : rng.Between(r.minimum, r.maximum);
                    set->setValue(set.Get(), index, v);
                }
                std::string full;
                // The longest first: every shorter text must be its start.
                for (int32_t size : {64, 0, 1, 2, 8}) {
                    // The text buffer lies between two runs of 8 known bytes. With size 0 just
                    // these 16 bytes exist, and the pointer between them is still valid.
                    std::vector<char> memory(static_cast<size_t>(size + 2 * kCanaryBytes), kByte);
                    char* buffer = memory.data() + kCanaryBytes;
                    set->valueText(set.Get(), index, buffer, size);
                    for (int32_t i = 0; i < kCanaryBytes && fault.empty(); ++i)
                        if (memory[static_cast<size_t>(i)] != kByte ||
                            memory[memory.size() - 1 - static_cast<size_t>(i)] != kByte)
                            fault = "size " + std::to_string(size) + ": written outside the buffer";
                    if (!fault.empty())
                        break;
                    // A buffer left entirely as it was counts as no answer and is accepted.
                    const bool written = std::any_of(buffer, buffer + size, [&](char c) { return c != kByte; });
                    if (!written)
                        continue;
                    // Looks no further than the given size, so a text without its zero is reported
                    // and not read into the guard bytes.
                    const char* end = static_cast<const char*>(std::memchr(buffer, '\0', static_cast<size_t>(size)));
                    if (end == nullptr) {
                        fault = "size " + std::to_string(size) + ": no terminating zero inside the buffer";
                        break;
                    }
                    const std::string text(buffer, static_cast<size_t>(end - buffer));
                    // A buffer of 8 has room for 7 characters and the zero, so "12.50 ms" must
                    // come back as "12.50 m". If the first round wrote nothing, the full text is
                    // empty and a shorter one has to be empty as well.
                    if (size == 64)
                        full = text;
                    else if (text != full.substr(0, std::min<size_t>(full.size(), static_cast<size_t>(size - 1))))
                        fault = "size " + std::to_string(size) + ": \"" + text + "\" is not the start of \"" + full + "\"";
                }
                // Asked for the invalid indices too, where null is an acceptable answer.
                for (const char* s : {set->paramName(set.Get(), index), set->shortId(set.Get(), index)})
                    if (fault.empty() && s != nullptr && std::strlen(s) >= 40)
                        fault = "a name or short id of 40 characters or more";
                Check("parameters: value texts", base + " index=" + std::to_string(index) + " value#" + std::to_string(which),
                      fault);
            }
    }

    // Index of a parameter by short id, or -1.
    int32_t IndexOf(const char* shortId) {
        // The comparison respects case, so "Fdb" and "fdb" are different ids. Callers must test
        // for -1 before they use the result as an index.
        OwnedSet set(row.parameterFactory());
        for (int32_t i = 0; set.Get() != nullptr && i < set->parameterCount; ++i)
            if (const char* id = set->shortId(set.Get(), i))
                if (std::strcmp(id, shortId) == 0)
                    return i;
        return -1;
    }

    void Tails() {
        struct Setting {
            const char* id;
            float value;   // NaN: the maximum of the range
        };
        // Stands for the top of the range, which is not known here. RunTail puts the range's
        // maximum in its place.
        const float top = std::numeric_limits<float>::quiet_NaN();
        // The longest decay each effect allows: its delays and feedbacks at the top of their ranges.
        std::vector<Setting> longest;
        // A decay that ends: the lines must fall to exact zeros (subnormals flushed).
        std::vector<Setting> ending;
        double endSeconds = 0.0;   // how long the ending decay may take at most, from the settings
        double combPasses = 0.0;   // the Reverb's: passes through its longest comb
        auto put = [](std::vector<Setting>& list, std::initializer_list<Setting> items) {
            for (const Setting& item : items)
                list.push_back(item);
        };
        if (row.name == "Echo") {
            put(longest, {{"dly1", top}, {"dly2", top}, {"fdb1", top}, {"fdb2", top}});
            // Falling from 4 to the smallest normal float by 0.75 each time takes 309 repeats, and
            // at 50 ms each that is 15.45 s. The limit below is computed from these settings, so
            // changing a delay or feedback here means changing it too.
            put(ending, {{"dly1", 50.0f}, {"dly2", 50.0f}, {"fdb1", 0.75f}, {"fdb2", 0.75f}, {"bal", 0.0f}});
            // Each repeat falls by 0.75 from at most 4 (noise of 1 and its repeats).
            endSeconds = std::ceil(std::log(FLT_MIN / 4.0) / std::log(0.75)) * 0.05;
        } else if (row.name == "Reverb") {
            // From 16 down to the smallest normal float is a factor of 2 to the power 130, so
            // about 130 halvings. At 8192 samples each they last about 24.1 s at 44100 Hz and 5.5
            // s at 192000 Hz.
            put(longest, {{"width", top}, {"feed", top}, {"fwidth", top}, {"gaind", top}});
            put(ending, {{"feed", 0.5f}});
            // Each pass through a comb of at most 8192 samples halves it, from at most 16.
            combPasses = std::ceil(std::log(FLT_MIN / 16.0) / std::log(0.5));
        } else if (row.name == "Chorus") {
            put(longest, {{"Fdb", top}});
        }
        for (int32_t rate : {44100, 192000}) {
            // -1 means that no time limit applies: the output must stay finite and free of
            // subnormals but need not reach zero.
            RunTail("longest decay", rate, longest, -1.0);
            // An effect without an ending list skips this run. The Reverb's limit is counted in
            // samples and so shrinks with a higher rate, while the Echo's is in seconds and stays
            // the same.
            if (!ending.empty())
                RunTail("decay to zero", rate, ending, combPasses > 0.0 ? combPasses * 8192.0 / rate : endSeconds);
        }
    }

    template <class Settings>
    void RunTail(const char* kind, int32_t rate, const Settings& settings, double endSeconds) {
        const std::string cell = std::string(kind) + " rate=" + std::to_string(rate);
        Random rng(SeedOf("tails " + cell));
        auto engine = NewEngine();
        // Set before prepare, so the engine meets this mode from its first call and can deliver
        // its tail on stop.
        engine->host.modeAnswer = VC_HOST_MODE_2;
        std::string fault;
        // Tries stereo, then mono; 0 means that both were refused.
        const int32_t channels = engine->Prepare(rate, 2) == 0 ? 2 : (engine->Prepare(rate, 1) == 0 ? 1 : 0);
        if (channels == 0)
            fault = "prepare refused the format";
        std::vector<float> values = Defaults();
        for (const auto& s : settings) {
            const int32_t index = IndexOf(s.id);
            // A setting whose id is unknown to the effect is left out, and the parameter keeps its
            // default.
            if (index >= 0)
                values[static_cast<size_t>(index)] = std::isnan(s.value) ? ranges[static_cast<size_t>(index)].maximum : s.value;
        }
        if (fault.empty())
            fault = ApplyValues(*engine, values);
        engine->Dispatch(VC_OP_START);
        const int32_t n = 4096;
        const int64_t noise = rate;
        const int64_t total = noise + 30LL * rate;
        // Counts the limit from the end of the noise and adds a second of margin: 15.45 s makes
        // zeros due from 17.45 s on. Without a limit the largest number stands in, which no
        // position reaches.
        const int64_t zeroFrom = endSeconds >= 0.0 ? noise + static_cast<int64_t>((endSeconds + 1.0) * rate)
                                                   : std::numeric_limits<int64_t>::max();
        // A limit beyond the 31 s that are run would never be tested, so it is reported as a fault
        // instead of passing unnoticed.
        if (endSeconds >= 0.0 && zeroFrom >= total)
            fault = "the decay to zero would take longer than the 30 s of silence";
        const int32_t outs = std::max(channels, engine->OutChannels());
        for (int64_t done = 0; done < total && fault.empty(); done += n) {
            GuardedChannels block(outs, n);
            const bool loud = done < noise;
            // The noise may end inside a block: at 44100 Hz the one starting at 40960 gets 3140
            // samples of noise and zeros after that.
            for (int32_t k = 0; k < outs; ++k)
                for (int32_t i = 0; i < n; ++i)
                    block[k][i] = loud && done + i < noise ? rng.Noise() : 0.0f;
            AudioBlock b{};
            b.inputs = block.Pointers();
            b.sampleCount = n;
            b.inPlace = 1;
            if (engine->Process(b, false) != n) {
                fault = "process answered another count";
                break;
            }
            fault = OutputFault(block, engine->OutChannels(), n, false);
            // Compared as numbers, so -0 also counts as zero, but the smallest remainder does not.
            for (int32_t k = 0; k < engine->OutChannels() && fault.empty(); ++k)
                for (int32_t i = 0; i < n; ++i)
                    if (done + i >= zeroFrom && block[k][i] != 0.0f) {
                        fault = "not yet exactly 0 at " + std::to_string(static_cast<double>(done + i) / rate) +
                                " s (" + FloatText(block[k][i]) + ")";
                        break;
                    }
            if (!fault.empty())
                fault = "at " + std::to_string(done) + " samples: " + fault;
        }
        // The tail delivered on stop in host mode 2 obeys the same rules.
        engine->host.tailChannels = engine->OutChannels();
        // Both host fields are set before the stop below, because the tail is delivered to the
        // host during that call. The limit is 70 seconds of frames.
        engine->host.tailLimit = 70LL * rate;
        if (fault.empty()) {
            engine->Dispatch(VC_OP_STOP);
            if (engine->host.malformedTails != 0)
                fault = "a malformed tail block";
            // The tail arrives outside the block buffers, so its samples are tested one by one
            // here for what OutputFault checks in a block.
            for (size_t k = 0; k < engine->host.tail.size() && fault.empty(); ++k)
                for (size_t i = 0; i < engine->host.tail[k].size(); ++i) {
                    const float v = engine->host.tail[k][i];
                    if (!std::isfinite(v) || IsSubnormal(v)) {
                        fault = "tail channel " + std::to_string(k) + " sample " + std::to_string(i) + " is " + FloatText(v);
                        break;
                    }
                }
        }
        Check("tails and denormals", cell, fault);
        Absorb(*engine, cell);
    }

    // The references must outlive this object. ValidateEffects makes it as a temporary for one
    // row, so the fields below start anew for each effect.
    const PlugInRow& row;
    const ValidateOptions& options;
    std::ostream& out;
    ValidateTotals& totals;
    std::vector<ParamRange> ranges;
    bool mixes;
    // Filled in by ProbeAdding on the first adding call and valid for all engines of this effect.
    bool addingKnown = false;
    bool addingSupported = true;
    int64_t entryCalls = 0;
    // The first fault found and the case it came from; empty as long as the mode was kept.
    std::string mxcsrFault;
    std::string mxcsrCase;
};

// The numbers in this text repeat the constants, tables and ranges above, so a change there has to
// be made here as well.
const char kHelp[] =
    "usage: fxhost validate [EFFECT|all] [--level 1..10] [--seed N] [--category NAME] [--full-matrix]\n"
    "Attacks every effect (or one) the way strict plug-in validators do and prints\n"
    "one line per failed check: the effect, the category and the inputs that\n"
    "replay it (run the same command with the printed --seed and --category).\n"
    "Ends with \"N passed, M failed\"; the exit code is 1 when a check failed.\n"
    "categories:\n"
    "  matrix      rates 8000..768000 x blocks 1..16384 x channels 1, 2, 6, 8, 9, 16\n"
    "              (refused counts must leave the engine unprepared), default and\n"
    "              random parameters, 10 blocks per cell, in place against separate\n"
    "              buffers: finite, no subnormal, every sample written (NaN canary),\n"
    "              guards intact, the input untouched, both placements identical\n"
    "  blocks      200 random block sizes (75 % 2..4096, 20 % 1, 5 % 0)\n"
    "  split       2 s as one block against 20 random splittings, sample for sample\n"
    "  lifecycle   100 random transitions over prepare, release, start, stop, format\n"
    "              changes (policies 1, 2, 4), bypass, mute, meters, blocks, in any order\n"
    "  parameters  50 random sets, range ends, changes every 10/100/1000 samples, bad\n"
    "              values (NaN, +-inf, +-1e30, subnormal, -0, negatives, long delays),\n"
    "              apply/report round trips, clone and copyFrom, value texts in\n"
    "              buffers of 0, 1, 2, 8 and 64 bytes between canaries\n"
    "  tails       1 s of noise and 30 s of silence at 44100 and 192000 Hz with the\n"
    "              longest decay: no subnormal; Echo and Reverb decay to exact 0\n"
    "  editor      (win32) 3 editor lifetimes at seeded moments beside an audio thread\n"
    "              and a host thread (imports, exports, refreshes, bypass, mute),\n"
    "              real slider presses and typed values; then no deadlock, the\n"
    "              engine holds the last edit, windows, GDI objects and threads as\n"
    "              before, the module can unload. Builds without editors skip it\n"
    "every entry call also checks that the caller's MXCSR mode stays as it was.\n"
    "--level 5 (the default) runs the counts above; lower levels fewer and the\n"
    "short matrix {44100, 96000, 768000} x {1, 512, 8192}; level 10 ten times as\n"
    "many. The win32 build runs the short matrix unless --full-matrix is given.\n";

}  // namespace

const std::vector<std::string>& ValidateCategories() { return kCategoryNames; }

ValidateTotals ValidateEffects(const std::vector<PlugInRow>& rows, const ValidateOptions& options,
                               std::ostream& out) {
    ValidateTotals totals;
    for (const PlugInRow& row : rows) {
        // Counted as one failure and skipped, because the constructor of EffectCheck and its
        // categories use both factories without asking again.
        if (row.engineFactory == nullptr || row.parameterFactory == nullptr) {
            ++totals.failed;
            out << "FAIL " << row.name << " [module]: no engine or parameter factory\n";
            continue;
        }
        EffectCheck(row, options, out, totals).Run();
    }
    return totals;
}

const char* ValidateCommandHelp() { return kHelp; }

const std::set<std::string>& ValidateCommandValues() {
    // These options take a value, while the ones in ValidateCommandFlags stand alone. A new option
    // has to go into one of the two sets as well as into the code that reads it.
    static const std::set<std::string> values = {"--level", "--seed", "--category", "--module"};
    return values;
}

const std::set<std::string>& ValidateCommandFlags() {
    static const std::set<std::string> flags = {"--full-matrix", "--help", "-h"};
    return flags;
}

int RunValidateCommand(ModuleLoader& module, const CommandLine& line, std::ostream& out, std::ostream&) {
    if (line.Positional().size() > 1)
        throw UsageError("validate takes at most one effect name (or all)");
    ValidateOptions options;
    options.level = line.Int("--level", 5, 1, 10);
    // Read as a real number, which holds each whole number up to 4294967295 exactly. A fraction is
    // cut off, so 1.9 runs as seed 1.
    options.seed = static_cast<uint64_t>(line.Real("--seed", 1.0, 0.0, 4294967295.0));
    options.category = line.Value("--category");
    // An unknown name is refused here, since EffectCheck would match it with nothing and still
    // report a pass for the MXCSR check.
    if (!options.category.empty() &&
        std::find(kCategoryNames.begin(), kCategoryNames.end(), options.category) == kCategoryNames.end())
        throw UsageError("--category takes matrix, blocks, split, lifecycle, parameters, tails or editor");
    options.canUnload = module.Exports().canUnload;
    // Done before the effects run, and only when the editor category is wanted, so other
    // categories do without the editor's preparation.
    if (options.category.empty() || options.category == "editor") {
        if (const char* missing = EditorsMissing())
            out << "editor: " << missing << "; the category is skipped\n";
        else
            PrepareEditorHost(module);
    }
#if defined(_WIN32)
    options.fullMatrix = line.Flag("--full-matrix");
#else
    // Below level 5 the short matrix is still used, as Matrix asks for both conditions.
    options.fullMatrix = true;
#endif
    std::vector<PlugInRow> rows;
    const std::string which = line.Positional().empty() ? "all" : line.Positional()[0];
    if (which == "all")
        rows = module.Rows();
    else
        rows.push_back(module.FindEffect(which));
    const ValidateTotals totals = ValidateEffects(rows, options, out);
    // Copies, so that the check on the module as a whole can be added to the sums of the effects.
    int64_t passed = totals.passed;
    int64_t failed = totals.failed;
    // Everything the validator made is gone again.
    if (module.Exports().canUnload != nullptr) {
        // Asked after ValidateEffects has returned, when its engines and sets have gone out of
        // scope. Objects still alive add one failure however many there are, and a module without
        // this export gets no such check.
        const int32_t live = module.Exports().canUnload();
        if (live != 0) {
            ++failed;
            out << "FAIL module [objects]: " << live << " objects still alive after validation\n";
        } else {
            ++passed;
        }
    }
    out << passed << " passed, " << failed << " failed\n";
    // The exit code tells scripts whether a check failed: 0 for none, 1 for one or more.
    return failed == 0 ? 0 : 1;
}
