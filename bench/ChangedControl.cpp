// What one changed control costs an engine, the way a plug-in wrapper moves
// it: the value into the host's set, then an apply that names that index
// alone. Two in-range values take turns, so every iteration is a change.
// range(0): the effect (kEffects); range(1): the parameter index.
#include "bench/BenchEngine.h"
#include "effects/EffectRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

using namespace bench_engine;

struct Effect {
    NewEngineFn engine;
    NewParametersFn parameters;
};
const Effect kEffects[] = {
    {&NewEchoEngine, &NewEchoParameters},
    {&NewChorusEngine, &NewChorusParameters},
    {&NewReverbEngine, &NewReverbParameters},
    {&NewLevelerEngine, &NewLevelerParameters},
    {&NewLevelerMultiEngine, &NewLevelerMultiParameters},
    {&NewStereoExpanderEngine, &NewStereoExpanderParameters},
    {&NewAutoPannerEngine, &NewAutoPannerParameters},
};

void BM_ChangedControl(benchmark::State& state) {
    const Effect& effect = kEffects[state.range(0)];
    const auto index = static_cast<int32_t>(state.range(1));
    Engine e(effect.engine, 2, false);
    KOpcodes* set = effect.parameters();
    OpcodesInterface* host = set->Interface();
    ParamInfo info{};
    set->GetInfo(index, &info);
    // Two values a quarter and three quarters into the range.
    const float values[2] = {info.minimum + 0.25f * (info.maximum - info.minimum),
                             info.minimum + 0.75f * (info.maximum - info.minimum)};
    int32_t turn = 0;
    for (auto _ : state) {
        host->setValue(host, index, values[turn]);
        e.engine->apply(e.engine, host, index);
        turn ^= 1;
        benchmark::ClobberMemory();
    }
    set->Destroy();
}

// Echo: Delay 1, Feedback 1, Vol Left; Chorus: Delay, Feedback, Mix;
// Reverb: Time, Out Level; Leveler: Volume Left; Leveler Multi: Volume;
// StereoExpander: Width; AutoPanner: Width.
BENCHMARK(BM_ChangedControl)
    ->ArgNames({"effect", "index"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({0, 6})
    ->Args({1, 0})
    ->Args({1, 3})
    ->Args({1, 8})
    ->Args({2, 2})
    ->Args({2, 8})
    ->Args({3, 0})
    ->Args({4, 0})
    ->Args({5, 1})
    ->Args({6, 1});

}   // namespace
