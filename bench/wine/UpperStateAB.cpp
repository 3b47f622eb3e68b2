// Does a dirty upper AVX state still cost a module block anything? One engine
// of the module, passes of 16 blocks of 512 frames in place, the modes taking
// turns pass by pass (so a slower moment of the machine hits all of them
// alike): 0 as found, 1 the upper halves of ymm0-7 dirtied before every block,
// 2 dirtied and cleared with vzeroupper, 3 vzeroupper alone. Prints per mode
// the median and the 10th percentile of time-stamp-counter ticks per block.
// Under Wine a process that has run 256-bit instructions once stays slower
// afterwards, vzeroupper or not, so modes taking turns in one run show only
// the cost per block; give each mode a run of its own to see that lasting
// cost (e.g. "0", then "2").
// Built and run by hand:
//
//   g++ -O2 -I . -I include bench/wine/UpperStateAB.cpp -ldl -o /tmp/upperab
//   i686-w64-mingw32-g++-posix -O2 -msse2 -mfpmath=sse -static -I . -I include
//       bench/wine/UpperStateAB.cpp -o /tmp/upperab.exe   (one line)
//   taskset -c N /tmp/upperab build/native/CommonCorvandelworks.so Echo 2 0123
//   taskset -c N scripts/wine-run.sh /tmp/upperab.exe build/win32/CommonCorvandelworks.dll Echo 2 0123
#include "bench/wine/HandBuilt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using hand_built::Ticks;

// In assembly: a compiler ends its own AVX code with vzeroupper.
__attribute__((noinline)) void DirtyUpperHalves() {
    static const float one = 1.0f;
    __asm__ volatile(
        "vbroadcastss %0, %%ymm0\n\tvbroadcastss %0, %%ymm1\n\tvbroadcastss %0, %%ymm2\n\t"
        "vbroadcastss %0, %%ymm3\n\tvbroadcastss %0, %%ymm4\n\tvbroadcastss %0, %%ymm5\n\t"
        "vbroadcastss %0, %%ymm6\n\tvbroadcastss %0, %%ymm7"
        :
        : "m"(one)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
}
__attribute__((noinline)) void ZeroUpperHalves() { __asm__ volatile("vzeroupper"); }

const char* ModeName(char mode) {
    switch (mode) {
    case '1': return "dirty";
    case '2': return "dirty, vzeroupper";
    case '3': return "vzeroupper";
    default: return "as found";
    }
}

}   // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: upperab MODULE EFFECT [CHANNELS] [MODES, e.g. 0123]\n");
        return 2;
    }
    const int channels = argc > 3 ? std::atoi(argv[3]) : 2;
    const std::string modes = argc > 4 ? argv[4] : "0123";
    const EngineFactory factory = hand_built::FactoryOf(argv[1], argv[2]);
#ifdef _WIN32
    for (const char* name : {"user32.dll", "gdi32.dll", "advapi32.dll"})
        LoadLibraryA(name);   // as a host has them loaded
#endif
    int outChannels = channels;
    EngineInterface* engine = hand_built::Started(factory, channels, &outChannels);

    constexpr int kBlock = 512;
    constexpr int kBlocksPerPass = 16;
    constexpr int kPasses = 3000;
    const int buffers = std::max(channels, outChannels);
    std::vector<std::vector<float>> data(buffers, std::vector<float>(kBlock * kBlocksPerPass));
    std::vector<float*> pointers(buffers);
    std::vector<std::vector<unsigned long long>> spans(modes.size());
    bench::Noise noise;
    for (int pass = 0; pass < kPasses; ++pass) {
        for (auto& channel : data)
            for (float& x : channel)
                x = noise.Next();
        const size_t m = static_cast<size_t>(pass) % modes.size();
        const char mode = modes[m];
        const unsigned long long start = Ticks();
        for (int b = 0; b < kBlocksPerPass; ++b) {
            if (mode == '1' || mode == '2')
                DirtyUpperHalves();
            if (mode == '2' || mode == '3')
                ZeroUpperHalves();
            for (int c = 0; c < buffers; ++c)
                pointers[c] = data[c].data() + b * kBlock;
            AudioBlock block{};
            block.inputs = pointers.data();
            block.sampleCount = kBlock;
            block.inPlace = 1;
            engine->process(engine, &block);
        }
        spans[m].push_back(Ticks() - start);
    }
    for (size_t m = 0; m < modes.size(); ++m) {
        std::vector<unsigned long long>& s = spans[m];
        std::sort(s.begin(), s.end());
        std::printf("%s, %d ch, %s: median %.0f, 10th percentile %.0f ticks per block\n", argv[2],
                    channels, ModeName(modes[m]), s[s.size() / 2] / double(kBlocksPerPass),
                    s[s.size() / 10] / double(kBlocksPerPass));
    }
    hand_built::Closed(engine);
    return 0;
}
