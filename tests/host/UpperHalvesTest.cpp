// A host or another plug-in may return to the module with the upper halves of
// the AVX registers dirty; every legacy-SSE loop then runs several times
// slower on some processors. The entries that render audio (process,
// process-adding, the tail at stop) clear that state before they render.
// The processor reports the state itself (XGETBV with ECX = 1, bit 2), so
// the tests see it directly; they are skipped where it cannot be read.
#include "tests/effects/HostedEngine.h"

#include <gtest/gtest.h>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define UPPER_HALVES_READABLE 1
#endif

namespace {

using hosted::Channels;
using hosted::Engine;

#if defined(UPPER_HALVES_READABLE)
bool CanReadUpperState() {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx"))
        return false;
    unsigned a = 0, b = 0, c = 0, d = 0;
    // CPUID 0Dh, sub-leaf 1, EAX bit 2: XGETBV answers the in-use state for ECX = 1.
    return __get_cpuid_count(0x0d, 1, &a, &b, &c, &d) != 0 && (a & 4u) != 0;
}

bool UpperHalvesInUse() {
    unsigned low = 0, high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & 4u) != 0;   // the AVX upper-half component is not in its initial state
}

// A 256-bit write and no vzeroupper, as a host mixing with AVX leaves it.
void DirtyUpperHalves() {
    static const float one = 1.0f;
    __asm__ volatile("vbroadcastss %0, %%ymm1" : : "m"(one) : "xmm1");
}
#else
bool CanReadUpperState() { return false; }
bool UpperHalvesInUse() { return false; }
void DirtyUpperHalves() {}
#endif

struct EffectCase {
    const char* name;
    NewEngineFn make;
};
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

class UpperHalves : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override {
        if (!CanReadUpperState())
            GTEST_SKIP() << "the processor does not report the AVX upper state";
    }
};

TEST_P(UpperHalves, ProcessEntriesClearThemBeforeRendering) {
    for (const bool adding : {false, true}) {
        Engine engine(GetParam().make);
        ASSERT_EQ(engine.Prepare(44100, 2), 0);
        ASSERT_EQ(engine.Start(), 0);
        Channels buffers = hosted::NoiseChannels(engine.Format().channelCount, 256);
        float* channels[2] = {buffers[0].data(), buffers[1].data()};
        DirtyUpperHalves();
        if (!UpperHalvesInUse())
            GTEST_SKIP() << "a 256-bit write leaves no trace in the reported state here";
        engine.ProcessBlock(channels, nullptr, 256, adding);
        EXPECT_FALSE(UpperHalvesInUse()) << (adding ? "process-adding" : "process");
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, UpperHalves,
                         ::testing::Values(EffectCase{"Leveler", NewLevelerEngine},
                                           EffectCase{"LevelerMulti", NewLevelerMultiEngine},
                                           EffectCase{"Reverb", NewReverbEngine},
                                           EffectCase{"AutoPanner", NewAutoPannerEngine},
                                           EffectCase{"Chorus", NewChorusEngine},
                                           EffectCase{"Echo", NewEchoEngine},
                                           EffectCase{"StereoExpander", NewStereoExpanderEngine}),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                             return std::string(info.param.name);
                         });

// The tail is rendered chunk by chunk with a call into the host after each:
// every chunk starts clean, also after a host that returns dirty. The host
// here dirties the state as the last thing before it returns.
struct DirtyingHost {
    int32_t tailChunks = 0;
    int32_t dirtyChunks = 0;

    static int32_t VC_CDECL Request(void* data, EngineInterface*, int32_t request, intptr_t,
                                    intptr_t) {
        auto* host = static_cast<DirtyingHost*>(data);
        if (request == VC_REQUEST_MODE)
            return VC_HOST_MODE_2;
        if (request != VC_REQUEST_TAIL)
            return 0;
        ++host->tailChunks;
        if (UpperHalvesInUse())
            ++host->dirtyChunks;
        DirtyUpperHalves();
        return 1;
    }
};

TEST(UpperHalvesTail, EveryChunkIsRenderedClean) {
    if (!CanReadUpperState())
        GTEST_SKIP() << "the processor does not report the AVX upper state";
    for (const NewEngineFn make : {NewEchoEngine, NewReverbEngine}) {
        DirtyingHost host;
        EngineInterface* iface = make(&DirtyingHost::Request, &host, nullptr);
        ASSERT_NE(iface, nullptr);
        module_state::EngineCreated();   // opcode 2 counts it out again
        AudioFormat format{44100, 2, 0, 16};
        ASSERT_EQ(iface->dispatch(iface, VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format), 0), 0);
        ASSERT_EQ(iface->dispatch(iface, VC_OP_START, 0, 0), 0);
        Channels buffers = hosted::NoiseChannels(2, 512);
        float* channels[2] = {buffers[0].data(), buffers[1].data()};
        AudioBlock block = hosted::MakeBlock(channels, nullptr, 512);
        iface->process(iface, &block);
        DirtyUpperHalves();
        iface->dispatch(iface, VC_OP_STOP, 0, 0);
        const bool dirtyAfterStop = UpperHalvesInUse();
        iface->dispatch(iface, VC_OP_CLOSE, 0, 0);
        EXPECT_GE(host.tailChunks, 2);
        EXPECT_EQ(host.dirtyChunks, 0);
        EXPECT_FALSE(dirtyAfterStop);
    }
}

}   // namespace
