// fxhost validate, category "tails": noise and then silence with the longest
// decay each effect allows; no subnormal, and decays that end reach exact 0.
#include "tools/host/validate/ValidateEffectCheck.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>

namespace validate {

// Index of a parameter by short id, or -1.
int32_t EffectCheck::IndexOf(const char* shortId) {
    OwnedSet set(row.parameterFactory());
    for (int32_t i = 0; set.Get() != nullptr && i < set->parameterCount; ++i)
        if (const char* id = set->shortId(set.Get(), i))
            if (std::strcmp(id, shortId) == 0)
                return i;
    return -1;
}

void EffectCheck::Tails() {
    struct Setting {
        const char* id;
        float value;   // NaN: the maximum of the range
    };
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
        put(ending,
            {{"dly1", 50.0f}, {"dly2", 50.0f}, {"fdb1", 0.75f}, {"fdb2", 0.75f}, {"bal", 0.0f}});
        // Each repeat falls by 0.75 from at most 4 (noise of 1 and its repeats).
        endSeconds = std::ceil(std::log(FLT_MIN / 4.0) / std::log(0.75)) * 0.05;
    } else if (row.name == "Reverb") {
        put(longest, {{"width", top}, {"feed", top}, {"fwidth", top}, {"gaind", top}});
        put(ending, {{"feed", 0.5f}});
        // Each pass through a comb of at most 8192 samples halves it, from at most 16.
        combPasses = std::ceil(std::log(FLT_MIN / 16.0) / std::log(0.5));
    } else if (row.name == "Chorus") {
        put(longest, {{"Fdb", top}});
    }
    for (int32_t rate : {44100, 192000}) {
        RunTail("longest decay", rate, longest, -1.0);
        if (!ending.empty())
            RunTail("decay to zero", rate, ending,
                    combPasses > 0.0 ? combPasses * 8192.0 / rate : endSeconds);
    }
}

template <class Settings>
void EffectCheck::RunTail(const char* kind, int32_t rate, const Settings& settings,
                          double endSeconds) {
    const std::string cell = std::string(kind) + " rate=" + std::to_string(rate);
    Random rng(SeedOf("tails " + cell));
    auto engine = NewEngine();
    engine->host.modeAnswer = VC_HOST_MODE_2;
    std::string fault;
    const int32_t channels =
        engine->Prepare(rate, 2) == 0 ? 2 : (engine->Prepare(rate, 1) == 0 ? 1 : 0);
    if (channels == 0)
        fault = "prepare refused the format";
    std::vector<float> values = Defaults();
    for (const auto& s : settings) {
        const int32_t index = IndexOf(s.id);
        if (index >= 0)
            values[static_cast<size_t>(index)] =
                std::isnan(s.value) ? ranges[static_cast<size_t>(index)].maximum : s.value;
    }
    if (fault.empty())
        fault = ApplyValues(*engine, values);
    engine->Dispatch(VC_OP_START);
    const int32_t n = 4096;
    const int64_t noise = rate;
    const int64_t total = noise + 30LL * rate;
    const int64_t zeroFrom = endSeconds >= 0.0
                                 ? noise + static_cast<int64_t>((endSeconds + 1.0) * rate)
                                 : std::numeric_limits<int64_t>::max();
    if (endSeconds >= 0.0 && zeroFrom >= total)
        fault = "the decay to zero would take longer than the 30 s of silence";
    const int32_t outs = std::max(channels, engine->OutChannels());
    for (int64_t done = 0; done < total && fault.empty(); done += n) {
        GuardedChannels block(outs, n);
        const bool loud = done < noise;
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
        for (int32_t k = 0; k < engine->OutChannels() && fault.empty(); ++k)
            for (int32_t i = 0; i < n; ++i)
                if (done + i >= zeroFrom && block[k][i] != 0.0f) {
                    fault = "not yet exactly 0 at " +
                            std::to_string(static_cast<double>(done + i) / rate) + " s (" +
                            FloatText(block[k][i]) + ")";
                    break;
                }
        if (!fault.empty())
            fault = "at " + std::to_string(done) + " samples: " + fault;
    }
    // The tail delivered on stop in host mode 2 obeys the same rules.
    engine->host.tails = HostAnswers::Tails::Collect;
    engine->host.tailChannels = engine->OutChannels();
    engine->host.tailLimitFrames = 70LL * rate;
    if (fault.empty()) {
        engine->Dispatch(VC_OP_STOP);
        if (engine->host.malformedTailBlocks != 0)
            fault = "a malformed tail block";
        for (size_t k = 0; k < engine->host.tail.size() && fault.empty(); ++k)
            for (size_t i = 0; i < engine->host.tail[k].size(); ++i) {
                const float v = engine->host.tail[k][i];
                if (!std::isfinite(v) || IsSubnormal(v)) {
                    fault = "tail channel " + std::to_string(k) + " sample " + std::to_string(i) +
                            " is " + FloatText(v);
                    break;
                }
            }
    }
    Check("tails and denormals", cell, fault);
    Absorb(*engine, cell);
}

}   // namespace validate
