// What one changed control costs an engine, the way a plug-in wrapper moves
// it: the value into the host's set, then an apply that names that index
// alone. Two in-range values take turns, so every iteration is a change.
// range(0): the effect (kEffects); range(1): the parameter index; range(2): 1
// for a host that took the sole-owner vow (no engine lock), as the wrappers do.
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
    Engine e(effect.engine, 2, false, nullptr, state.range(2) != 0);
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
    ->ArgNames({"effect", "index", "sole"})
    ->ArgsProduct({{0}, {0, 1, 6}, {0, 1}})
    ->ArgsProduct({{1}, {0, 3, 8}, {0, 1}})
    ->ArgsProduct({{2}, {2, 8}, {0, 1}})
    ->ArgsProduct({{3, 4}, {0}, {0, 1}})
    ->ArgsProduct({{5, 6}, {1}, {0, 1}});

}   // namespace
