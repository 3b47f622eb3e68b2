// One effect's run through the categories of fxhost validate. Each category
// lives in its own file (ValidateMatrix, ValidateBlocks, ValidateSplit,
// ValidateLifecycle, ValidateParameters, ValidateTails; the editor in
// ValidateEditor_*); ValidateEffectCheck.cpp holds the bookkeeping and the blocks
// they share. Internal to the validator: only Validate.h is its interface.
#pragma once

#include "tools/host/validate/Validate.h"
#include "tools/host/validate/ValidateHarness.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace validate {

using Samples = std::vector<std::vector<float>>;

// A churned block carries more buffers than any format needs.
constexpr int32_t kChurnChannels = 16;

std::string Join(const std::vector<int32_t>& values, size_t most);
bool SameBits(float a, float b);
Samples NoiseBlock(Random& random, int32_t channels, int32_t frames);

class EffectCheck {
public:
    EffectCheck(const PlugInRow& r, const ValidateOptions& o, std::ostream& output,
                ValidateTotals& t);

    // The categories the options ask for, then the MXCSR check of all their entry calls.
    void Run();

private:
    // ---- bookkeeping (ValidateEffectCheck.cpp) --------------------------------------
    void Check(const std::string& category, const std::string& inputs, const std::string& fault);
    std::unique_ptr<CheckedEngine> NewEngine();
    // Folds an engine's entry calls into the MXCSR check of the effect.
    void Absorb(CheckedEngine& engine, const std::string& inputs);
    uint64_t SeedOf(const std::string& name) const;
    int32_t Scaled(int32_t base) const;
    std::vector<float> Defaults() const;
    std::vector<float> RandomValues(Random& random) const;
    std::string ApplyValues(CheckedEngine& engine, const std::vector<float>& values);
    std::vector<float> Reported(CheckedEngine& engine);

    // ---- blocks (ValidateEffectCheck.cpp) -------------------------------------------
    std::string TwinBlock(CheckedEngine& a, CheckedEngine& b, const Samples& input, int32_t n,
                          bool adding);
    struct Pair {
        std::unique_ptr<CheckedEngine> a;
        std::unique_ptr<CheckedEngine> b;
        int32_t status = 0;
    };
    Pair PreparedPair(int32_t rate, int32_t channels, const std::vector<float>* values,
                      std::string* fault);
    std::string RefusedLeavesBlock(CheckedEngine& engine, int32_t channels);

    // ---- matrix (ValidateMatrix.cpp) ------------------------------------------
    void Matrix();

    // ---- blocks (ValidateBlocks.cpp) ------------------------------------------
    void RandomBlocks();
    bool ProbeAdding(CheckedEngine& engine);

    // ---- split (ValidateSplit.cpp) --------------------------------------------
    Samples RunInPlace(CheckedEngine& engine, const Samples& input,
                       const std::vector<int32_t>& sizes);
    void Splits();

    // ---- lifecycle (ValidateLifecycle.cpp) ------------------------------------
    void Lifecycle();
    std::string Transition(CheckedEngine& engine, Random& rng, int32_t step, bool& prepared,
                           bool& known, OpcodesInterface* set);
    std::string ChurnBlock(CheckedEngine& engine, Random& rng, bool adding, bool prepared,
                           bool unprepared);

    // ---- parameters (ValidateParameters.cpp) ----------------------------------
    void Parameters();
    std::string RunPair(int32_t rate, int32_t channels, const std::vector<float>& values,
                        Random& rng, int32_t blocks, int32_t n, const std::string& cell);
    std::string RunChanging(int32_t rate, int32_t channels, int32_t every, Random& rng,
                            const std::string& cell);
    std::string PlainBlock(CheckedEngine& engine, Random& rng, int32_t channels, bool anyOutput);
    void BadValues(int32_t rate, int32_t channels, const std::string& base);
    void RoundTrips(int32_t rate, int32_t channels, const std::string& base);
    void CloneAndCopy(const std::string& base);
    void ValueTexts(const std::string& base);

    // ---- tails (ValidateTails.cpp) --------------------------------------------
    int32_t IndexOf(const char* shortId);
    void Tails();
    template <class Settings>
    void RunTail(const char* kind, int32_t rate, const Settings& settings, double endSeconds);

    const PlugInRow& row;
    const ValidateOptions& options;
    std::ostream& out;
    ValidateTotals& totals;
    std::vector<ParamRange> ranges;
    bool mixes;
    bool addingKnown = false;
    bool addingSupported = true;
    int64_t entryCalls = 0;
    std::string mxcsrFault;
    std::string mxcsrCase;
};

}   // namespace validate
