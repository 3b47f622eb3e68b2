// fxhost validate, category "lifecycle": random transitions over every
// state a host can drive an engine through, in any order.
#include "tools/host/validate/ValidateEffectCheck.h"

#include <cmath>
#include <iterator>

namespace validate {

namespace {

const int32_t kChurnRates[] = {2000, 8000, 44100, 48000, 192000, 768000};
constexpr int32_t kBaseTransitions = 100;

// Indexed by the step number, so the order must match the cases of Transition, and the count must
// match the draw in Lifecycle.
const char* const kTransitionNames[17] = {"prepare",     "release",       "start",
                                          "stop",        "format-change", "bypass-on",
                                          "bypass-off",  "mute",          "effect-off",
                                          "meter-on",    "meter-off",     "meter-read",
                                          "meter-delay", "process",       "process-adding",
                                          "apply",       "report"};

}   // namespace

// Runs one random walk per host mode, each with its own seed and a fresh engine, and stops a walk
// at its first fault. The reported count therefore includes the failing step: a fault at
// transition 7 gives transitions=8.
void EffectCheck::Lifecycle() {
    const int32_t transitions = Scaled(kBaseTransitions);
    for (int32_t mode : {0, VC_HOST_MODE_2}) {
        const std::string cell = "host-mode=" + std::to_string(mode);
        Random rng(SeedOf("lifecycle " + cell));
        auto engine = NewEngine();
        // Set once the engine exists, so its factory has already run with the host's initial
        // answer.
        engine->host.modeAnswer = mode;
        // A fresh engine is known to be unprepared, so a block drawn before any prepare must come
        // back untouched.
        bool prepared = false;   // what a host knows; unknown after a failed format change
        bool known = true;
        std::string fault;
        std::vector<int32_t> steps;
        // One set serves the whole walk: values written by an apply step are still in it at the
        // next report.
        OwnedSet set(row.parameterFactory());
        for (int32_t t = 0; t < transitions && fault.empty(); ++t) {
            const int32_t step = rng.Below(17);
            steps.push_back(step);
            fault = Transition(*engine, rng, step, prepared, known, set.Get());
            if (!fault.empty())
                fault = "transition " + std::to_string(t) + " (" + kTransitionNames[step] +
                        "): " + fault;
        }
        std::string names;
        for (size_t i = 0; i < steps.size() && i < 6; ++i)
            names += std::string(i ? "," : "") + kTransitionNames[steps[i]];
        Check("lifecycle churn",
              cell + " transitions=" + std::to_string(steps.size()) + " first=" + names, fault);
        Absorb(*engine, cell);
    }
}

// Performs one step and answers a fault text, empty when nothing is wrong. It updates prepared and
// known, which decide how strictly later blocks are judged; after a format change only a prepare
// or a release makes the state known again.
std::string EffectCheck::Transition(CheckedEngine& engine, Random& rng, int32_t step,
                                    bool& prepared, bool& known, OpcodesInterface* set) {
    // Rate and channels are drawn for every step, even those that ignore them, so changing these
    // draws shifts the random sequence for everything after.
    const int32_t rate = kChurnRates[rng.Below(static_cast<int32_t>(std::size(kChurnRates)))];
    const int32_t channels = 1 + rng.Below(3);
    switch (step) {
    case 0:
        // A refused prepare also leaves a known state: not prepared, so the following blocks must
        // stay untouched.
        prepared = engine.Prepare(rate, channels) == 0;
        known = true;
        return {};
    case 1:
        engine.Dispatch(VC_OP_RELEASE);
        prepared = false;
        known = true;
        return {};
    // Start and stop leave both flags alone; starting an engine does not count as preparing it.
    case 2: engine.Dispatch(VC_OP_START); return {};
    case 3: engine.Dispatch(VC_OP_STOP); return {};
    case 4: {
        static const int32_t kPolicies[] = {VC_POLICY_DEFAULT, VC_POLICY_REFUSE,
                                            VC_POLICY_REPREPARE};
        // The policy stays on the interface until another format-change step replaces it.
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
        int32_t words[2] = {0, 0};
        engine.Dispatch(VC_OP_GET_SWITCHES, reinterpret_cast<intptr_t>(words));
        // Reads both words and flips one bit, so the other switch keeps its state and a second
        // mute step undoes the first.
        words[step == 7 ? 1 : 0] ^= 1;
        engine.Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(words));
        return {};
    }
    case 9: {
        static const int32_t kOn[] = {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON, VC_OP_IN_CLIP_ON,
                                      VC_OP_OUT_CLIP_ON};
        engine.Dispatch(kOn[rng.Below(4)], 0, rng.Below(2));
        return {};
    }
    case 10: {
        static const int32_t kOff[] = {VC_OP_IN_PEAK_OFF, VC_OP_OUT_PEAK_OFF, VC_OP_IN_CLIP_OFF,
                                       VC_OP_OUT_CLIP_OFF};
        engine.Dispatch(kOff[rng.Below(4)]);
        return {};
    }
    case 11: {
        float peaks[kChurnChannels] = {};
        int32_t clips[kChurnChannels] = {};
        engine.Dispatch(VC_OP_READ_IN_PEAKS, reinterpret_cast<intptr_t>(peaks), kChurnChannels);
        engine.Dispatch(VC_OP_READ_OUT_PEAKS, reinterpret_cast<intptr_t>(peaks), kChurnChannels);
        engine.Dispatch(VC_OP_READ_IN_CLIPS, reinterpret_cast<intptr_t>(clips), kChurnChannels);
        engine.Dispatch(VC_OP_READ_OUT_CLIPS, reinterpret_cast<intptr_t>(clips), kChurnChannels);
        // The finite test is needed beside the sign test, because a NaN compares false with p < 0.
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
    // After a format change both flags passed are false, so the block is not required to stay
    // untouched.
    case 14: return ChurnBlock(engine, rng, step == 14, prepared && known, !prepared && known);
    case 15: {
        // Relies on ranges having one entry per parameter in index order, as RangesOf builds it.
        for (size_t i = 0; i < ranges.size(); ++i)
            set->setValue(set, static_cast<int32_t>(i),
                          rng.Between(ranges[i].minimum, ranges[i].maximum));
        engine.Apply(set, rng.Below(2) ? VC_SELECT_ALL : VC_SELECT_CHANGED);
        return {};
    }
    default: engine.Report(set, VC_SELECT_ALL); return {};
    }
}

// A block during the churn: always answered with its count; left alone when
// the engine is known not to be prepared; finite when it is.
std::string EffectCheck::ChurnBlock(CheckedEngine& engine, Random& rng, bool adding, bool prepared,
                                    bool unprepared) {
    // Gives 0 to 512 frames. An empty block is a valid case too: it must be answered with 0 and
    // leave the guards intact.
    const int32_t n = rng.Below(513);
    GuardedChannels buffers(kChurnChannels, n);
    // The copy in before is what the untouched check compares with, since the engine works
    // directly on buffers.
    Samples before = NoiseBlock(rng, kChurnChannels, n);
    for (int32_t k = 0; k < kChurnChannels; ++k)
        std::copy(before[k].begin(), before[k].end(), buffers[k]);
    AudioBlock block{};
    block.inputs = buffers.Pointers();
    block.sampleCount = n;
    block.inPlace = 1;
    const int32_t answer = engine.Process(block, adding);
    // An adding call may also answer -1, but the checks below still apply to its buffers.
    if (answer != n && !(adding && answer == -1))
        return "answered " + std::to_string(answer) + " for a block of " + std::to_string(n);
    // Comes before the look at the samples, so a write outside the block is reported first
    // whatever the engine's state.
    std::string fault = buffers.GuardFault("block");
    if (!fault.empty())
        return fault;
    if (unprepared) {
        for (int32_t k = 0; k < kChurnChannels; ++k)
            for (int32_t i = 0; i < n; ++i)
                if (!SameBits(buffers[k][i], before[k][i]))
                    return "an engine that is not prepared wrote channel " + std::to_string(k) +
                           " sample " + std::to_string(i);
        return {};
    }
    (void)prepared;
    // Also reached when the state is unknown. All 16 channels are checked, including those beyond
    // the 1 to 3 a prepare asks for. The canary flag is false because these buffers started as
    // noise and an engine may leave samples as they were.
    return OutputFault(buffers, kChurnChannels, n, false);
}

}   // namespace validate
