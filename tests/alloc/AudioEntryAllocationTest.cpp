// No allocation on the audio thread: the global operator new of this program
// counts every call made while a test has counting switched on, and the
// process, process-adding and tail paths of every effect must count 0. The
// host's own callback pauses the count, so only the module's work is counted.
// The same operator new can also refuse the n-th allocation, which walks a
// prepare through every allocation it makes.
#include "CommonCorvandelworks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <vector>

namespace {

thread_local bool counting = false;
thread_local long long allocations = 0;
thread_local long long failAfter = -1;   // >= 0: that many more allocations succeed, then one fails
thread_local bool failed = false;

bool Refused() {
    if (failAfter < 0)
        return false;
    if (failAfter-- > 0)
        return false;
    failed = true;
    failAfter = -1;
    return true;
}

void* Allocate(std::size_t size) {
    if (counting)
        ++allocations;
    if (Refused())
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t alignment) {
    if (counting)
        ++allocations;
    if (Refused())
        return nullptr;
    const auto a = static_cast<std::size_t>(alignment);
    const std::size_t rounded = (size + a - 1) / a * a;
    return std::aligned_alloc(a, rounded == 0 ? a : rounded);
}

// Counts what the module allocates between construction and destruction.
class Counted {
public:
    Counted() { counting = true; }
    ~Counted() { counting = false; }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;
};

// The host's side pauses the count while it runs.
class Paused {
public:
    Paused() : was(counting) { counting = false; }
    ~Paused() { counting = was; }
    Paused(const Paused&) = delete;
    Paused& operator=(const Paused&) = delete;

private:
    bool was;
};

}  // namespace

// The replacements pair malloc with free on purpose; GCC sees the new
// expressions they serve and takes the pairing for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new(std::size_t size, std::align_val_t a) {
    if (void* p = AllocateAligned(size, a))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t a) { return operator new(size, a); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

struct Host {
    int32_t mode = 0;
    int32_t tailBlocks = 0;
    uint8_t info[32] = {};

    static int32_t VC_CDECL Request(void* data, EngineInterface*, int32_t request, intptr_t value,
                                    intptr_t) {
        Paused paused;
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

class AudioEntries : public ::testing::TestWithParam<EffectCase> {
protected:
    void SetUp() override {
        const EffectCase& c = GetParam();
        EngineFactory makeEngine = nullptr;
        EditorFactory makeEditor = nullptr;
        ASSERT_EQ(VcGetCreatorOfPlugIn(c.name, 1, &makeEngine, &makeEditor, &makeSet), 1);
        host.mode = 2;   // tails are delivered, and the default sets stay untouched
        engine = makeEngine(Host::Request, &host, nullptr);
        ASSERT_NE(engine, nullptr);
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
        for (int32_t opcode : {VC_OP_IN_PEAK_ON, VC_OP_OUT_PEAK_ON, VC_OP_IN_CLIP_ON, VC_OP_OUT_CLIP_ON})
            Dispatch(opcode, 0, 0);
        const int32_t buffers = std::max(c.channels, outChannels);
        for (int32_t k = 0; k < buffers; ++k) {
            ins.emplace_back(kMaxBlock, 0.25f);
            outs.emplace_back(kMaxBlock, 0.0f);
        }
        for (int32_t k = 0; k < buffers; ++k) {
            inPointers.push_back(ins[k].data());
            outPointers.push_back(outs[k].data());
        }
    }
    void TearDown() override {
        if (engine == nullptr)
            return;
        Dispatch(VC_OP_RELEASE);
        Dispatch(VC_OP_CLOSE);
    }

    intptr_t Dispatch(int32_t opcode, intptr_t a = 0, intptr_t b = 0) {
        return engine->dispatch(engine, opcode, a, b);
    }

    // Allocations counted in a run of blocks through one entry.
    long long CountBlocks(bool adding, bool separate, int32_t blockSize) {
        AudioBlock block{};
        block.inputs = inPointers.data();
        block.outputs = separate ? outPointers.data() : nullptr;
        block.inPlace = separate ? 0 : 1;
        block.sampleCount = blockSize;
        allocations = 0;
        {
            Counted counted;
            for (int32_t n = 0; n < 8; ++n)
                adding ? engine->processAdding(engine, &block) : engine->process(engine, &block);
        }
        return allocations;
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

TEST_P(AudioEntries, ProcessAllocatesNothing) {
    for (int32_t blockSize : {1, 32, 512, 4096})
        for (bool adding : {false, true})
            for (bool separate : {false, true})
                EXPECT_EQ(CountBlocks(adding, separate, blockSize), 0)
                    << (adding ? "process-adding" : "process") << (separate ? " separate" : " in place")
                    << ", " << blockSize << " samples";
    // The entry's own paths: bypassed, muted, effect off.
    Dispatch(VC_OP_SET_BYPASS, 0, 1);
    EXPECT_EQ(CountBlocks(false, true, 512), 0) << "bypassed";
    Dispatch(VC_OP_SET_BYPASS, 0, 0);
    for (int32_t words : {1, 2}) {
        int32_t switches[2] = {words & 1, words >> 1};
        Dispatch(VC_OP_SET_SWITCHES, reinterpret_cast<intptr_t>(switches));
        EXPECT_EQ(CountBlocks(false, false, 512), 0) << (words == 1 ? "effect off" : "muted");
    }
}

TEST_P(AudioEntries, TailAllocatesNothing) {
    for (int32_t n = 0; n < 16; ++n)
        CountBlocks(false, false, 4096);
    allocations = 0;
    {
        Counted counted;
        Dispatch(VC_OP_STOP);
    }
    EXPECT_EQ(allocations, 0);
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
        failed = false;
        failAfter = n;
        const intptr_t status = prepare();
        failAfter = -1;
        if (!failed) {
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

}  // namespace
