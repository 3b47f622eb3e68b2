// No allocation, and no lock but the engine's own, on the audio thread: the
// module is loaded at run time as a host loads it, and every heap request it
// makes (malloc and its kin, whoever asks: operator new, the runtime's
// thread-local storage) is counted while a test has counting switched on
// (HeapCount.h). The process, process-adding and tail paths of every effect
// must count 0, the first block on a fresh thread included. The host's own
// callback pauses the count, so only the module's work is counted. The same
// counter can also refuse the n-th request, which walks a prepare through
// every allocation it makes.
#include "CommonCorvandelworks.h"
#include "HeapCount.h"
#include "tools/hostkit/ModuleLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Host {
    int32_t mode = 0;
    int32_t tailBlocks = 0;
    uint8_t info[32] = {};

    static int32_t VC_CDECL Request(void* data, EngineInterface*, int32_t request, intptr_t value,
                                    intptr_t) {
        heap_count::Paused paused;
        auto* host = static_cast<Host*>(data);
        if (request == VC_REQUEST_MODE)
            return host->mode;
        if (request == VC_REQUEST_INFO) {
            *reinterpret_cast<void**>(value) = host->info;
            return 1;
        }
        if (request == VC_REQUEST_TAIL)
            ++host->tailBlocks;
        return request == VC_REQUEST_TAIL ? 1 : 0;
    }
};

struct EffectCase {
    const char* name;
    int32_t channels;
    std::vector<std::pair<int32_t, float>> settings;   // long decays where there is a tail
    bool hasTail;
};

const EffectCase kCases[] = {
    {"Leveler", 2, {{0, 3.0f}}, false},
    {"Leveler Multi", 9, {{0, -3.0f}}, false},
    {"Reverb", 2, {{0, 250.0f}, {2, 0.95f}}, true},
    {"AutoPanner", 1, {{0, 7.0f}}, false},
    {"Chorus", 2, {{3, 0.9f}}, false},
    {"Echo", 2, {{0, 100.0f}, {1, 0.9f}, {4, 0.9f}}, true},
    {"StereoExpander", 1, {{1, 0.8f}}, false},
};

void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

}   // namespace

namespace {

// The module, loaded once for the whole program as a crowded host loads it.
VcGetCreatorOfPlugInFn CreatorOf() {
    static const VcGetCreatorOfPlugInFn creatorOf = [] {
        std::string failure;
        heap_count::TakeThreadBlockSlots();
        void* module = hostkit::OpenLibrary(CORVANDEL_MODULE_FILE, &failure);
        heap_count::FreeThreadBlockSlots();
        const bool watched = heap_count::Watch(module, failure);
        EXPECT_TRUE(watched) << failure;
        return watched ? reinterpret_cast<VcGetCreatorOfPlugInFn>(
                             hostkit::FindSymbol(module, "VcGetCreatorOfPlugIn"))
                       : nullptr;
    }();
    return creatorOf;
}

template <class Work>
heap_count::Counts Counted(Work work) {
    heap_count::Begin();
    work();
    return heap_count::End();
}

// The same on a thread of its own that has run nothing of the module before.
template <class Work>
heap_count::Counts CountedOnFreshThread(Work work) {
    heap_count::Counts counts;
    std::thread fresh([&] { counts = Counted(work); });
    fresh.join();
    return counts;
}

class AudioEntries : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeEngine(false)); }
    void TearDown() override { CloseEngine(); }

    // A prepared and started engine with the case's settings and every meter on;
    // a sole owner (opcode 80) takes no engine lock.
    void MakeEngine(bool soleOwner) {
        CloseEngine();
        const EffectCase& c = GetParam();
        EngineFactory makeEngine = nullptr;
        EditorFactory makeEditor = nullptr;
        ASSERT_NE(CreatorOf(), nullptr);
        ASSERT_EQ(CreatorOf()(c.name, 1, &makeEngine, &makeEditor, &makeSet), 1);
        host.mode = 2;   // tails are delivered, and the default sets stay untouched
        engine = makeEngine(Host::Request, &host, nullptr);
        ASSERT_NE(engine, nullptr);
        if (soleOwner)
            Dispatch(VC_OP_SOLE_OWNER, 0, VC_SOLE_OWNER_KEY);
        AudioFormat format{44100, c.channels, 0, 16};
        ASSERT_EQ(Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format)), 0);
        outChannels = format.channelCount;
        OpcodesInterface* set = makeSet();
        for (const auto& s : c.settings)
            set->setValue(set, s.first, s.second);
        engine->apply(engine, set, VC_SELECT_CHANGED);
        set->release(set);
        Dispatch(VC_OP_START);
        Dispatch(VC_OP_SET_METER_DELAY, 0, 64);
        for (int32_t opcode :
             {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_CLIP_ON})
            Dispatch(opcode, 0, 0);
        const auto buffers = static_cast<size_t>(std::max(c.channels, outChannels));
        ins.assign(buffers, std::vector<float>(kMaxBlock, 0.25f));
        outs.assign(buffers, std::vector<float>(kMaxBlock, 0.0f));
        inPointers.clear();
        outPointers.clear();
        for (size_t k = 0; k < buffers; ++k) {
            inPointers.push_back(ins[k].data());
            outPointers.push_back(outs[k].data());
        }
    }
    void CloseEngine() {
        if (engine == nullptr)
            return;
        Dispatch(VC_OP_RELEASE);
        Dispatch(VC_OP_CLOSE);
        engine = nullptr;
    }

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return engine->dispatch(engine, opcode, a, b);
    }

    // Runs blocks of one size through one entry (the sole owner's where `sole`).
    void RunBlocks(bool adding, bool separate, int32_t blockSize, int32_t blocks,
                   bool sole = false) {
        AudioBlock block{};
        block.inputs = inPointers.data();
        block.outputs = separate ? outPointers.data() : nullptr;
        block.inPlace = separate ? 0 : 1;
        block.sampleCount = blockSize;
        const EngineProcessFn entry = adding ? engine->processAdding
                                      : sole ? engine->processSole
                                             : engine->process;
        for (int32_t n = 0; n < blocks; ++n)
            entry(engine, &block);
    }
    heap_count::Counts CountBlocks(bool adding, bool separate, int32_t blockSize) {
        return Counted([&] { RunBlocks(adding, separate, blockSize, 8); });
    }

    static constexpr size_t kMaxBlock = 4096;
    Host host;
    ParameterFactory makeSet = nullptr;
    EngineInterface* engine = nullptr;
    int32_t outChannels = 0;
    std::vector<std::vector<float>> ins;
    std::vector<std::vector<float>> outs;
    std::vector<float*> inPointers;
    std::vector<float*> outPointers;
};

// Nothing from the heap; the only lock a block may take is its engine's own.
void ExpectQuietBlock(const heap_count::Counts& c, const std::string& what) {
    EXPECT_EQ(c.heapCalls, 0) << what << ": " << c;
    EXPECT_LE(c.distinctLocks, 1) << what << ": " << c;
}

TEST_P(AudioEntries, ProcessAllocatesNothing) {
    for (int32_t blockSize : {1, 32, 512, 4096})
        for (bool adding : {false, true})
            for (bool separate : {false, true})
                ExpectQuietBlock(CountBlocks(adding, separate, blockSize),
                                 std::string(adding ? "process-adding" : "process") +
                                     (separate ? " separate" : " in place") + ", " +
                                     std::to_string(blockSize) + " samples");
    // The entry's own paths: bypassed, muted, effect off.
    Dispatch(VC_OP_SET_BYPASS, 0, 1);
    ExpectQuietBlock(CountBlocks(false, true, 512), "bypassed");
    Dispatch(VC_OP_SET_BYPASS, 0, 0);
    for (int32_t words : {1, 2}) {
        int32_t switches[2] = {words & 1, words >> 1};
        Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(switches));
        ExpectQuietBlock(CountBlocks(false, false, 512), words == 1 ? "effect off" : "muted");
    }
}

// A host's audio thread may be new to the module: its first block, through
// either entry, must not set up anything per thread on the heap.
TEST_P(AudioEntries, FirstBlockOnAFreshThreadAllocatesNothing) {
    for (bool adding : {false, true})
        ExpectQuietBlock(CountedOnFreshThread([&] { RunBlocks(adding, true, 64, 1); }),
                         adding ? "first process-adding block" : "first process block");
}

// Told it has one caller (opcode 80), an engine takes no lock at all, also
// through the sole owner's entry.
TEST_P(AudioEntries, SoleOwnerBlocksTakeNoLock) {
    ASSERT_NO_FATAL_FAILURE(MakeEngine(true));
    const heap_count::Counts c = CountedOnFreshThread([&] {
        RunBlocks(false, false, 512, 4);
        RunBlocks(true, true, 512, 4);
        RunBlocks(false, true, 512, 4, true);
        RunBlocks(false, false, 16, 4, true);
    });
    EXPECT_EQ(c.heapCalls, 0) << c;
    EXPECT_EQ(c.lockCalls, 0) << c;
}

// The tail is rendered by a stop, which a host may send from any of its
// threads: a fresh one here.
TEST_P(AudioEntries, TailAllocatesNothing) {
    RunBlocks(false, false, 4096, 16);
    ExpectQuietBlock(CountedOnFreshThread([&] { Dispatch(VC_OP_STOP); }), "stop");
    if (GetParam().hasTail) {
        EXPECT_GT(host.tailBlocks, 0) << "no tail was rendered, so none was counted";
    }
}

// Allocation n of a prepare fails, for every n the prepare reaches. Either the
// prepare answers a status and the engine stays unprepared (a block is left
// alone), or it made up for the failure and the engine runs exactly as after a
// prepare without any failure. Never a crash, never a half-built engine.
TEST_P(AudioEntries, PrepareSurvivesEveryAllocationFailure) {
    const EffectCase& c = GetParam();
    auto prepare = [&] {
        Dispatch(VC_OP_RELEASE);
        AudioFormat format{48000, c.channels, 0, 16};
        return Dispatch(VC_OP_PREPARE, reinterpret_cast<intptr_t>(&format));
    };
    // First block after a prepare: all state starts anew, so it is always the same.
    auto firstBlock = [&] {
        std::vector<std::vector<float>> block(16, std::vector<float>(64, 0.25f));
        std::vector<float*> channels;
        for (auto& b : block)
            channels.push_back(b.data());
        AudioBlock b{};
        b.inputs = channels.data();
        b.sampleCount = 64;
        b.inPlace = 1;
        EXPECT_EQ(engine->process(engine, &b), 64);
        return block;
    };
    ASSERT_EQ(prepare(), 0);
    const auto reference = firstBlock();
    const auto untouched = std::vector<std::vector<float>>(16, std::vector<float>(64, 0.25f));
    for (long long n = 0;; ++n) {
        heap_count::Begin(n);
        const intptr_t status = prepare();
        heap_count::End();
        if (!heap_count::Refused()) {
            EXPECT_EQ(status, 0) << "a prepare with every allocation granted";
            EXPECT_GT(n, 0) << "prepare allocated nothing: no failure was tried";
            break;
        }
        const auto block = firstBlock();
        if (status != 0)
            EXPECT_EQ(block, untouched) << "allocation " << n << " failed: status " << status
                                        << ", yet the engine wrote the block";
        else
            EXPECT_EQ(block, reference) << "allocation " << n << " failed, prepare answered success"
                                        << " and the engine runs differently";
    }
}

INSTANTIATE_TEST_SUITE_P(Effects, AudioEntries, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EffectCase>& info) {
                             std::string name = info.param.name;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

}   // namespace
