// Is one build of the module faster than another? Two module files, one
// engine of one effect from each, in one process: passes of 16 blocks of 512
// frames in place take turns between the two (so a slower moment of the
// machine, whose speed moves up to 2x within seconds, hits both alike), and
// every 500 passes both engines are made anew (so that no single placement
// of their lines on the heap decides the figure). Prints per file the median
// and the 10th percentile of time-stamp-counter ticks per block.
//
// Separate runs of `fxhost bench`, one per build, cannot show a difference of
// a few percent here; this can. Run both orders of the two files: the module
// loaded first may run a few percent faster (its code's placement). A module
// path loads once, so compare copies under names of their own. Built and run
// by hand:
//
//   g++ -O2 -I . -I include bench/wine/ModuleAB.cpp -ldl -o /tmp/moduleab
//   i686-w64-mingw32-g++-posix -O2 -msse2 -mfpmath=sse -static -I . -I include
//       bench/wine/ModuleAB.cpp -o /tmp/moduleab.exe   (one line)
//   taskset -c N /tmp/moduleab /tmp/a.so /tmp/b.so Reverb [CHANNELS]
//   taskset -c N scripts/wine-run.sh /tmp/moduleab.exe Z:/tmp/a.dll Z:/tmp/b.dll Reverb [CHANNELS]
#include "bench/wine/HandBuilt.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: moduleab MODULE_A MODULE_B EFFECT [CHANNELS]\n");
        return 2;
    }
    const int channels = argc > 4 ? std::atoi(argv[4]) : 2;
    const EngineFactory factories[2] = {hand_built::FactoryOf(argv[1], argv[3]),
                                        hand_built::FactoryOf(argv[2], argv[3])};
#ifdef _WIN32
    for (const char* name : {"user32.dll", "gdi32.dll", "advapi32.dll"})
        LoadLibraryA(name);   // as a host has them loaded
#endif
    constexpr int kBlock = 512;
    constexpr int kBlocksPerPass = 16;
    constexpr int kPassesPerEngine = 500;
    constexpr int kPasses = 8000;
    EngineInterface* engines[2] = {};
    int buffers = channels;
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;
    std::vector<unsigned long long> spans[2];
    bench::Noise noise;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (pass % kPassesPerEngine == 0) {
            for (int m = 0; m < 2; ++m) {
                if (engines[m] != nullptr)
                    hand_built::Closed(engines[m]);
                int out = channels;
                engines[m] = hand_built::Started(factories[m], channels, &out);
                buffers = std::max(channels, out);
            }
            // Made after the engines, as a host's buffers usually are.
            data.assign(static_cast<size_t>(buffers), std::vector<float>(kBlock * kBlocksPerPass));
            pointers.assign(static_cast<size_t>(buffers), nullptr);
        }
        for (auto& channel : data)
            for (float& x : channel)
                x = noise.Next();
        const int m = pass & 1;
        const unsigned long long start = hand_built::Ticks();
        for (int b = 0; b < kBlocksPerPass; ++b) {
            for (int c = 0; c < buffers; ++c)
                pointers[static_cast<size_t>(c)] = data[static_cast<size_t>(c)].data() + b * kBlock;
            AudioBlock block{};
            block.inputs = pointers.data();
            block.sampleCount = kBlock;
            block.inPlace = 1;
            engines[m]->process(engines[m], &block);
        }
        spans[m].push_back(hand_built::Ticks() - start);
    }
    for (int m = 0; m < 2; ++m) {
        hand_built::Closed(engines[m]);
        std::vector<unsigned long long>& s = spans[m];
        std::sort(s.begin(), s.end());
        std::printf("%s: median %.0f, 10th percentile %.0f ticks per block\n", argv[1 + m],
                    s[s.size() / 2] / double(kBlocksPerPass),
                    s[s.size() / 10] / double(kBlocksPerPass));
    }
    return 0;
}
