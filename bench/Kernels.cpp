// Micro-benchmarks of the inner kernels, through the public interfaces: the
// engines through their process entries (separate output buffers, so every
// iteration sees the same noise), the band-pass, the delay line and a
// metering pass directly. Counters: frames per second and time per frame.
#include "bench/BenchEngine.h"
#include "effects/delay/DelayClass.h"
#include "effects/reverb/AVerbLoops.h"
#include "effects/reverb/AVerbOpcodes.h"
#include "effects/stereoexpander/IirButterworthSynthese.h"
#include "host/engine/BlockMeter.h"
#include "framework/DenormalScope.h"
#include "effects/EffectRegistry.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace bench_engine;

void Count(benchmark::State& state, int64_t framesPerIteration) {
    const double frames =
        static_cast<double>(framesPerIteration) * static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// range(0): block size; range(1): channels; range(2): meters on.
void RunEngine(benchmark::State& state, NewEngineFn factory, OpcodesInterface* initial = nullptr) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    const int32_t channels = static_cast<int32_t>(state.range(1));
    Engine e(factory, channels, state.range(2) != 0, initial);
    auto in = NoiseChannels(channels, block);
    auto out = NoiseChannels(std::max(channels, e.outChannels), block);
    std::vector<float*> ins = Pointers(in);
    std::vector<float*> outs = Pointers(out);
    AudioBlock audio{};
    audio.inputs = ins.data();
    audio.outputs = outs.data();
    audio.sampleCount = block;
    audio.inPlace = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.engine->process(e.engine, &audio));
        benchmark::ClobberMemory();
    }
    Count(state, block);
}

void BM_EchoBlock(benchmark::State& state) { RunEngine(state, &NewEchoEngine); }
void BM_ChorusLoop(benchmark::State& state) { RunEngine(state, &NewChorusEngine); }
// range(3): the loop's width (0: the widest here, 1: the one-sample loop, 4, 8).
void BM_ReverbCore(benchmark::State& state) {
    const auto lanes = static_cast<int32_t>(state.range(3));
    if (averb_loops::SetLanesForTesting(lanes) != lanes) {
        state.SkipWithError("this width is not in this build or on this processor");
        return;
    }
    RunEngine(state, &NewReverbEngine);
    averb_loops::SetLanesForTesting(0);
}
// The shortest delays, 13 samples; range(3): 0 for the early reflections'
// first tap (ER Start 0), 1 for all four combs (Size and Width 0).
// A short tap reads what the groups just before wrote; a short comb its own
// recursion, 13 samples back.
void BM_ReverbShortDelays(benchmark::State& state) {
    std::unique_ptr<KOpcodes> set(NewReverbParameters());
    if (state.range(3) == 0) {
        set->SetValue(averb_param::kErStart, 0.0f);
    } else {
        set->SetValue(averb_param::kSize, 0.0f);
        set->SetValue(averb_param::kWidth, 0.0f);
    }
    state.SetLabel(state.range(3) == 0 ? "ER Start 0" : "Size 0, Width 0");
    RunEngine(state, &NewReverbEngine, set->Interface());
}
// The Reverb's loop alone over its lines' layout, in 512-sample blocks cut
// where a position wraps, as the engine cuts them. range(0): 0 for the
// default delays, 1 for the same rounded to multiples of 8 (every access then
// on a 32-byte boundary when range(1) is 0), 2 for ER Start 0 (the first tap
// 13); range(1): bytes the lines and buffers lie past a 64-byte boundary.
// What the cache-line straddles of the unaligned accesses cost.
void BM_ReverbLoopLayout(benchmark::State& state) {
    constexpr int32_t kLine = averb_loops::kCombStride;
    constexpr int32_t kBlock = 512;
    const int32_t delays[3][9] = {{593, 1361, 2203, 3067, 3967, 1291, 2333, 1787, 2837},
                                  {592, 1360, 2200, 3064, 3968, 1288, 2328, 1784, 2832},
                                  {13, 1361, 2203, 3067, 3967, 1291, 2333, 1787, 2837}};
    const int32_t* delay = delays[state.range(0)];
    const auto skew = static_cast<size_t>(state.range(1)) / sizeof(float);
    constexpr size_t kPad = 64 / sizeof(float);
    // One block of memory: the early line, the four comb lines, input and outputs.
    std::vector<float> memory(5 * size_t{kLine} + 3 * (kBlock + kPad) + 2 * kPad, 0.0f);
    float* base = memory.data() +
                  (kPad - (reinterpret_cast<uintptr_t>(memory.data()) / sizeof(float)) % kPad) +
                  skew;
    float* er = base;
    float* combs = base + kLine;
    float* in = combs + 4 * size_t{kLine};
    float* outL = in + kBlock + kPad;
    float* outR = outL + kBlock + kPad;
    auto noise = NoiseChannels(1, kBlock);
    std::copy(noise[0].begin(), noise[0].end(), in);
    averb_loops::Gains gains{{0.99f, 0.69f, 0.49f, 0.34f, 0.24f}, 0.01f, 0.5f, 0.5f, 0.3f};
    int32_t write = 0;
    int32_t read[9];
    for (int32_t k = 0; k < 9; ++k)
        read[k] = kLine - delay[k];
    for (auto _ : state) {
        for (int32_t done = 0; done < kBlock;) {
            int32_t chunk = std::min(kBlock - done, kLine - write);
            for (int32_t position : read)
                chunk = std::min(chunk, kLine - position);
            averb_loops::Chunk c{};
            c.in = in + done;
            c.outL = outL + done;
            c.outR = outR + done;
            c.erWrite = er + write;
            for (int32_t k = 0; k < 5; ++k)
                c.tap[k] = er + read[k];
            for (int32_t k = 0; k < 4; ++k) {
                c.combRead[k] = combs + size_t(k) * kLine + read[5 + k];
                c.combWrite[k] = combs + size_t(k) * kLine + write;
            }
            c.count = chunk;
            averb_loops::Render(c, gains, false);
            write = (write + chunk) % kLine;
            for (int32_t& position : read)
                position = (position + chunk) % kLine;
            done += chunk;
        }
        benchmark::ClobberMemory();
    }
    Count(state, kBlock);
}
BENCHMARK(BM_ReverbLoopLayout)
    ->ArgNames({"delays", "skew"})
    ->Args({0, 0})
    ->Args({0, 16})
    ->Args({1, 0})
    ->Args({1, 16})
    ->Args({2, 0});

void BM_AutoPanner(benchmark::State& state) { RunEngine(state, &NewAutoPannerEngine); }
void BM_Leveler(benchmark::State& state) { RunEngine(state, &NewLevelerEngine); }
void BM_LevelerMulti(benchmark::State& state) { RunEngine(state, &NewLevelerMultiEngine); }
void BM_StereoExpander(benchmark::State& state) { RunEngine(state, &NewStereoExpanderEngine); }

// The fixed cost of a block: Leveler Multi at 0 dB in place touches no sample,
// so this is the process entry, the engine lock and the calls around them.
void BM_BlockOverhead(benchmark::State& state) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    Engine e(&NewLevelerMultiEngine, 2, false);
    auto x = NoiseChannels(2, block);
    std::vector<float*> p = Pointers(x);
    AudioBlock audio{};
    audio.inputs = p.data();
    audio.sampleCount = block;
    audio.inPlace = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(e.engine->process(e.engine, &audio));
        benchmark::ClobberMemory();
    }
    Count(state, block);
}
BENCHMARK(BM_BlockOverhead)->ArgName("block")->Arg(512);

// Echo with both meters on both sides against the same block without: the
// meters' share of an Echo block. 16 frames against 4096: the fixed cost of a
// block through the module's process entry.
BENCHMARK(BM_EchoBlock)
    ->ArgNames({"block", "ch", "meters"})
    ->Args({512, 2, 0})
    ->Args({512, 2, 1})
    ->Args({16, 2, 0})
    ->Args({64, 2, 0})
    ->Args({4096, 2, 0})
    ->Args({512, 1, 0});
BENCHMARK(BM_ChorusLoop)->ArgNames({"block", "ch", "meters"})->Args({512, 2, 0})->Args({512, 1, 0});
BENCHMARK(BM_ReverbCore)
    ->ArgNames({"block", "ch", "meters", "lanes"})
    ->Args({16, 2, 0, 0})
    ->Args({512, 2, 0, 0})
    ->Args({512, 1, 0, 0})
    ->Args({64, 2, 0, 0})
    ->Args({4096, 2, 0, 0})
    ->Args({512, 2, 0, 1})
    ->Args({512, 2, 0, 4})
    ->Args({512, 2, 0, 8});
BENCHMARK(BM_ReverbShortDelays)
    ->ArgNames({"block", "ch", "meters", "combs"})
    ->Args({512, 2, 0, 0})
    ->Args({4096, 2, 0, 0})
    ->Args({512, 2, 0, 1});
BENCHMARK(BM_AutoPanner)->ArgNames({"block", "ch", "meters"})->Args({512, 2, 0});
BENCHMARK(BM_Leveler)->ArgNames({"block", "ch", "meters"})->Args({512, 2, 0});
BENCHMARK(BM_LevelerMulti)->ArgNames({"block", "ch", "meters"})->Args({512, 6, 0});
BENCHMARK(BM_StereoExpander)
    ->ArgNames({"block", "ch", "meters"})
    ->Args({512, 2, 0})
    ->Args({512, 1, 0});

void BM_BandPass(benchmark::State& state) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    IirButterworthSynthese filter(static_cast<float>(kRate));
    auto in = NoiseChannels(1, block);
    auto out = NoiseChannels(1, block);
    std::vector<float*> ins = Pointers(in);
    std::vector<float*> outs = Pointers(out);
    for (auto _ : state) {
        benchmark::DoNotOptimize(filter.Process(ins.data(), outs.data(), block));
        benchmark::ClobberMemory();
    }
    Count(state, block);
}
BENCHMARK(BM_BandPass)->ArgName("block")->Arg(64)->Arg(512)->Arg(4096);

// range(0): block; range(1): delay in samples.
void BM_DelayLine(benchmark::State& state) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    DelayClass line(2);
    line.SetLength(static_cast<int32_t>(state.range(1)));
    auto in = NoiseChannels(2, block);
    auto out = NoiseChannels(2, block);
    std::vector<float*> ins = Pointers(in);
    std::vector<float*> outs = Pointers(out);
    for (auto _ : state) {
        line.Process(ins.data(), outs.data(), block);
        benchmark::ClobberMemory();
    }
    Count(state, block);
}
BENCHMARK(BM_DelayLine)
    ->ArgNames({"block", "delay"})
    ->Args({512, 480})
    ->Args({512, 4800})
    ->Args({64, 480});

// One pass of peak and clip metering over a block, as before and after Process,
// reading range(2) samples at a time (0: the widest this processor has).
void BM_MeterPass(benchmark::State& state) {
    const int32_t block = static_cast<int32_t>(state.range(0));
    const int32_t channels = static_cast<int32_t>(state.range(1));
    const int32_t lanes = static_cast<int32_t>(state.range(2));
    if (SetMeterScanLanesForTesting(lanes) != lanes) {
        state.SkipWithError("this width is not available here");
        return;
    }
    BlockMeter meter;
    meter.AllocateTables();
    for (bool side : {false, true}) {
        meter.PeakOn(side, false, channels);
        meter.ClipOn(side, false);
    }
    auto x = NoiseChannels(channels, block);
    std::vector<float*> p = Pointers(x);
    for (auto _ : state) {
        meter.Stage(p.data(), channels, block, BlockMeter::Pass::Before);
        benchmark::ClobberMemory();
    }
    SetMeterScanLanesForTesting(0);
    Count(state, block);
}
BENCHMARK(BM_MeterPass)
    ->ArgNames({"block", "ch", "lanes"})
    ->Args({512, 2, 0})
    ->Args({512, 6, 0})
    ->Args({512, 2, 1})
    ->Args({512, 2, 4})
    ->Args({512, 2, 8});

// One entry and leave of the scope every block pays, with the caller's MXCSR
// as the host left it (flushing 0) or already flushing (1, as hosts that set
// it for their own mixing): the floor of a block's fixed cost for the
// effects that flush.
void BM_DenormalScope(benchmark::State& state) {
    const uint32_t before = _mm_getcsr();
    if (state.range(0) != 0)
        _mm_setcsr(
            before |
            (state.range(0) == 2 ? 0x8060u : 0x8040u));   // 2: the inexact flag already raised
    float x = 1.0f;
    for (auto _ : state) {
        DenormalScope flushed;
        benchmark::DoNotOptimize(x);
        x = x * 0.999f + 1e-3f;   // raises the inexact flag, as a block does
    }
    _mm_setcsr(before);
}
BENCHMARK(BM_DenormalScope)->ArgName("flushing")->Arg(0)->Arg(1)->Arg(2);

// The same with the engine's memo of the mode its last block wrote, as the
// process entries open it: for a caller that does not flush, the write on
// entry no longer waits for the read.
void BM_DenormalScopeRemembered(benchmark::State& state) {
    const uint32_t before = _mm_getcsr();
    if (state.range(0) != 0)
        _mm_setcsr(before | 0x8040u);
    DenormalScope::Memo memo;
    float x = 1.0f;
    for (auto _ : state) {
        DenormalScope flushed(true, memo);
        benchmark::DoNotOptimize(x);
        x = x * 0.999f + 1e-3f;
    }
    _mm_setcsr(before);
}
BENCHMARK(BM_DenormalScopeRemembered)->ArgName("flushing")->Arg(0)->Arg(1);

// The memory traffic alone of a Reverb-like engine: per instance five lines
// of 8192 samples (about the Reverb's 207 KiB), each frame reading eleven
// places spread over them and writing one sample into each line, a block of
// 64 frames per instance in turn. Per frame per instance against one
// instance: what the lines' size costs once all instances stop fitting in
// the caches, whatever the arithmetic.
void BM_LineTraffic(benchmark::State& state) {
    const auto instances = static_cast<size_t>(state.range(0));
    constexpr size_t kLines = 5;
    constexpr size_t kLength = 8192;
    constexpr size_t kMask = kLength - 1;
    constexpr size_t kReads = 11;
    constexpr size_t kBlock = 64;
    std::vector<float> memory(instances * kLines * kLength, 0.25f);
    std::vector<size_t> positions(instances, 0);
    for (auto _ : state) {
        for (size_t i = 0; i < instances; ++i) {
            float* base = memory.data() + i * kLines * kLength;
            const size_t p = positions[i];
            for (size_t n = 0; n < kBlock; ++n) {
                float sum = 0.0f;
                for (size_t r = 0; r < kReads; ++r)
                    sum += base[(r % kLines) * kLength + ((p + n + r * 731) & kMask)];
                for (size_t w = 0; w < kLines; ++w)
                    base[w * kLength + ((p + n + kLength - 1) & kMask)] = sum * 0.01f;
            }
            positions[i] = (p + kBlock) & kMask;
        }
        benchmark::ClobberMemory();
    }
    Count(state, static_cast<int64_t>(kBlock * instances));
}
BENCHMARK(BM_LineTraffic)->ArgName("instances")->Arg(1)->Arg(16)->Arg(64)->Arg(256);

// This processor's bandwidth to memory well past the caches: 64 MiB read and
// 64 MiB written per iteration, in bytes per second moved (both ways). With
// the bytes an engine moves per frame it gives the floor of its per-frame
// cost once its instances' lines no longer fit in the caches.
void BM_MemoryBandwidth(benchmark::State& state) {
    constexpr size_t kFloats = size_t{16} << 20;
    std::vector<float> from(kFloats, 0.5f);
    std::vector<float> to(kFloats, 0.0f);
    for (auto _ : state) {
        std::copy(from.begin(), from.end(), to.begin());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 2 *
                            static_cast<int64_t>(kFloats * sizeof(float)));
}
BENCHMARK(BM_MemoryBandwidth);

}   // namespace
