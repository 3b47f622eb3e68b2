// fxhost validate, category "parameters": random sets, range ends, fast
// changes, bad values, apply/report round trips, clone and copyFrom, and the
// value texts in short buffers.
#include "tools/host/validate/ValidateEffectCheck.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace validate {

namespace {

constexpr int32_t kBaseRandomSets = 50;

// The tolerance is relative with an absolute floor: values up to 1 in size may differ by 1e-5,
// values near 1000 by 0.01. A NaN on either side makes the comparison false, so NaN is never
// close, not even to another NaN.
bool Close(float a, float b) {
    return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::max(std::fabs(a), std::fabs(b)));
}

}   // namespace

// Runs the whole category for one effect. The first three groups judge a pair of engines on
// random, extreme and changing values; the four helpers at the end each record their own checks.
void EffectCheck::Parameters() {
    const int32_t rate = 44100;
    auto probe = NewEngine();
    // Only stereo is tried here: any nonzero answer selects mono without testing it. If mono is
    // refused as well, the later prepare calls turn that into a fault in their own cells.
    const int32_t channels = probe->Prepare(rate, 2) == 0 ? 2 : 1;
    Absorb(*probe, "parameters");
    probe.reset();
    const std::string base = "rate=44100 channels=" + std::to_string(channels);

    // Random sets in range, each for five blocks.
    for (int32_t s = 0; s < Scaled(kBaseRandomSets); ++s) {
        const std::string cell = base + " set=" + std::to_string(s);
        // The seed comes from the cell text, so a case draws the same numbers however many cases
        // ran before it, and one failing cell can be repeated alone. The values are drawn before
        // the noise from the same generator, so swapping these draws would change the case.
        Random rng(SeedOf("parameters " + cell));
        const std::vector<float> values = RandomValues(rng);
        Check("parameters: random set", cell, RunPair(rate, channels, values, rng, 5, 512, cell));
    }
    // Each parameter at both ends of its range.
    for (size_t i = 0; i < ranges.size(); ++i)
        for (bool top : {false, true}) {
            const std::string cell =
                base + " index=" + std::to_string(i) + (top ? " at=maximum" : " at=minimum");
            Random rng(SeedOf("parameters " + cell));
            // The other parameters stay at their defaults, so a fault here points at the one index
            // named in the cell.
            std::vector<float> values = Defaults();
            values[i] = top ? ranges[i].maximum : ranges[i].minimum;
            Check("parameters: range ends", cell,
                  RunPair(rate, channels, values, rng, 5, 1024, cell));
        }
    // A new random set every 10, 100 and 1000 samples.
    for (int32_t every : {10, 100, 1000}) {
        const std::string cell = base + " change-every=" + std::to_string(every);
        Random rng(SeedOf("parameters " + cell));
        Check("parameters: changes", cell, RunChanging(rate, channels, every, rng, cell));
    }
    BadValues(rate, channels, base);
    RoundTrips(rate, channels, base);
    // These two work on parameter sets alone and prepare no engine, which is why they take neither
    // rate nor channels.
    CloneAndCopy(base);
    ValueTexts(base);
}

// Feeds the same values and noise to two engines and returns the first fault, or an empty string
// when all blocks pass. PreparedPair can also report a fault with status 0; the loop then runs no
// block and that fault is returned.
std::string EffectCheck::RunPair(int32_t rate, int32_t channels, const std::vector<float>& values,
                                 Random& rng, int32_t blocks, int32_t n, const std::string& cell) {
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

// Covers one second of audio, with the block length equal to the change interval. At 44100 Hz, 10
// samples give 4410 blocks and 1000 give 45, the last starting at 44000 and ending past the second
// at 45000.
std::string EffectCheck::RunChanging(int32_t rate, int32_t channels, int32_t every, Random& rng,
                                     const std::string& cell) {
    std::string fault;
    Pair pair = PreparedPair(rate, channels, nullptr, &fault);
    if (pair.status != 0)
        return "prepare refused the format";
    for (int32_t done = 0; done < rate && fault.empty(); done += every) {
        const std::vector<float> values = RandomValues(rng);
        // Both engines must hold the same values before the shared block, so a failure on the
        // first skips the second and the block.
        fault = ApplyValues(*pair.a, values);
        if (fault.empty())
            fault = ApplyValues(*pair.b, values);
        if (fault.empty())
            fault = TwinBlock(*pair.a, *pair.b, NoiseBlock(rng, channels, every), every, false);
        // The number is the first sample of the failing block. The prefix is added once, because a
        // non-empty fault ends the loop.
        if (!fault.empty())
            fault = "at sample " + std::to_string(done) + ": " + fault;
    }
    Absorb(*pair.a, cell);
    Absorb(*pair.b, cell);
    return fault;
}

// One block in place; the output must be finite unless `anyOutput`.
std::string EffectCheck::PlainBlock(CheckedEngine& engine, Random& rng, int32_t channels,
                                    bool anyOutput) {
    const int32_t n = 512;
    // In place, one set of channels carries the input in and the output out, so it needs the
    // larger count: one input and two outputs take two buffers. The surplus channels are filled
    // with noise too, not silence.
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
    // The guards are judged before the samples. `anyOutput` lifts only the check of the sample
    // values; the answered count and the guards still have to be right.
    std::string fault = block.GuardFault("block");
    if (fault.empty() && !anyOutput)
        fault = OutputFault(block, engine.OutChannels(), n, false);
    return fault;
}

// Gives every pair of parameter and bad value a fresh engine and takes it through four stages: a
// normal block, the bad value with three blocks, the default value with a restart, and two blocks
// under the strict rules again.
void EffectCheck::BadValues(int32_t rate, int32_t channels, const std::string& base) {
    struct Bad {
        const char* name;
        float value;
    };
    // All but the first three are finite. 1e-40f lies below the smallest normal float, about
    // 1.18e-38, and -0.0f equals 0 in a comparison although its sign bit differs.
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
        {"2000", 2000.0f},   // beyond a one-second line in ms
        {"1e6", 1e6f},
    };
    for (size_t i = 0; i < ranges.size(); ++i)
        for (const Bad& bad : kBad) {
            const std::string cell = base + " index=" + std::to_string(i) + " value=" + bad.name;
            Random rng(SeedOf("bad " + cell));
            auto engine = NewEngine();
            std::string fault;
            if (engine->Prepare(rate, channels) != 0)
                fault = "prepare refused the format";
            if (fault.empty())
                fault = PlainBlock(*engine, rng, channels, false);
            // Must be read before the bad value is applied, as it is the reference for the test
            // that a non-finite value changed nothing.
            const std::vector<float> before = Reported(*engine);
            if (fault.empty()) {
                OwnedSet set(row.parameterFactory());
                set->setValue(set.Get(), static_cast<int32_t>(i), bad.value);
                engine->Apply(set.Get(), static_cast<int32_t>(i));
                // A new value can make the engine ask for another format, and that has to be
                // settled before the next block is processed.
                engine->RenegotiateIfAsked();
                const std::vector<float> after = Reported(*engine);
                // NaN and the infinities must leave the reported value as it was. Finite values
                // such as 1e30 may be taken or limited in whatever way the engine likes, so their
                // report is not compared and their three blocks may hold any output.
                const bool ignored = !std::isfinite(bad.value);
                if (ignored && i < after.size() && !SameBits(after[i], before[i]))
                    fault = "a non-finite value was taken: the engine reports " +
                            FloatText(after[i]) + ", before " + FloatText(before[i]);
                for (int32_t j = 0; j < 3 && fault.empty(); ++j)
                    fault = PlainBlock(*engine, rng, channels, !ignored);
            }
            if (fault.empty()) {
                // Back to a valid value and restarted: the engine is whole again.
                OwnedSet set(row.parameterFactory());
                set->setValue(set.Get(), static_cast<int32_t>(i), ranges[i].defaultValue);
                engine->Apply(set.Get(), static_cast<int32_t>(i));
                engine->RenegotiateIfAsked();
                // The restart comes before the strict blocks because the blocks after a finite bad
                // value were allowed to go wrong, and what they left inside the engine must not
                // last beyond a stop and start.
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

// Applies random values, reads them back as `first`, applies those and reads `second`. The engine
// may round on the first pass, but its own answer must then be stable: if it turned 0.33 into
// 0.25, applying 0.25 has to report 0.25.
void EffectCheck::RoundTrips(int32_t rate, int32_t channels, const std::string& base) {
    for (int32_t s = 0; s < Scaled(5); ++s) {
        const std::string cell = base + " round-trip=" + std::to_string(s);
        Random rng(SeedOf("round " + cell));
        auto engine = NewEngine();
        std::string fault;
        if (engine->Prepare(rate, channels) != 0)
            fault = "prepare refused the format";
        if (fault.empty())
            fault = ApplyValues(*engine, RandomValues(rng));
        const std::vector<float> first = Reported(*engine);
        if (fault.empty())
            fault = ApplyValues(*engine, first);
        const std::vector<float> second = Reported(*engine);
        for (size_t i = 0; i < first.size() && fault.empty(); ++i) {
            const ParamRange& r = ranges[i];
            // The slack grows with the width of the range: 0 to 2000 allows 0.2 beyond either end,
            // and ranges no wider than 1 allow 1e-4.
            const float slack = 1e-4f * std::max(1.0f, std::fabs(r.maximum - r.minimum));
            // The finite test is needed because a NaN would pass both range comparisons.
            if (!std::isfinite(first[i]) || first[i] < r.minimum - slack ||
                first[i] > r.maximum + slack)
                fault = "index " + std::to_string(i) + " reported " + FloatText(first[i]) +
                        " for a value in range";
            else if (!Close(first[i], second[i]))
                fault = "index " + std::to_string(i) + " reported " + FloatText(first[i]) +
                        ", applied back " + FloatText(second[i]);
        }
        // The engine's own set mirrors the values in effect.
        OpcodesInterface* own = engine->Valid() ? engine->Interface()->parameters : nullptr;
        if (fault.empty() && own == nullptr)
            fault = "no own parameter set after prepare";
        if (fault.empty()) {
            // The values are read from a clone, so the OwnedSet holds the clone and the engine
            // keeps its own set. They are compared with `second`, the values applied last.
            OwnedSet copy(own->clone(own));
            for (size_t i = 0; copy.Get() != nullptr && i < second.size() && fault.empty(); ++i) {
                const float mirrored = copy->getValue(copy.Get(), static_cast<int32_t>(i));
                if (!Close(mirrored, second[i]))
                    fault = "the own set holds " + FloatText(mirrored) + " at index " +
                            std::to_string(i) + ", the engine reports " + FloatText(second[i]);
            }
        }
        Check("parameters: round trip", cell, fault);
        Absorb(*engine, cell);
    }
}

// Fills one set with random values and copies it in two ways: by clone, and by copyFrom into a new
// set from the factory. Copying involves no arithmetic, so the results must match bit for bit
// instead of within a tolerance.
void EffectCheck::CloneAndCopy(const std::string& base) {
    Random rng(SeedOf("clone"));
    OwnedSet source(row.parameterFactory());
    std::string fault;
    for (size_t i = 0; i < ranges.size(); ++i)
        source->setValue(source.Get(), static_cast<int32_t>(i),
                         rng.Between(ranges[i].minimum, ranges[i].maximum));
    OwnedSet clone(source->clone(source.Get()));
    OwnedSet copy(row.parameterFactory());
    // A null clone sets the fault, and that keeps the loop below from calling through it.
    if (clone.Get() == nullptr)
        fault = "clone answered null";
    else
        copy->copyFrom(copy.Get(), source.Get());
    for (size_t i = 0; i < ranges.size() && fault.empty(); ++i) {
        const auto index = static_cast<int32_t>(i);
        // The reference is what the source reports, not the random number sent to it, so any
        // limiting done by setValue does not count as a copying fault.
        const float v = source->getValue(source.Get(), index);
        const float c = clone->getValue(clone.Get(), index);
        const float k = copy->getValue(copy.Get(), index);
        if (!SameBits(v, c))
            fault = "the clone holds " + FloatText(c) + " at index " + std::to_string(i) +
                    ", the set " + FloatText(v);
        else if (!SameBits(v, k))
            fault = "copyFrom gave " + FloatText(k) + " at index " + std::to_string(i) +
                    ", the set holds " + FloatText(v);
        // Compares every byte of the name field, including those after a terminating zero.
        if (fault.empty() && (clone->parameterCount != source->parameterCount ||
                              std::memcmp(clone->name, source->name, sizeof clone->name) != 0))
            fault = "the clone's count or name differs";
    }
    Check("parameters: clone and copyFrom", base, fault);
}

// Asks for the text of each parameter at its default, minimum, maximum and one random value.
// Indexes -1 and `count` are out of range on purpose: they must not write outside the buffer
// either.
void EffectCheck::ValueTexts(const std::string& base) {
    constexpr int32_t kCanaryBytes = 8;
    constexpr char kByte = '\x5A';
    OwnedSet set(row.parameterFactory());
    Random rng(SeedOf("texts"));
    const auto count = static_cast<int32_t>(ranges.size());
    for (int32_t index = -1; index <= count; ++index)
        for (int32_t which = 0; which < 4; ++which) {
            std::string fault;
            if (index >= 0 && index < count) {
                const ParamRange& r = ranges[static_cast<size_t>(index)];
                const float v = which == 0   ? r.defaultValue
                                : which == 1 ? r.minimum
                                : which == 2 ? r.maximum
                                             : rng.Between(r.minimum, r.maximum);
                // Skipped for the two indexes out of range, so the set keeps the values it had.
                set->setValue(set.Get(), index, v);
            }
            std::string full;
            // The longest first: every shorter text must be its start.
            for (int32_t size : {64, 0, 1, 2, 8}) {
                // The buffer lies between two guard strips of 8 bytes: size 64 takes 80 bytes with
                // the text at 8 to 71. For size 0 only the strips exist, so any write at all is
                // caught.
                std::vector<char> memory(static_cast<size_t>(size + 2 * kCanaryBytes), kByte);
                char* buffer = memory.data() + kCanaryBytes;
                set->valueText(set.Get(), index, buffer, size);
                for (int32_t i = 0; i < kCanaryBytes && fault.empty(); ++i)
                    if (memory[static_cast<size_t>(i)] != kByte ||
                        memory[memory.size() - 1 - static_cast<size_t>(i)] != kByte)
                        fault = "size " + std::to_string(size) + ": written outside the buffer";
                if (!fault.empty())
                    break;
                // An untouched buffer counts as no text and is accepted. Size 0 always ends here,
                // so the search for the zero and `size - 1` below work with at least 1.
                const bool written =
                    std::any_of(buffer, buffer + size, [&](char c) { return c != kByte; });
                if (!written)
                    continue;
                // The search is bounded by `size`, so a text without its zero is reported instead
                // of being read past the end.
                const char* end =
                    static_cast<const char*>(std::memchr(buffer, '\0', static_cast<size_t>(size)));
                if (end == nullptr) {
                    fault =
                        "size " + std::to_string(size) + ": no terminating zero inside the buffer";
                    break;
                }
                const std::string text(buffer, static_cast<size_t>(end - buffer));
                // A shorter buffer holds `size - 1` characters and the zero. If the full text is
                // "12.5 ms", size 1 must give an empty text, size 2 "1", and size 8 all seven
                // characters.
                if (size == 64)
                    full = text;
                else if (text != full.substr(0, std::min<size_t>(full.size(),
                                                                 static_cast<size_t>(size - 1))))
                    fault = "size " + std::to_string(size) + ": \"" + text +
                            "\" is not the start of \"" + full + "\"";
            }
            // At most 39 characters fit the rule, leaving room for a zero in 40 bytes. A null
            // answer is accepted, also for the indexes out of range.
            for (const char* s : {set->paramName(set.Get(), index), set->shortId(set.Get(), index)})
                if (fault.empty() && s != nullptr && std::strlen(s) >= 40)
                    fault = "a name or short id of 40 characters or more";
            Check("parameters: value texts",
                  base + " index=" + std::to_string(index) + " value#" + std::to_string(which),
                  fault);
        }
}

}   // namespace validate
