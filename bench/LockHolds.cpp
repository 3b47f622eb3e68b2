// How long each engine keeps its lock, and with it the audio thread, waiting
// at 48 kHz: an apply of a full set, a bypass change (the Stop when it goes on,
// the Start when it goes off, both under the lock) and a Start/Stop pair as the
// host's opcodes run it. A bypass change holds the lock for the whole call; an
// apply takes it once per parameter, so its time bounds the sum of its holds.
// range(0) is the audio processed since the last Start (one block, or a full
// second, which fills every line), so a clear that depends on it shows.
#include "bench/BenchEngine.h"
#include "framework/KOpcodes.h"
#include "effects/EffectRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace bench_engine;
using Clock = std::chrono::steady_clock;

constexpr int32_t kBlock = 512;
// Each round plays its audio untimed first: a fixed count keeps the run short.
constexpr int64_t kPlayedRounds = 400;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

struct Effect {
    NewEngineFn engine;
    NewParametersFn parameters;
    int32_t channels;
};

// A started engine and in-place noise to feed it.
class Bench {
    Engine owner;   // made first: `engine` is its interface

public:
    explicit Bench(const Effect& effect)
        : owner(effect.engine, effect.channels, false), engine(owner.engine) {
        noise = NoiseChannels(std::max(effect.channels, owner.outChannels), kBlock);
        work = noise;
        pointers = Pointers(work);
    }

    void Play(int64_t frames) {
        AudioBlock block{};
        block.inputs = pointers.data();
        block.inPlace = 1;
        for (int64_t done = 0; done < frames; done += kBlock) {
            for (size_t k = 0; k < work.size(); ++k)
                std::copy(noise[k].begin(), noise[k].end(), work[k].begin());
            block.sampleCount = static_cast<int32_t>(std::min<int64_t>(kBlock, frames - done));
            engine->process(engine, &block);
        }
    }

    EngineInterface* const engine;

private:
    std::vector<std::vector<float>> noise;
    std::vector<std::vector<float>> work;
    std::vector<float*> pointers;
};

// Two full sets in turn (the defaults and every value at its middle), so each
// apply changes every parameter.
void Apply(benchmark::State& state, Effect effect) {
    Bench bench(effect);
    KOpcodes* sets[2] = {effect.parameters(), effect.parameters()};
    for (int32_t i = 0; i < sets[1]->ParameterCount(); ++i) {
        ParamInfo info{};
        sets[1]->GetInfo(i, &info);
        sets[1]->SetValue(i, 0.5f * (info.minimum + info.maximum));
    }
    int64_t n = 0;
    for (auto _ : state) {
        OpcodesInterface* set = sets[n++ & 1]->Interface();
        const Clock::time_point t0 = Clock::now();
        bench.engine->apply(bench.engine, set, VC_SELECT_ALL);
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    for (KOpcodes* set : sets)
        set->Destroy();
}

// Bypass on, then off; the counters split the pair.
void Bypass(benchmark::State& state, Effect effect) {
    Bench bench(effect);
    double onSeconds = 0.0;
    double offSeconds = 0.0;
    for (auto _ : state) {
        bench.Play(state.range(0));
        const Clock::time_point t0 = Clock::now();
        bench.engine->dispatch(bench.engine, VC_OP_SET_BYPASS, 0, 1);
        const Clock::time_point t1 = Clock::now();
        bench.engine->dispatch(bench.engine, VC_OP_SET_BYPASS, 0, 0);
        const Clock::time_point t2 = Clock::now();
        onSeconds += Seconds(t0, t1);
        offSeconds += Seconds(t1, t2);
        state.SetIterationTime(Seconds(t0, t2));
    }
    const auto perCall = benchmark::Counter::kAvgIterations;
    state.counters["on_us"] = benchmark::Counter(onSeconds * 1e6, perCall);
    state.counters["off_us"] = benchmark::Counter(offSeconds * 1e6, perCall);
}

void StartStop(benchmark::State& state, Effect effect) {
    Bench bench(effect);
    for (auto _ : state) {
        bench.Play(state.range(0));
        const Clock::time_point t0 = Clock::now();
        bench.engine->dispatch(bench.engine, VC_OP_STOP, 0, 0);
        bench.engine->dispatch(bench.engine, VC_OP_START, 0, 0);
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
}

struct Named {
    const char* name;
    Effect effect;
};

const Named kEffects[] = {
    {"Leveler", {&NewLevelerEngine, &NewLevelerParameters, 2}},
    {"LevelerMulti", {&NewLevelerMultiEngine, &NewLevelerMultiParameters, 6}},
    {"Reverb", {&NewReverbEngine, &NewReverbParameters, 2}},
    {"AutoPanner", {&NewAutoPannerEngine, &NewAutoPannerParameters, 1}},
    {"Chorus", {&NewChorusEngine, &NewChorusParameters, 2}},
    {"Echo", {&NewEchoEngine, &NewEchoParameters, 2}},
    {"StereoExpander", {&NewStereoExpanderEngine, &NewStereoExpanderParameters, 1}},
};

const int kRegistered = [] {
    for (const Named& e : kEffects) {
        const std::string name = e.name;
        benchmark::RegisterBenchmark(("BM_HoldApply/" + name).c_str(), Apply, e.effect)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_HoldBypass/" + name).c_str(), Bypass, e.effect)
            ->ArgName("played")
            ->Arg(kBlock)
            ->Arg(kRate)
            ->Iterations(kPlayedRounds)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("BM_HoldStartStop/" + name).c_str(), StartStop, e.effect)
            ->ArgName("played")
            ->Arg(kBlock)
            ->Arg(kRate)
            ->Iterations(kPlayedRounds)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    return 0;
}();

}   // namespace
